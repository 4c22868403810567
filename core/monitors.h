/* The monitors of the managed screen: the rectangles of the root window that
 * a user sees as separate displays, read from RandR (its monitor list, or
 * the active CRTCs on servers before 1.5), else from Xinerama, else the
 * whole screen as one; the monitor that holds a point, a window or the
 * pointer; and following the server when monitors come and go. */
#ifndef CORVANE_MONITORS_H
#define CORVANE_MONITORS_H

#include <X11/Xlib.h>
#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

struct ManagedScreen;
typedef struct ClientWindow ClientWindow;

/* A rectangle of the root window in root coordinates. */
typedef struct MonitorRect {
    int x, y, width, height;
} MonitorRect;

/* Where the monitor list came from. */
enum {
    WMON_SOURCE_SCREEN = 0,   /* no extension told: the whole screen */
    WMON_SOURCE_XINERAMA = 1, /* Xinerama screens */
    WMON_SOURCE_CRTCS = 2,    /* RandR 1.2 to 1.4: active CRTCs */
    WMON_SOURCE_RANDR = 3,    /* RandR 1.5 monitors */
};

/* The most monitors kept; a server that reports more keeps the first ones. */
#define WMON_MAX 64

/* ---- arithmetic on plain lists ---- */

/* The monitor holding (x, y), else the one nearest to it (the smallest
 * distance from the point to the rectangle, the first one on ties); -1 for
 * an empty list. */
int wMonitorIndexAt(const MonitorRect *monitors, int count, int x, int y);

/* The monitor sharing the largest area with the rectangle; when it shares
 * none with any, the one holding or nearest its centre. -1 for an empty
 * list. */
int wMonitorIndexForRect(const MonitorRect *monitors, int count, int x, int y, int width,
                         int height);

/* Cleans a raw list in place: rectangles clipped to the screen, empty ones
 * and exact duplicates (cloned outputs) dropped, the primary one (index
 * *primary, or -1) moved to the front. Returns the new count: 0 when
 * nothing was left, and the caller then uses the whole screen. */
int wMonitorsNormalize(MonitorRect *monitors, int count, int *primary, int scr_width,
                       int scr_height);

/* ---- the screen's monitors ---- */

/* Finds the extensions, selects the change events on the root and reads
 * the list. Called once by the screen set-up. */
void wMonitorsInit(struct ManagedScreen *scr);

/* Reads the list again from the server (and the screen size with it).
 * True when it differs from what the screen held. */
bool wMonitorsUpdate(struct ManagedScreen *scr);

/* For the dispatcher: true when the event tells of a change of the
 * screen's size or monitors (a RandR screen change, or the ConfigureNotify
 * that the server sends on the root when its monitors change). The list is
 * then read again and, when it changed, every window kept on a monitor
 * that remains (wWindowsFollowMonitors). */
bool wMonitorsHandleEvent(struct ManagedScreen *scr, XEvent *event);

/* The monitor holding the point or nearest to it. */
MonitorRect wScreenMonitorRect(struct ManagedScreen *scr, int x, int y);

/* The monitor of a window: the one its frame overlaps most. */
MonitorRect wWindowMonitorRect(ClientWindow *wwin);

/* The monitor under the pointer (the first one when the pointer is on no
 * screen of this root). */
MonitorRect wPointerMonitorRect(struct ManagedScreen *scr);

/* Where the list came from (WMON_SOURCE_*). */
int wMonitorsSource(void);

#ifdef __cplusplus
}
#endif

#endif
