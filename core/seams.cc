/* The calls into subsystems that are not part of the program yet. Each body
 * does what the records of today allow; the comment in seams.h says what
 * the call will do. No ClientWindow, Application, Icon, AppIcon, Dock or
 * Menu record is made yet, so the bodies that take one are empty. */
#include "core/seams.h"

#include "client/actions.h"
#include "client/window.h"

#include <X11/Xatom.h>

#include "core/globals.h"
#include "core/screen.h"

/* ---- client windows ---- */

/* Managing, unmanaging, map, configure and property handling: client/window.cc. */

void wClientIconifyRequest(ClientWindow *window)
{
    if (window && !(window->flags & WFLAG_MINIATURIZED))
        wIconifyWindow(window);
}

/* ---- focus, colormaps, stacking: client/actions.cc ---- */

/* ---- miniwindows, application menus, the window menu, inspectors ---- */

Icon *wIconForWindow(ClientWindow *) { return nullptr; }
CoreWindow *wIconCore(Icon *) { return nullptr; }
void wIconDestroy(Icon *) {}
bool wIconIsSelected(Icon *) { return false; }
void wIconToggleSelection(Icon *) {}
void wTidyIcons(ManagedScreen *) {}
void wAppMenuHide(Application *) {}
void wAppMenuShow(Application *, ClientWindow *) {}
void wAppSetLastWorkspace(Application *, int) {}
void wAppSetNoAnimation(Application *) {}
void wAppUnhide(Application *, bool, bool) {}
void wCloseWindowMenu(ManagedScreen *) {}
void wInspectorHide(ClientWindow *) {}
void wInspectorShow(ClientWindow *) {}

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

void wShortcutWindowMenu(ClientWindow *) {}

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
