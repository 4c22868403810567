/* The option changes that belong to icons, the clip, workspaces, frames,
 * menus and window key grabs; see options_seams.h for what each will do. */
#include "config/options_seams.h"

#include <X11/Xlib.h>

#include "client/framewin.h"
#include "core/globals.h"
#include "config/options.h"
#include "core/screen.h"
#include "client/window.h"
#include "menus/workspace.h"

void wOptionsSeamTidyIcons(struct ManagedScreen *, int) {}

void wOptionsSeamReenterWorkspace(struct ManagedScreen *scr)
{
    wForceChangeWorkspace(scr, scr->current_workspace);
}

void wOptionsSeamRebuildClipTile(struct ManagedScreen *) {}

void wOptionsSeamDropDefaultIconPixmaps(struct ManagedScreen *) {}

void wOptionsSeamRegrabShortcuts(struct ManagedScreen *scr)
{
    for (ClientWindow *w = scr->focused_window; w; w = w->next) {
        if (!w->frame)
            continue;
        XUngrabKey(dpy, AnyKey, AnyModifier, w->frame->core->window);
        wWindowGrabShortcutKeys(w);
    }
}

void wOptionsSeamRefreshMenus(struct ManagedScreen *, unsigned) {}

void wOptionsSeamRefreshWindows(struct ManagedScreen *scr, unsigned bits)
{
    /* Miniwindows join here once they exist (0x01 and 0x40 repaint them). */
    for (ClientWindow *w = scr->focused_window; w; w = w->next) {
        FrameWindow *frame = w->frame;
        if (!frame)
            continue;
        if (bits & WREFRESH_TITLE_TEXTURE)
            frame->flags2.repaint_textures = 1;
        if (bits & WREFRESH_WINDOW_FONT)
            wWindowUpdateFrameParts(w);
        else if (bits & (WREFRESH_TITLE_TEXTURE | WREFRESH_COLORS))
            wFrameWindowPaint(frame);
    }
}

void wOptionsSeamRefreshAppIcons(struct ManagedScreen *) {}
