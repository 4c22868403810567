/* Where start-up, exit and the dispatcher meet subsystems that are not part
 * of the program yet: client windows, focus and colormaps, stacking, icons,
 * applications, the dock and the clips, menus, workspaces, the session
 * state, the inspectors and the panels. Each function does what can be done
 * with the records that exist today; its comment says what it will do once
 * its owner exists. Until then no ClientWindow, Icon, AppIcon, Dock or Menu
 * record is ever made, so the calls that take one are never reached. */
#ifndef CORVANE_SEAMS_H
#define CORVANE_SEAMS_H

#include <stdbool.h>
#include <sys/types.h>

#include <X11/Xlib.h>

#include "core/corewin.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ManagedScreen ManagedScreen;
typedef struct ClientWindow ClientWindow;
typedef struct Application Application;
typedef struct Dock Dock;
typedef struct Menu Menu;

/* ---- client windows: lifecycle and requests ---- */

/* Manages a client window: reads its hints, builds and maps its frame.
 * Today: maps the window as its client asked, unmanaged; returns null. */
ClientWindow *wManageWindow(ManagedScreen *scr, Window window);

/* Gives the client back (restore: reparented to the root at its place) and
 * frees the record. Today: nothing is managed. */
void wUnmanageWindow(ClientWindow *window, bool restore, bool destroyed);

/* Withdraws a client: stops selecting its events, removes it from the save
 * set, sets WM_STATE Withdrawn and unmanages it with restore. */
void wClientWithdraw(ClientWindow *window);

/* Start-up state of a window that existed before the window manager: the
 * saved shaded and hidden states, else the initial state of its hints when
 * it had no WM_STATE (Iconic miniaturizes it); WM_STATE Normal otherwise. */
void wClientApplyStartState(ClientWindow *window, bool had_wm_state);

/* A map request of a managed window: unshade, then deiconify, or unhide
 * its application on the application's last workspace. */
void wClientMapRequestManaged(ClientWindow *window);

/* The initial state of a window just managed by a map request: Iconic,
 * Withdrawn or Normal with the saved shaded, miniaturized and hidden
 * marks. */
void wClientApplyInitialState(ClientWindow *window);

/* The group leader of a window, or None when it has none. */
Window wClientGroupLeader(ClientWindow *window);

/* True when window is the client window itself (not its frame). */
bool wClientIsClientWindow(ClientWindow *window, Window x_window);

/* MapNotify of the client: skip_next_map, deiconify, or map client and
 * frame with WM_STATE Normal. */
void wClientMapNotify(ClientWindow *window, XMapEvent *event);

/* UnmapNotify of the client: unmaps the frame and withdraws the client, or
 * unmanages it when its DestroyNotify is queued. */
void wClientUnmapNotify(ClientWindow *window, XUnmapEvent *event);

/* A configure request: with a record the frame follows the request. Today
 * (and always without a record): configures the window exactly as asked. */
void wClientConfigureRequest(ClientWindow *window, XConfigureRequestEvent *request);

/* A property of a managed client changed: hints, names, protocols. */
void wClientCheckProperty(ClientWindow *window, XPropertyEvent *event);
bool wClientPropertyMatters(Atom property);

/* The bounding shape of a client changed: the frame's shape follows. */
void wClientShapeNotify(ClientWindow *window, XEvent *event);

/* WM_CHANGE_STATE to Iconic: miniaturizes a window that is not. */
void wClientIconifyRequest(ClientWindow *window);

/* ---- focus, colormaps, stacking: client/actions.cc ---- */

/* Gives the keyboard focus to a window by its input model, or with none to
 * no_focus_win. */
void wSetFocusTo(ManagedScreen *scr, ClientWindow *window);

/* The pointer entered a managed window: in a focus-follows-pointer mode it
 * is focused and its auto-raise started (wStartAutoRaise); in the auto
 * colormap mode its colormap is installed. */
void wClientEnterNotify(ClientWindow *window, XCrossingEvent *event);

/* FocusIn on a managed window: it takes the focus when it is mapped. */
void wClientFocusIn(ClientWindow *window);

/* Installs the colormaps of a window, or with none the default colormap. */
void wColormapInstallForWindow(ManagedScreen *scr, ClientWindow *window);

/* ColormapNotify of a client. */
void wColormapHandleNotify(ClientWindow *window, XColormapEvent *event);
/* The root window was given another colormap. */
void wColormapRootChanged(Colormap colormap);

