/* Application icons: the picture on the root that stands for a running
 * application while it has windows, where it sits, and the mouse on it. */
#ifndef CORVANE_ICONS_APPICON_H
#define CORVANE_ICONS_APPICON_H

#include <stdint.h>
#include <sys/types.h>

#include <X11/Xlib.h>

struct ManagedScreen;
typedef struct ClientWindow ClientWindow;
typedef struct Icon Icon;
typedef struct Dock Dock;

typedef struct AppIcon {
    int16_t xindex, yindex;       /* cell in a dock or clip; -1, -1 when not docked */
    struct AppIcon *next, *prev;  /* the screen's list, newest first */
    Icon *icon;                   /* the picture; no title */
    int x_pos, y_pos;             /* root position */
    char *command, *dnd_command;  /* owned, or null */
    char *wm_class, *wm_instance; /* owned, or null */
    pid_t pid;
    Window main_window; /* leader of the running application, or None */
    Dock *dock;
    unsigned docked : 1;
    unsigned attracted : 1;
    unsigned launching : 1;
    unsigned running : 1;
    unsigned relaunching : 1;
    unsigned forced : 1;
    unsigned auto_launch : 1;
    unsigned buggy_app : 1;
    unsigned drop_launch : 1;
    unsigned editing : 1;
    unsigned destroyed : 1;
} AppIcon;

/* The icon of a running application, its picture made for wwin (a window
 * of the application, its owner), at the first free icon slot, mapped
 * and lowered. Null when the screen has no icon tile. */
AppIcon *wAppIconNewRunning(ClientWindow *wwin, Window leader);

/* The icon of a docked application that need not run, for the dock or a
 * clip: its picture from the image configured for exactly this instance
 * and class, else (with a command) an application bundle's icon or the
 * configured one with the default allowed; tile is ICON_TILE_*. Not
 * mapped, at (0, 0), not yet in the stacking list: the dock puts it there
 * at its own level. Null when the screen has no icon tile. */
AppIcon *wAppIconNewDocked(struct ManagedScreen *scr, const char *command, const char *instance,
                           const char *wclass, int tile);

/* An icon leaving its dock takes the handlers of a free application icon. */
void wAppIconSetRunningHandlers(AppIcon *aicon);

/* Records the icon of an application bundle (a path with ".app" in it,
 * its ".tiff" or ".xpm" beside it) as the "Icon" attribute of the
 * instance and class unless they have one. True when one was recorded. */
bool wRecordBundleIcon(struct ManagedScreen *scr, const char *path, const char *instance,
                       const char *wclass);

/* Destroys the icon; a panel still holding it sees destroyed set. */
void wAppIconFree(AppIcon *aicon);

/* Moves the icon's window and keeps the position. */
void wAppIconMoveTo(AppIcon *aicon, int x, int y);

/* Draws the picture again. */
void wAppIconRepaint(AppIcon *aicon);

/* Gives the icon a new owner window (null: none) when the old one leaves
 * the application. */
void wAppIconSetOwner(AppIcon *aicon, ClientWindow *wwin);

/* Marks every application icon for repaint after a new icon tile. */
void wAppIconsRefresh(struct ManagedScreen *scr);

#endif
