/* Application menus: the menu a client publishes in _CORVANE_MENU on its
 * leader window, read into a plain tree, built as a Menu, shown beside the
 * focused window while the application has the focus, and the choices
 * sent back to the client. */
#ifndef CORVANE_ICONS_APPMENU_H
#define CORVANE_ICONS_APPMENU_H

#include <stdint.h>

#include <X11/Xlib.h>

struct ManagedScreen;
typedef struct ClientWindow ClientWindow;
typedef struct Menu Menu;
typedef struct Application Application;

/* The longest line of the property that is read. */
#define WAPPMENU_MAX_LINE 300
/* Submenus nested deeper than this drop the menu: the property comes from
 * any client, and the reader must not run out of stack on it. */
#define WAPPMENU_MAX_DEPTH 32

/* Wire codes of the lines. */
enum {
    WAPPMENU_BEGIN = 1,
    WAPPMENU_END = 2,
    WAPPMENU_ITEM = 10,
    WAPPMENU_ITEM_SHORTCUT = 11,
    WAPPMENU_SUBMENU = 12,
};

typedef struct AppMenuLevel AppMenuLevel;

typedef struct AppMenuItem {
    char *title;           /* owned */
    char *shortcut;        /* owned, or null */
    int16_t tag;           /* sent back when chosen */
    AppMenuLevel *submenu; /* owned, or null for an item */
} AppMenuItem;

struct AppMenuLevel {
    char *title; /* owned */
    long code;
    AppMenuItem *items; /* owned */
    int count;
};

/* Reads the strings of the property (the first the version line "KVMenu
 * 0"); null, after the warning that names what was wrong, for a property
 * that gives no menu. window only names the client in the warnings. */
AppMenuLevel *wAppMenuParse(char **strings, int count, Window window);
void wAppMenuFreeLevel(AppMenuLevel *level);

/* The Menu built from the leader's _CORVANE_MENU, or null. */
Menu *wAppMenuRead(struct ManagedScreen *scr, Window leader);

/* Shows the application's menu beside the window (unless FocusMode is
 * manual, where it stays where it is), or hides it with its submenus. */
void wAppMenuShow(Application *app, ClientWindow *wwin);
void wAppMenuHide(Application *app);

#endif
