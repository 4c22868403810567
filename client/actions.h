/* Focus and window actions: giving the keyboard focus by the window's input
 * model and the focus mode, focus cycling, shading, maximizing,
 * miniaturizing and hiding, showing everything, closing and killing, the
 * zoom animation, refreshing the screen, and installing colormaps. The
 * frame bindings, the shortcuts, the menus, the icons and client messages
 * call these. */
#ifndef CORVANE_ACTIONS_H
#define CORVANE_ACTIONS_H

#include <stdbool.h>

#include <X11/Xlib.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ManagedScreen ManagedScreen;
typedef struct ClientWindow ClientWindow;
typedef struct Application Application;

/* Directions of wMaximizeWindow. */
#define MAX_HORIZONTAL 1
#define MAX_VERTICAL 2
#define MAX_BOTH 3

/* One row of the animation speed table of ShadeSpeed. */
typedef struct WShadeSpeed {
    int steps;          /* the height is divided by this */
    long shade_delay;   /* microseconds per step when shading */
    long unshade_delay; /* microseconds per step when unshading */
} WShadeSpeed;

/* The row of a speed code (out of range codes use the nearest row). */
const WShadeSpeed *wShadeSpeedFor(int speed);

/* ---- focus ---- */

/* Gives the keyboard focus to wwin by its input model, or with null to
 * no_focus_win; repaints the frames concerned and keeps the window list in
 * focus order. */
void wSetFocusTo(ManagedScreen *scr, ClientWindow *wwin);

/* Paints the frame focused and sets the focus flag; the click-to-focus
 * grab goes away. */
void wWindowFocus(ClientWindow *wwin);

/* Paints the frame unfocused (or as the owner of the focused transient),
 * clears the focus flag and puts the click-to-focus grab back. */
void wWindowUnfocus(ClientWindow *wwin);

/* Focus cycling by client window id. */
void wWindowFocusNext(ManagedScreen *scr);
void wWindowFocusPrev(ManagedScreen *scr);

/* The candidate that cycling from current would focus (next or previous),
 * or null. */
ClientWindow *wWindowFocusCycleTarget(ManagedScreen *scr, ClientWindow *current, bool next);

/* Serves count queued events at once; focus changes meanwhile use
 * CurrentTime. */
void wProcessPendingEvents(int count);

/* The dispatcher's focus routes: the pointer entered a managed window, and
 * FocusIn on one. */
void wClientEnterNotify(ClientWindow *wwin, XCrossingEvent *event);
void wClientFocusIn(ClientWindow *wwin);

/* The auto-raise timer fired for the window. */
void wAutoRaiseWindow(ClientWindow *wwin);

/* ---- actions ---- */

void wShadeWindow(ClientWindow *wwin);
void wUnshadeWindow(ClientWindow *wwin);

/* directions: MAX_HORIZONTAL, MAX_VERTICAL or MAX_BOTH. */
void wMaximizeWindow(ClientWindow *wwin, int directions);
void wUnmaximizeWindow(ClientWindow *wwin);

/* The frame geometry that maximizing in directions gives (before the size
 * hints constrain the client): frame x, y and client width, height. */
void wMaximizeGeometry(ClientWindow *wwin, int directions, int *x, int *y, int *width, int *height);

/* Moves a window whose frame shows on no monitor (off the screen, or in a
 * part of the root no monitor covers) so that part of it shows on the
 * nearest monitor, keeping its client size: what the window list does after
 * taking the user to a window. True when it moved. */
bool wBringWindowIntoView(ClientWindow *wwin);

/* After the monitors changed (old is the list before): a window whose
 * monitor is gone or changed moves onto the monitor that took most of its
 * place, keeping its offset there and filling it again when maximized;
 * every other window is kept reachable. No window is left off every
 * monitor. */
void wWindowsFollowMonitors(struct ManagedScreen *scr, const struct MonitorRect *old,
                            int old_count);

/* Miniaturizing: the window goes into its miniwindow, its transients with
 * it. Without a miniwindow for it the window stays shown. */
void wIconifyWindow(ClientWindow *wwin);
void wDeiconifyWindow(ClientWindow *wwin);

/* Hiding one window towards its application icon at the icon geometry. */
void wHideWindow(ClientWindow *wwin, int icon_x, int icon_y, int icon_width, int icon_height,
                 bool animate);
void wUnhideWindow(ClientWindow *wwin, int icon_x, int icon_y, int icon_width, int icon_height,
                   bool animate, bool bring_here);

void wHideApplication(Application *app);
void wUnhideApplication(Application *app, bool deiconify_too, bool bring_here);
void wHideOtherApplications(ClientWindow *wwin);
void wShowAllWindows(ManagedScreen *scr);

/* Closing: WM_DELETE_WINDOW with the last event time when the client takes
 * it (true), else nothing (false). Killing: the X kill request. */
bool wWindowClose(ClientWindow *wwin, Time time);
void wWindowKill(ClientWindow *wwin);

/* Every window receives exposures and repaints. */
void wRefreshDesktop(ManagedScreen *scr);

/* The XOR outline animation from one rectangle to another. */
void wZoomAnimation(ManagedScreen *scr, int from_x, int from_y, int from_w, int from_h, int to_x,
                    int to_y, int to_w, int to_h);

/* ---- colormaps ---- */

/* Installs the colormaps of a window's WM_COLORMAP_WINDOWS and its own;
 * null stands for the root. */
void wColormapInstallForWindow(ManagedScreen *scr, ClientWindow *wwin);
void wColormapReinstall(void);
/* The root window was given another colormap. */
void wColormapRootChanged(Colormap colormap);
void wColormapBlock(void);
void wColormapUnblock(void);
void wColormapHandleNotify(ClientWindow *wwin, XColormapEvent *event);

/* The window whose colormaps are current (null: the root). */
ClientWindow *wColormapCurrentWindow(void);

/* True when the focused window may take a shortcut: it exists, is not
 * miniaturized, is mapped or shaded and carries the focus flag. */
bool wWindowTakesShortcuts(ClientWindow *wwin);

/* The shortcut actions on the focused window. */
void wShortcutMiniaturize(ClientWindow *wwin, Time time);
void wShortcutHide(ClientWindow *wwin);
void wShortcutMaximize(ClientWindow *wwin, int directions); /* 3 both, 2 vertical */
void wShortcutRaise(ClientWindow *wwin);
void wShortcutLower(ClientWindow *wwin);
void wShortcutRaiseLower(ClientWindow *wwin);
void wShortcutShade(ClientWindow *wwin);
void wShortcutClose(ClientWindow *wwin, Time time);

/* The toolkit window of the focused internal panel with a client leader,
 * which gets keys that no shortcut takes; None when there is none. */
Window wFocusedPanelWindow(struct ManagedScreen *scr);

/* Closes every client: WM_DELETE_WINDOW where the client takes it, else
 * the X kill request. */
void wCloseAllClients(struct ManagedScreen *scr);

#ifdef __cplusplus
}
#endif

#endif
