/* The calls into subsystems that are not part of the program yet. Each body
 * does what the records of today allow; the comment in seams.h says what
 * the call will do. No ClientWindow, Application, Icon, AppIcon, Dock or
 * Menu record is made yet, so the bodies that take one are empty. */
#include "seams.h"

#include <X11/Xatom.h>

#include "globals.h"
#include "screen.h"

/* ---- client windows ---- */

/* Managing, unmanaging, map, configure and property handling: client/window.cc. */

void wClientIconifyRequest(ClientWindow *) {}

/* ---- focus, colormaps, stacking ---- */

void wSetFocusTo(ManagedScreen *scr, ClientWindow *)
{
    if (scr && scr->no_focus_win)
        XSetInputFocus(dpy, scr->no_focus_win, RevertToParent, LastTimestamp);
}

void wClientEnterNotify(ClientWindow *, XCrossingEvent *) {}
void wClientFocusIn(ClientWindow *) {}

void wColormapInstallForWindow(ManagedScreen *scr, ClientWindow *)
{
    if (scr && scr->root_colormap)
        XInstallColormap(dpy, scr->root_colormap);
}

void wColormapHandleNotify(ClientWindow *, XColormapEvent *) {}
void wAutoRaiseWindow(ClientWindow *) {}

/* ---- applications ---- */

Application *wAppLookup(Window leader)
{
    XPointer data = nullptr;
    if (leader == None || !dpy || XFindContext(dpy, leader, application_context, &data) != 0)
        return nullptr;
    return reinterpret_cast<Application *>(data);
}

void wAppLeaderDestroyed(ManagedScreen *, Application *) {}
void wAppCheckProperty(Application *, XPropertyEvent *) {}
void wAppHideOthers(Application *) {}
void wAppHide(Application *) {}
void wHideOtherApplications(ClientWindow *) {}

/* ---- icons, dock and clip ---- */

ClientWindow *wMiniwindowOwner(void *) { return nullptr; }
Window wIconClientWindow(ObjDescriptor *) { return None; }
void wDockBindWindow(Dock *, Window) {}
bool wDockDropLaunch(ManagedScreen *, XClientMessageEvent *) { return false; }
void wDockAutoLaunch(Dock *, int) {}
void wDockForgetLaunch(pid_t) {}
void wClipShowCurrent(ManagedScreen *) {}
void wClipLower(ManagedScreen *) {}
void wClipRaise(ManagedScreen *) {}
void wClipRaiseLower(ManagedScreen *) {}
void wClipHideBalloon(ManagedScreen *) {}
void *wClipIconOwner(ManagedScreen *scr) { return scr ? scr->clip_icon : nullptr; }

/* ---- the title balloon: client/balloon.cc ---- */

/* ---- menus ---- */

Menu *wOpenRootMenu(ManagedScreen *, int, int, bool) { return nullptr; }
Menu *wOpenWindowListMenu(ManagedScreen *, int, int, bool) { return nullptr; }
Window wMenuWindow(Menu *) { return None; }
Menu *wMenuUnderPointer(ManagedScreen *) { return nullptr; }
void wMenuScroll(Menu *, XEvent *) {}
bool wHandleMenuShortcut(ManagedScreen *, XEvent *) { return false; }
void wCloseMenus(ManagedScreen *) {}
void wMenuRestoreState(ManagedScreen *) {}

/* ---- window selection: client/moveres.cc ---- */

/* ---- shortcut actions on the focused window ---- */

bool wWindowTakesShortcuts(ClientWindow *) { return false; }
void wShortcutWindowMenu(ClientWindow *) {}
void wShortcutMiniaturize(ClientWindow *, Time) {}
void wShortcutHide(ClientWindow *) {}
void wShortcutMaximize(ClientWindow *, int) {}
void wShortcutRaise(ClientWindow *) {}
void wShortcutLower(ClientWindow *) {}
void wShortcutRaiseLower(ClientWindow *) {}
void wShortcutShade(ClientWindow *) {}
void wShortcutClose(ClientWindow *, Time) {}
void wWindowFocusNext(ManagedScreen *) {}
void wWindowFocusPrev(ManagedScreen *) {}
Window wFocusedPanelWindow(ManagedScreen *) { return None; }

/* ---- workspaces: menus/workspace.cc ---- */

/* ---- state, session, desktop ---- */

void wScreenSaveState(ManagedScreen *scr)
{
    if (!scr || !dpy)
        return;
    long data = (long)(((unsigned long)scr->current_workspace & 0xffff) << 16);
    XChangeProperty(dpy, scr->root_win, wAtoms.corvane_state, wAtoms.corvane_state, 32,
                    PropModeReplace, reinterpret_cast<unsigned char *>(&data), 1);
}

void wScreenRestoreState(ManagedScreen *) {}
void wSessionRestoreState(ManagedScreen *) {}
void wSessionRestoreWorkspace(ManagedScreen *) {}
void wCloseAllInspectors(void) {}

void wRemoveRootProperties(ManagedScreen *scr)
{
    if (scr && dpy)
        XDeleteProperty(dpy, scr->root_win, wAtoms.corvane_wm_protocols);
}

void wCloseAllClients(ManagedScreen *) {}

/* ---- panels ---- */

int wMessagePanel(ManagedScreen *, const char *, const char *, int) { return WAPR_CANCEL; }
