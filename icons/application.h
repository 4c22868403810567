/* Applications: the windows that share one leader window, counted by the
 * leader's record in application_context, hidden and shown back as a
 * whole. */
#ifndef CORVANE_ICONS_APPLICATION_H
#define CORVANE_ICONS_APPLICATION_H

#include <stdint.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

struct ManagedScreen;
typedef struct ClientWindow ClientWindow;
typedef struct AppIcon AppIcon;
typedef struct Menu Menu;

/* What the window manager knows of a leader window it may never manage:
 * its class, its attributes from the database and its WM_HINTS, whose
 * icon the application icon shows first. */
typedef struct LeaderRecord {
    char *wm_instance, *wm_class;
    uint32_t window_flags; /* WATTR_* */
    XWMHints *wm_hints;    /* freed with XFree, or null */
} LeaderRecord;

#define WAPP_SKIP_NEXT_ANIMATION 0x01 /* the next hiding is not animated */
#define WAPP_HIDDEN 0x02
#define WAPP_EMULATED 0x04

typedef struct Application {
    struct Application *prev, *next; /* the screen's list, newest first */
    struct ManagedScreen *screen;
    Window main_window;
    LeaderRecord main_window_desc;
    Menu *menu;
    AppIcon *app_icon;
    int refcount; /* managed windows of the application */
    ClientWindow *last_focused;
    int last_workspace;
    unsigned flags; /* WAPP_* */
} Application;

/* The Application registered for a leader window, or null. */
Application *wAppLookup(Window leader);

/* The application of the leader, counted up, or made with a count of one;
 * null for no leader, the root or a window that is gone. */
Application *wAppAcquire(struct ManagedScreen *scr, Window leader);

/* Counts the application down; at zero it is destroyed. */
void wAppRelease(Application *app);

/* The leader of an application went away: every window forgets it as main
 * window and the application is destroyed. */
void wAppLeaderDestroyed(struct ManagedScreen *scr, Application *app);

/* The application's icon takes the command line of the leader's
 * WM_COMMAND, else of fallback's (a window of the application whose own
 * WM_COMMAND changed; None: the window its picture was made for), else
 * none; a docked icon keeps its own. */
void wAppCommandChanged(Application *app, Window fallback);

/* A property of an application's leader window changed. */
void wAppCheckProperty(Application *app, XPropertyEvent *event);

/* Hides the other applications, and an application's windows. */
void wAppHideOthers(Application *app);
void wAppHide(Application *app);

/* Unhides the windows of an application, optionally deiconifying them and
 * bringing them to the current workspace. */
void wAppUnhide(Application *app, bool deiconify_too, bool bring_here);

/* The "(Un)Hide" of the icon menus: a hidden application is shown again
 * on the workspace it was last used on, a shown one is hidden. */
void wAppToggleHidden(Application *app);

/* The "Kill Application" question of the icon menus, unless
 * DontConfirmKill: true to go on. It runs a loop of its own, so the caller
 * looks its records up again after it. */
bool wAppConfirmKill(struct ManagedScreen *scr);

/* The workspace an application was last used on. */
void wAppSetLastWorkspace(Application *app, int workspace);

/* The next hiding of the application runs without animation. */
void wAppSetNoAnimation(Application *app);

/* True when the window holds a count of its main window's application. */
bool wAppHolds(ClientWindow *wwin);

/* A managed window joins the application of its main window (the hidden
 * state goes both ways: a hidden window hides its application, a window of
 * a hidden application starts hidden), and leaves it again. */
void wAppJoin(ClientWindow *wwin, int workspace);
void wAppLeave(ClientWindow *wwin);

/* The application's icon taken away as when the application ends (a
 * docked icon stays in its dock, no longer running), and given again as
 * when it is made, its picture made for wwin: the attributes of its main
 * window changed while it runs. */
void wAppRemoveIcon(Application *app);
void wAppMakeIcon(Application *app, ClientWindow *wwin);

#endif
