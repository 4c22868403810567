/* Miniwindows, applications and their icons, application menus, the dock
 * and the clips, as the rest of the window manager calls them. Miniwindows
 * and the managed pixmaps (icons/icon.h), the applications
 * (icons/application.h), their icons (icons/appicon.h) and menus
 * (icons/appmenu.h) are built and included here; the dock and the clips
 * are not yet:
 * each of their functions here carries its final name and does today what
 * is safe without its records (no Dock is ever made, so the calls that
 * take one do nothing). */
#ifndef CORVANE_ICONS_H
#define CORVANE_ICONS_H

#include <stdbool.h>
#include <sys/types.h>

#include <X11/Xlib.h>

#include "client/framewin.h"
#include "core/corewin.h"
#include "core/globals.h"
#include "core/screen.h"
#include "icons/appicon.h"
#include "icons/application.h"
#include "icons/appmenu.h"
#include "icons/icon.h"
#include "raster/lumra.h"

typedef struct ClientWindow ClientWindow;
typedef struct Icon Icon;
typedef struct Dock Dock;
typedef struct SavedWindowState SavedWindowState;

/* Windows can be shown as miniwindows (icons/icon.h) and are hidden and
 * shown back with their applications (icons/application.h). */
inline constexpr bool wHaveMiniwindows = true;
inline constexpr bool wHaveApplications = true;

/* ---- applications ---- */

/* ---- the dock and the clips ---- */

/* The side of the screen whose column the dock takes: 0 none, 1 left,
 * 2 right (as WPLACE_DOCK_*); placement, maximizing and the work area keep
 * out of it with NoWindowUnderDock. No dock stands yet. */
inline int wDockColumnSide(Dock *)
{
    return 0;
}

/* A docked icon waiting for its application claims a new window. */
inline void wDockBindWindow(Dock *, Window) {}

/* A drop on the dock or the clip runs the icon's drop command. True only
 * when the drop reached a docked icon showing its client's icon window,
 * so that the message goes on to the client. */
inline bool wDockDropLaunch(ManagedScreen *, XClientMessageEvent *)
{
    return false;
}

/* The dock's and the clip icon's dictionaries for the state domain, or null
 * when there is nothing of theirs to write (the previous file's entries are
 * then kept). */
inline proplist_t wDockSaveState(Dock *)
{
    return nullptr;
}
inline proplist_t wClipIconSaveState(ManagedScreen *)
{
    return nullptr;
}

/* Builds the dock (or a clip of a workspace) and the clip icon from their
 * state dictionaries. */
inline Dock *wDockRestoreState(ManagedScreen *, proplist_t, int /*type*/)
{
    return nullptr;
}
inline AppIcon *wClipIconRestoreState(ManagedScreen *, proplist_t)
{
    return nullptr;
}

/* Launches the first icon of dock that stands for the saved application,
 * with state as its start-up state. True when an icon was found: the icon
 * then owns state (freeing it when it does not launch). */
inline bool wDockLaunchWithState(Dock *, const char * /*instance*/, const char * /*wclass*/,
                                 const char * /*command*/, SavedWindowState * /*state*/)
{
    return false;
}

/* Starts the auto-launched applications of a dock or clip. */
inline void wDockAutoLaunch(Dock *, int /*workspace*/) {}

/* Removes the launch records of a dead child. */
inline void wDockForgetLaunch(pid_t) {}

/* Shows the current workspace's clip. */
inline void wClipShowCurrent(ManagedScreen *) {}

/* Lowers, raises, or raises when covered else lowers, the current clip. */
inline void wClipLower(ManagedScreen *) {}
inline void wClipRaise(ManagedScreen *) {}
inline void wClipRaiseLower(ManagedScreen *) {}

/* Hides the workspace name balloon over the clip. */
inline void wClipHideBalloon(ManagedScreen *) {}

/* Draws the clip's tile from a new icon tile. Until the clip is drawn the
 * old clip tile is kept. */
inline void wClipUpdateTile(ManagedScreen *) {}

/* The AppIcon descriptor owner of the clip itself, to tell it apart. */
inline void *wClipIconOwner(ManagedScreen *scr)
{
    return scr ? scr->clip_icon : nullptr;
}

#endif
