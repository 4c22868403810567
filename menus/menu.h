/* Menus as the rest of the window manager calls them: the root menu, the
 * window menu, the window list menu, menu shortcuts, scrolling at the
 * screen edge and the menus kept open across a restart. The menu modules
 * are not built yet: each function here carries its final name and does
 * today what is safe without a Menu record (none is ever made, so there is
 * nothing to open, close or refresh). The menu modules replace these
 * bodies. */
#ifndef CORVANE_MENU_H
#define CORVANE_MENU_H

#include <stdbool.h>

#include <X11/Xlib.h>

typedef struct ManagedScreen ManagedScreen;
typedef struct ClientWindow ClientWindow;
typedef struct Menu Menu;

/* Opens the root menu or the window list menu at (x, y) and returns it, or
 * null when there is none. */
inline Menu *wOpenRootMenu(ManagedScreen *, int, int, bool /*keyboard*/)
{
    return nullptr;
}
inline Menu *wOpenWindowListMenu(ManagedScreen *, int, int, bool /*keyboard*/)
{
    return nullptr;
}

/* Unmaps a menu and its open submenus. */
inline void wHideMenu(Menu *) {}

/* The top-level window of a menu, for redirecting the opening press. */
inline Window wMenuWindow(Menu *)
{
    return None;
}

/* The menu under the pointer, and scrolling it at a screen edge. */
inline Menu *wMenuUnderPointer(ManagedScreen *)
{
    return nullptr;
}
inline void wMenuScroll(Menu *, XEvent *) {}

/* Runs the menu entry bound to a key; false when none is. */
inline bool wHandleMenuShortcut(ManagedScreen *, XEvent *)
{
    return false;
}

/* Closes the open menus (before a shortcut acts on a window). */
inline void wCloseMenus(ManagedScreen *) {}

/* Restores the menus kept open in the state domain. */
inline void wRestoreMenusState(ManagedScreen *) {}

/* Refreshes every menu of the screen and its twin for new looks
 * (the WREFRESH_MENU_* bits of config/options.h). */
inline void wRefreshMenus(ManagedScreen *, unsigned /*flags*/) {}

/* Opens the window menu of the focused window at the frame's left edge,
 * just below its title bar (wShowWindowMenu), as WindowMenuKey asks. */
inline void wShortcutWindowMenu(ClientWindow *) {}

/* Closes the window menu when it is open. */
inline void wCloseWindowMenu(ManagedScreen *) {}

#endif
