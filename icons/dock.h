/* The dock and the clips: the record both share, the main icons, the
 * cells of docked icons and how icons come in, move, change dock and
 * leave (icons/dock.cc), the mouse on docked icons and the dock and clip
 * menus (icons/dockmenu.cc), their dictionaries in the state domain and
 * the launching of docked applications (icons/docklaunch.cc), and the
 * settings panel of one docked icon (icons/docksettings.cc). */
#ifndef CORVANE_ICONS_DOCK_H
#define CORVANE_ICONS_DOCK_H

#include <stdbool.h>
#include <sys/types.h>

#include <X11/Xlib.h>

#include "core/corewin.h"
#include "core/screen.h"
#include "icons/appicon.h"
#include "platform/proplist/proplist.h"
#include "toolkit/ostrel.h"

typedef struct Menu Menu;
typedef struct SavedWindowState SavedWindowState;

/* type */
enum { WM_DOCK = 0, WM_CLIP = 1 };

typedef struct Dock {
    ManagedScreen *screen;
    int x_pos, y_pos;     /* root position of cell (0, 0), where the main icon sits */
    AppIcon **icon_array; /* max_icons slots; slot 0 the main icon, gaps allowed */
    int max_icons;        /* clip: 32; dock: screen height / IconSize */
    int icon_count;       /* icons held, main icon included */
    int type;             /* WM_DOCK or WM_CLIP */
    KVHandlerID collapse_timer;
    unsigned auto_collapse : 1;
    unsigned on_right_side : 1;
    unsigned collapsed : 1;
    unsigned mapped : 1;
    unsigned lowered : 1; /* icons at the normal level instead of the dock level */
    unsigned attract_icons : 1;
    unsigned keep_attracted : 1;
    unsigned left_arrow_pushed : 1;
    unsigned right_arrow_pushed : 1;
    Menu *menu; /* the dock's own; every clip shares the screen's clip menu */
} Dock;

/* ---- the record, cells and icons (icons/dock.cc) ---- */

Dock *wDockNew(ManagedScreen *scr, int type);
void wDockFree(Dock *dock);
AppIcon *wDockMainIcon(ManagedScreen *scr, int type);

bool wDockPutIcon(Dock *dock, AppIcon *icon, int column, int row);
void wDockMoveIcon(Dock *dock, AppIcon *icon, int column, int row);
bool wDockHandOver(Dock *src, Dock *dest, AppIcon *icon, int column, int row);
void wDockTakeIcon(Dock *dock, AppIcon *icon);

/* The cell a dragged icon at root (x, y) would take; false for none. */
bool wDockSnapCell(Dock *dock, AppIcon *icon, int x, int y, int *column, int *row, bool redocking);
/* A free cell for an attracted icon; false for none. */
bool wClipFindSlot(Dock *clip, int *column, int *row);

void wDockPlaceAt(Dock *dock, int x, int y);
void wDockPlaceSide(Dock *dock);
void wDockShowIcons(Dock *dock);
void wDockHideIcons(Dock *dock);
void wDockToggleCollapsed(Dock *dock);
void wDockToggleFloating(Dock *dock);
void wDockRaiseAll(Dock *dock);
void wDockLowerAll(Dock *dock);
void wDockRaiseOrLower(Dock *dock);
AppIcon *wDockIconForWindow(Dock *dock, Window main_window);
/* The icon at a cell, or null. */
AppIcon *wDockIconAt(Dock *dock, int column, int row);

void wClipSwitchWorkspace(ManagedScreen *scr, int workspace);
void wClipRepaint(AppIcon *clip_icon);
/* The clip tile drawn again from a new icon tile. */
void wClipUpdateTile(ManagedScreen *scr);
/* The workspace name balloon over the clip icon. */
void wClipShowBalloon(ManagedScreen *scr);
void wClipHideBalloon(ManagedScreen *scr);
/* The current workspace's clip, or null. */
Dock *wClipCurrent(ManagedScreen *scr);
void wClipShowCurrent(ManagedScreen *scr);
void wClipLower(ManagedScreen *scr);
void wClipRaise(ManagedScreen *scr);
void wClipRaiseLower(ManagedScreen *scr);
/* The untitled workspace menu that button 2 opens on the clip icon; made
 * on the first call that asks (null until then, or when it cannot be). */
