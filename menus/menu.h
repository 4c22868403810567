/* Menus: the window manager's own pop-up lists of entries, each a frame
 * with an optional title bar over a column of entries; their layout and
 * painting, mouse and keyboard tracking, cascades, tearing off (each menu
 * has a hidden twin, its brother, that stands in for it as a submenu while
 * it is torn off), scrolling at the screen edges, editing an entry in
 * place, and the torn-off menus kept in the state domain. Also the window
 * menu and the window list menu; the root menu is menus/rootmenu.h. */
#ifndef CORVANE_MENU_H
#define CORVANE_MENU_H

#include <stdbool.h>
#include <stdint.h>

#include <X11/Xlib.h>

#include "toolkit/ostrel.h"

typedef struct ManagedScreen ManagedScreen;
typedef struct ClientWindow ClientWindow;
typedef struct FrameWindow FrameWindow;
typedef struct CoreWindow CoreWindow;
typedef struct Menu Menu;
typedef struct MenuEntry MenuEntry;

typedef void WMenuCallback(Menu *menu, MenuEntry *entry);

/* MenuEntry.flags */
#define MENU_ENTRY_ENABLED 0x01
#define MENU_ENTRY_INDICATOR 0x02    /* room for an indicator: text starts at 19 */
#define MENU_ENTRY_INDICATOR_ON 0x04 /* the indicator is drawn */
#define MENU_ENTRY_KIND_SHIFT 3      /* bits 3-5: which of the screen's indicators */
#define MENU_ENTRY_KIND_MASK 0x38
#define MENU_ENTRY_EDITABLE 0x40

struct MenuEntry {
    int32_t order; /* its index in the menu */
    char *text;    /* owned */
    char *rtext;   /* owned or null: drawn right-aligned */
    WMenuCallback *callback;
    void (*free_cdata)(void *data); /* run on removal when both are set */
    void *clientdata;
    int32_t cascade; /* index into the menu's cascades, -1 for none */
    unsigned flags;  /* MENU_ENTRY_* */
};

/* Menu.flags */
#define MENU_TITLED 0x01
#define MENU_REALIZED 0x02 /* sizes computed */
#define MENU_APP_MENU 0x04
#define MENU_MAPPED 0x08
#define MENU_TORN_OFF 0x10
#define MENU_OPENS_LEFT 0x20
#define MENU_LOWERED 0x40
#define MENU_BROTHER 0x80

struct Menu {
    ManagedScreen *screen;
    Menu *parent;             /* the menu whose entry opened this one */
    Menu *brother;            /* the twin copy */
    FrameWindow *frame;       /* the title text is the frame's title */
    CoreWindow *menu;         /* the window holding the entries, under the title bar */
    Pixmap menu_texture_data; /* entry-sized textured background, shared with the brother */
    int32_t frame_x, frame_y;

    MenuEntry **entries; /* owned by the primary copy; the brother's points to the same array */
    int16_t alloced_entries;
    int16_t entry_no;
    Menu **cascades; /* submenus; a slot may be empty */
    int16_t cascade_no;
    int16_t selected_entry; /* -1 for none */
    int16_t entry_height;

    KVHandlerID timer; /* edge scrolling */
    int16_t scroll_dx, scroll_dy;
    int32_t home_x, home_y; /* where the chain was before scrolling or a keyboard move */
    bool has_home;

    WMenuCallback *on_edit;         /* after an entry's text was edited in place */
    void (*on_destroy)(Menu *menu); /* when the menu is destroyed */
    unsigned flags;                 /* MENU_* */
    bool editing;
};

/* wRefreshMenu flags */
#define MF_SIZE 1   /* entry font: sizes again */
#define MF_TITLE 4  /* title bar repaint */
#define MF_LAYOUT 8 /* title font: sizes again */

/* A new menu and its brother; titled when title is given (frame with title
 * bar, its close button hidden), else a bare frame. */
Menu *wCreateMenu(ManagedScreen *scr, const char *title, bool app_menu);

/* A new enabled entry at index (-1 appends) of a primary copy; null with a
 * warning when the array cannot grow. */
MenuEntry *wAddMenuEntry(Menu *menu, int index, const char *text, WMenuCallback *callback,
                         void *clientdata);

/* Links submenu into a cascade slot of the menu and of its brother (the
 * submenu's brother there). */
