/* The event loop and the dispatcher: the delayed work of signals first,
 * then every event routed by type to a handler here or, through the window
 * context, to the owner of the window concerned; key shortcuts, the
 * auto-raise timer and the double-click test used by every mouse handler. */
#ifndef CORVANE_EVENT_H
#define CORVANE_EVENT_H

#include <stdbool.h>

#include <X11/Xlib.h>

#ifdef __cplusplus
extern "C" {
#endif

struct ManagedScreen;
typedef struct ClientWindow ClientWindow;

/* Takes events from the toolkit forever. */
void wEventLoop(void) __attribute__((noreturn));

/* The toolkit's handler for events no widget owns; with null it only
 * performs the delayed work (dead children, exit, restart). */
void wDispatchEvent(XEvent *event);

/* The ClientWindow owning an X window (a client's own window, a part of
 * its frame, or its miniwindow), or null. */
ClientWindow *wWindowFor(Window window);

/* True when the press completes a double click on the recorded window with
 * the recorded button within DoubleClickTime; then the record is cleared
 * and the screen's double-click flag set. */
bool wIsDoubleClick(struct ManagedScreen *scr, XEvent *event);

/* The auto-raise of a frame after RaiseDelay milliseconds; starting one
 * cancels the pending one. */
void wStartAutoRaise(struct ManagedScreen *scr, Window frame_window);
void wCancelAutoRaise(struct ManagedScreen *scr);

/* Runs the action of shortcut number index for a key press; the unused
 * numbers and those outside the shortcut table do nothing. */
void wRunShortcutAction(struct ManagedScreen *scr, int index, XEvent *event);

#ifdef __cplusplus
}
#endif

#endif