Menu *wClipWorkspaceMenu(ManagedScreen *scr, bool make);
/* The descriptor parent of the clip icon, to tell it apart. */
void *wClipIconOwner(ManagedScreen *scr);

/* Which arrow of the clip icon is at (x, y) inside it: 0 none, 1 the
 * top-right one (next workspace), 2 the bottom-left one (previous). */
int wClipArrowAt(Dock *clip, int x, int y);

/* Whether a docked icon stands for windows of this instance and class:
 * each of its names that the window also has must be equal, and it needs
 * at least one. The one rule of binding and of joining applications. */
bool wDockIconMatches(AppIcon *icon, const char *instance, const char *wclass);

/* Moves a window from one root position to another in small steps (at
 * once with DisableAnimations). */
void wSlideWindow(Window window, int from_x, int from_y, int to_x, int to_y);

/* The side of the screen whose column the dock takes: 0 none, 1 left,
 * 2 right (as WPLACE_DOCK_*). */
int wDockColumnSide(Dock *dock);

/* Auto-collapse: the enter and leave handlers of clip icons. */
void wClipIconEnter(ObjDescriptor *desc, XEvent *event);
void wClipIconLeave(ObjDescriptor *desc, XEvent *event);

/* The state domain's dictionaries of the dock, a clip, a docked icon and
 * the clip icon, and the dock, a clip and the clip icon made from them. */
proplist_t wDockSaveState(Dock *dock);
proplist_t wDockIconSaveState(AppIcon *icon);
proplist_t wClipIconSaveState(ManagedScreen *scr);
Dock *wDockRestoreState(ManagedScreen *scr, proplist_t dictionary, int type);
AppIcon *wClipIconRestoreState(ManagedScreen *scr, proplist_t dictionary);

/* ---- the mouse and the menus (icons/dockmenu.cc) ---- */

/* Button presses on docked icons and on both main icons. */
void wDockIconMouseDown(ObjDescriptor *desc, XEvent *event);
/* The dock's menu (WM_DOCK) or the screen's clip menu, made once. */
Menu *wDockMakeMenu(ManagedScreen *scr, int type);
/* The clip menu's "Move Icon(s) To" follows the workspaces. */
void wDockUpdateWorkspaceMenu(ManagedScreen *scr);

/* ---- launching (icons/docklaunch.cc) ---- */

void wDockLaunch(AppIcon *icon);
/* The words a docked icon's command runs as, in a new array of new
 * strings: the text expanded and split, the selection (%s) and the dropped
 * data (%d) each kept inside the one word it was written in, whatever
 * blanks, quotes or backslashes it holds. False (reported where the
 * expansion reports; the screen's SCREEN_DND_FAILED set when the dropped
 * data cannot be had) when a sequence fails or no word is left. */
bool wDockCommandWords(ManagedScreen *scr, const char *text, char ***argv, int *argc);
void wDockAutoLaunch(Dock *dock, int workspace);
/* Runs the drop command of the docked icon under a drop. True only when
 * the drop goes on to the client icon window that icon shows; a drop that
 * ran a command, or that no docked icon takes, ends here. */
bool wDockDropLaunch(ManagedScreen *scr, XClientMessageEvent *event);
void wDockBindWindow(Dock *dock, Window window);
/* Launches the first icon of dock that stands for the saved application,
 * with state as its start-up state. True when an icon was found: the icon
 * then owns state (freeing it when it does not launch). */
bool wDockLaunchWithState(Dock *dock, const char *instance, const char *wclass, const char *command,
                          SavedWindowState *state);
/* A launched child ended: its icon stops waiting for a window and, unless
 * an earlier instance still runs, stops running. Called for every dead
 * child; a second call for the same one does nothing. */
void wDockForgetLaunch(pid_t pid);

/* ---- the settings panel of a docked icon (icons/docksettings.cc) ---- */

/* Opens the panel unless the icon's is open already. */
void wShowDockAppSettingsPanel(AppIcon *icon);
/* Closes the icon's panel, if any (the icon leaves its dock). */
void wCloseDockAppSettingsPanel(AppIcon *icon);

#endif
