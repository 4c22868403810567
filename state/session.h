/* The saved state of the screen and the session, and the window
 * inspectors, as start-up, exit and the window actions call them. The
 * session and inspector modules are not built yet: each function here
 * carries its final name and does today what is safe without them. The
 * modules that build them replace these bodies. */
#ifndef CORVANE_SESSION_H
#define CORVANE_SESSION_H

#include <X11/Xlib.h>

#include "core/globals.h"
#include "core/screen.h"
#include "menus/menu.h"

typedef struct ClientWindow ClientWindow;

/* ---- the screen's state ---- */

/* Saves the state of the screen: each window's state, the dock, the clips,
 * the workspaces and the torn-off menus into the state domain, and the
 * current workspace in the high 16 bits of _CORVANE_STATE on the root.
 * Today the root property, which a restart reads, and the torn-off menus
 * are written. */
inline void wScreenSaveState(ManagedScreen *scr)
{
    if (!scr || !dpy)
        return;
    long data = (long)(((unsigned long)scr->current_workspace & 0xffff) << 16);
    XChangeProperty(dpy, scr->root_win, wAtoms.corvane_state, wAtoms.corvane_state, 32,
                    PropModeReplace, reinterpret_cast<unsigned char *>(&data), 1);
    wSaveMenusState(scr);
}

/* Reads the state domain: dock, workspaces, clips. */
inline void wScreenRestoreState(ManagedScreen *) {}

/* ---- the session ---- */

/* Starts the saved session's applications again, and shows its
 * workspace. */
inline void wSessionRestoreState(ManagedScreen *) {}
inline void wSessionRestoreWorkspace(ManagedScreen *) {}

/* Records the running applications as the session (SAVE_SESSION), and
 * forgets it (CLEAR_SESSION); written at the next exit or restart. */
inline void wSessionSaveState(ManagedScreen *) {}
inline void wSessionClearState(ManagedScreen *) {}

/* ---- the window inspector ---- */

/* Hides and shows again the open inspector of a window with the window. */
inline void wInspectorHide(ClientWindow *) {}
inline void wInspectorShow(ClientWindow *) {}

/* Closes every open window inspector. */
inline void wCloseAllInspectors(void) {}

/* Opens the inspector of a window (the window menu's "Attributes..."). */
inline void wShowInspectorForWindow(ClientWindow *) {}

#endif