void wSetEntryCascade(Menu *menu, MenuEntry *entry, Menu *submenu);
/* Destroys the entry's submenu (with its submenus) and frees the slot. */
void wClearEntryCascade(Menu *menu, MenuEntry *entry);
/* Removes the entry at index, its cascade and its data; later entries move
 * up. */
void wRemoveMenuEntry(Menu *menu, int index);
/* Sets the entry's enabled flag and repaints it in both copies. */
void wEnableMenuEntry(Menu *menu, int index, bool enable);
/* Sets the entry's indicator bit and repaints it. */
void wMenuEntrySetIndicator(Menu *menu, int index, bool on);
/* Replaces an entry's text or right text (copied; null for none) and marks
 * the menu for a new layout. */
void wMenuEntrySetText(Menu *menu, int index, const char *text);
void wMenuEntrySetRightText(Menu *menu, int index, const char *text);

/* Computes the sizes and the background of the menu and its brother. */
void wLayoutMenu(Menu *menu);
/* Maps the menu at (x, y) (kept inside the screen with WrapMenus) and
 * raises it; with keyboard starts keyboard traversal, which returns when
 * it ends. */
void wShowMenuAt(Menu *menu, int x, int y, bool keyboard);
/* Maps the menu where it is. */
void wShowMenu(Menu *menu);
/* Unmaps a menu and its open submenus that are not torn off. */
void wHideMenu(Menu *menu);
/* Lays out and repaints after new looks (MF_*), also the brother and
 * every submenu. */
void wRefreshMenu(Menu *menu, int flags);
/* Destroys the menu (with recursive its submenus) and, for a primary
 * copy, its brother. */
void wDestroyMenu(Menu *menu, bool recursive);

/* Selects entry index (-1: none), opening its submenu. */
void wSelectMenuEntry(Menu *menu, int index);
/* Moves a menu (and its open submenus) to (x, y). */
void wMoveMenu(Menu *menu, int x, int y, bool submenus);
/* Tears a menu off as a drag of its title does: it stays, its close
 * button shows, and its parent's slot takes the brother. */
void wTearOffMenu(Menu *menu);
/* The close button of a torn-off menu: back into the parent's slot, and
 * unmapped. */
void wCloseTornMenu(Menu *menu);
/* Edits an entry's text in place; the on edit callback runs after a
 * change. */
void wEditMenuEntry(Menu *menu, int index);

/* Frame width and height of a realized menu. */
int wMenuWidth(Menu *menu);
int wMenuHeight(Menu *menu);

/* Torn-off root, window list and workspace menus: their positions go into
 * the "Menus" entry of the screen's session_state (written to the file by
 * wScreenSaveState), and come back from it at start-up. */
void wSaveMenusState(ManagedScreen *scr);
void wRestoreMenusState(ManagedScreen *scr);

/* Refreshes every menu of the screen for new looks (the WREFRESH_MENU_*
 * bits of config/options.h). */
void wRefreshMenus(ManagedScreen *scr, unsigned flags);

/* The top-level window of a menu, for redirecting the opening press. */
Window wMenuWindow(Menu *menu);

/* The mapped menu under the pointer, and scrolling it at a screen edge
 * (the loop calls in on motion over a menu). */
Menu *wMenuUnderPointer(ManagedScreen *scr);
void wMenuScroll(Menu *menu, XEvent *event);

/* Closes the open menu chains that are not torn off. */
void wCloseMenus(ManagedScreen *scr);

/* ---- the window menu and the window list menu ---- */

/* Opens the window menu of a window at (x, y); a second request for the
 * same window closes it. */
void wShowWindowMenu(ClientWindow *wwin, int x, int y, bool keyboard);
/* Opens the window menu of the focused window at the frame's left edge,
 * just below its title bar, as WindowMenuKey asks. */
void wShortcutWindowMenu(ClientWindow *wwin);
/* Closes the window menu when it is open. */
void wCloseWindowMenu(ManagedScreen *scr);

/* Opens (or closes, or raises when torn off) the window list menu at
 * (x, y) and returns it. */
Menu *wOpenWindowListMenu(ManagedScreen *scr, int x, int y, bool keyboard);
/* The action of a window list entry: brings its window into view. */
void wWindowListSelect(Menu *menu, MenuEntry *entry);
/* The window list menu follows a window's change (WLIST_* of
 * client/window.h). */
void wUpdateWindowListMenu(ManagedScreen *scr, ClientWindow *wwin, int change);

#endif