/* The auto-raise timer fired for this window: raises its frame and syncs
 * unless the window is being destroyed. */
void wAutoRaiseWindow(ClientWindow *window);

/* ---- miniwindows, application menus, the window menu and inspectors, as
 * the window actions reach them ---- */

typedef struct Icon Icon;

/* Creates the miniwindow of a window at its icon position, finding a free
 * one first unless the position is known (wFindIconSlot). Today there are
 * no miniwindows: null, and the window stays shown. */
Icon *wIconForWindow(ClientWindow *window);

/* The top-level core window of a miniwindow (null today). */
CoreWindow *wIconCore(Icon *icon);

/* Destroys a miniwindow. */
void wIconDestroy(Icon *icon);

/* The selection mark of a miniwindow, and toggling it. */
bool wIconIsSelected(Icon *icon);
void wIconToggleSelection(Icon *icon);

/* Rearranges the icons of the screen (AutoArrangeIcons). */
void wTidyIcons(ManagedScreen *scr);

/* The application menu of an application: hidden when the focus leaves
 * the application, shown beside the window that takes it. */
void wAppMenuHide(Application *app);
void wAppMenuShow(Application *app, ClientWindow *window);

/* The workspace an application was last used on. */
void wAppSetLastWorkspace(Application *app, int workspace);

/* The next hiding of the application runs without animation. */
void wAppSetNoAnimation(Application *app);

/* Unhides the windows of an application (optionally deiconifying them and
 * bringing them to the current workspace). */
void wAppUnhide(Application *app, bool deiconify_too, bool bring_here);

/* Closes the window menu when it is open. */
void wCloseWindowMenu(ManagedScreen *scr);

/* Hides and shows again the open inspector of a window with the window. */
void wInspectorHide(ClientWindow *window);
void wInspectorShow(ClientWindow *window);

/* ---- applications ---- */

/* The Application registered for a leader window in application_context
 * (complete today: only the registration is missing). */
Application *wAppLookup(Window leader);

/* The leader of a destroyed application went away: every window forgets
 * it as main window and the application is destroyed. */
void wAppLeaderDestroyed(ManagedScreen *scr, Application *app);

/* A property of an application's leader window changed. */
void wAppCheckProperty(Application *app, XPropertyEvent *event);

/* _CORVANE_WM_FUNCTION 10 and 12 for an application, and for a window. */
void wAppHideOthers(Application *app);
void wAppHide(Application *app);
void wHideOtherApplications(ClientWindow *window);

/* ---- icons, dock and clip ---- */

/* The window a miniwindow belongs to (the owner of its Icon record), or
 * null for an icon of no window. */
ClientWindow *wMiniwindowOwner(void *icon);

/* The client window an application icon, dock icon or miniwindow stands
 * for, so that client messages sent to the icon reach it; None today. */
Window wIconClientWindow(ObjDescriptor *descriptor);

/* A docked icon waiting for its application claims a new window. */
void wDockBindWindow(Dock *dock, Window window);

/* A drop on the dock or the clip: runs the icon's drop command. True only
 * when the drop reached a docked icon showing its client's icon window,
 * so that the message goes on to the client. */
bool wDockDropLaunch(ManagedScreen *scr, XClientMessageEvent *event);

/* Starts the auto-launched applications of a dock or clip. */
void wDockAutoLaunch(Dock *dock, int workspace);

/* Removes the launch records of a dead child. */
void wDockForgetLaunch(pid_t pid);

/* The clip of a workspace, or null (menus/workspace.cc). */
Dock *wWorkspaceClip(ManagedScreen *scr, int workspace);

/* Shows the current workspace's clip. */
void wClipShowCurrent(ManagedScreen *scr);

/* Lowers, raises, or raises when covered else lowers, the current clip. */
void wClipLower(ManagedScreen *scr);
void wClipRaise(ManagedScreen *scr);
void wClipRaiseLower(ManagedScreen *scr);

/* Hides the workspace name balloon over the clip. */
void wClipHideBalloon(ManagedScreen *scr);

/* The AppIcon descriptor owner of the clip itself, to tell it apart. */
void *wClipIconOwner(ManagedScreen *scr);

/* ---- the title balloon ---- */

