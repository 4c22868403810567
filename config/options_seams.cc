/* The option changes that belong to icons, the clip, workspaces, frames,
 * menus and window key grabs; see options_seams.h for what each will do. */
#include "options_seams.h"

#include "screen.h"
#include "workspace.h"

void wOptionsSeamTidyIcons(struct ManagedScreen *, int) {}

void wOptionsSeamReenterWorkspace(struct ManagedScreen *scr)
{
    wForceChangeWorkspace(scr, scr->current_workspace);
}

void wOptionsSeamRebuildClipTile(struct ManagedScreen *) {}

void wOptionsSeamDropDefaultIconPixmaps(struct ManagedScreen *) {}

void wOptionsSeamRegrabShortcuts(struct ManagedScreen *) {}

void wOptionsSeamRefreshMenus(struct ManagedScreen *, unsigned) {}

void wOptionsSeamRefreshWindows(struct ManagedScreen *, unsigned) {}

void wOptionsSeamRefreshAppIcons(struct ManagedScreen *) {}