void wBalloonHide(ManagedScreen *scr);
void wBalloonEnteredObject(ManagedScreen *scr, ObjDescriptor *descriptor);

/* ---- menus ---- */

/* Opens the root menu or the window list menu at (x, y) and returns it, or
 * null when there is none (today). */
Menu *wOpenRootMenu(ManagedScreen *scr, int x, int y, bool keyboard);
Menu *wOpenWindowListMenu(ManagedScreen *scr, int x, int y, bool keyboard);

/* The top-level window of a menu, for redirecting the opening press. */
Window wMenuWindow(Menu *menu);

/* The menu under the pointer, and scrolling it at a screen edge. */
Menu *wMenuUnderPointer(ManagedScreen *scr);
void wMenuScroll(Menu *menu, XEvent *event);

/* Runs the menu entry bound to a key; false when none is. */
bool wHandleMenuShortcut(ManagedScreen *scr, XEvent *event);

/* Closes the open menus (before a shortcut acts on a window). */
void wCloseMenus(ManagedScreen *scr);

/* Restores the menus kept open in the state domain. */
void wMenuRestoreState(ManagedScreen *scr);

/* ---- window selection ---- */

void wUnselectWindows(ManagedScreen *scr);
void wSelectWindows(ManagedScreen *scr, XEvent *event);

/* ---- shortcut actions on the focused window (client/actions.cc, except
 * the window menu) ---- */

/* True when the focused window may take a shortcut: it exists, is not
 * miniaturized, is mapped or shaded and carries the focus flag. */
bool wWindowTakesShortcuts(ClientWindow *window);

void wShortcutWindowMenu(ClientWindow *window);
void wShortcutMiniaturize(ClientWindow *window, Time time);
void wShortcutHide(ClientWindow *window);
void wShortcutMaximize(ClientWindow *window, int directions); /* 3 both, 2 vertical */
void wShortcutSelect(ClientWindow *window);
void wShortcutRaise(ClientWindow *window);
void wShortcutLower(ClientWindow *window);
void wShortcutRaiseLower(ClientWindow *window);
void wShortcutShade(ClientWindow *window);
void wShortcutClose(ClientWindow *window, Time time);
void wWindowFocusNext(ManagedScreen *scr);
void wWindowFocusPrev(ManagedScreen *scr);

/* The toolkit window of the focused internal panel with a client leader,
 * which gets keys that no shortcut takes; None today. */
Window wFocusedPanelWindow(ManagedScreen *scr);

/* ---- workspaces ---- */

/* Shows workspace n unless it is the current one, creating the missing
 * workspaces up to it (menus/workspace.cc). */
void wChangeWorkspace(ManagedScreen *scr, int workspace);

/* ---- state, session, desktop ---- */

/* Today: writes _CORVANE_STATE on the root with the current workspace in
 * the high 16 bits. Will also save each window's state and write the state
 * domain. */
void wScreenSaveState(ManagedScreen *scr);

/* Reads the state domain: dock, workspaces, clip. */
void wScreenRestoreState(ManagedScreen *scr);

/* Restores the saved session's applications and its workspace. */
void wSessionRestoreState(ManagedScreen *scr);
void wSessionRestoreWorkspace(ManagedScreen *scr);

/* Closes every open window inspector. */
void wCloseAllInspectors(void);

/* Gives every frame back, level by level from the lowest and bottom to top
 * in each: clients mapped and unmanaged with restore, internal windows
 * without. */
void wUnmanageAllFrames(ManagedScreen *scr);

/* Removes the window manager's properties from the root window (today:
 * _CORVANE_WM_PROTOCOLS). */
void wRemoveRootProperties(ManagedScreen *scr);

/* Closes every client: WM_DELETE_WINDOW where taken, else kills it. */
void wCloseAllClients(ManagedScreen *scr);

/* ---- panels ---- */

/* Result codes of wMessagePanel. */
enum { WAPR_OK = 0, WAPR_CANCEL = 1, WAPR_YES = 2, WAPR_NO = 3, WAPR_EXIT = 4 };
/* Panel type with the buttons "Exit" and "Cancel". */
#define WMP_EXIT_CANCEL 3

/* Asks the user. Today there are no panels: the answer is Cancel, so that
 * nothing is ever done without the confirmation it needs. */
int wMessagePanel(ManagedScreen *scr, const char *title, const char *message, int type);

#ifdef __cplusplus
}
#endif

#endif
