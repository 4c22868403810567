/* Interactive move and resize: the mouse loops that move a window (or the
 * selection) opaquely or as an outline, switch workspaces at the screen's
 * left and right edges and resize a window by its edges and corners within
 * its size hints; the geometry display in its four modes; the selection of
 * windows and the rubber band on the root; and the interactive placement
 * of a new window. */
#ifndef CORVANE_MOVERES_H
#define CORVANE_MOVERES_H

#include <stdbool.h>
#include <stddef.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#ifdef __cplusplus
extern "C" {
#endif

struct ManagedScreen;
typedef struct ClientWindow ClientWindow;

/* Edges of a resize. */
#define RESIZE_LEFT 1
#define RESIZE_RIGHT 2
#define RESIZE_TOP 4
#define RESIZE_BOTTOM 8

/* A window keeps at least this much of itself on the screen when moved
 * with the selection or dragged off. */
#define MOVE_KEEP_VISIBLE 20

/* Moves the window (or, when it is selected, the selection) with the
 * pointer until the press's button is released; the caller holds the
 * pointer grab. True when the window moved. */
bool wMouseMoveWindow(ClientWindow *wwin, XEvent *press);

/* Resizes the window with the pointer until the press's button goes up or
 * down again; the caller holds the pointer grab. */
void wMouseResizeWindow(ClientWindow *wwin, XEvent *press);

/* The same with the edges chosen beforehand (RESIZE_* bits; 0 lets the
 * first motion choose): a client that starts the resize from its own
 * decorations names them. */
void wMouseResizeWindowEdges(ClientWindow *wwin, XEvent *press, int edges);

/* Moves or resizes the window with the arrow keys (ten pixels or
 * increments a press, one with Shift) until Return or a button press;
 * Escape puts it back. */
void wKeyboardMoveResizeWindow(ClientWindow *wwin, bool move);

/* Toggles the window's selection mark. */
void wSelectWindow(ClientWindow *wwin);

/* Unselects every selected window. */
void wUnselectWindows(struct ManagedScreen *scr);

/* Selects the windows of the current workspace (or omnipresent), neither
 * miniaturized nor hidden, whose frame lies inside the rectangle. */
void wSelectWindowsInRect(struct ManagedScreen *scr, int x1, int y1, int x2, int y2);

/* The rubber band from a press on the root: selects the windows inside. */
void wRubberBandSelect(struct ManagedScreen *scr, XEvent *press);

/* The user places the outline of a new window with the pointer; the frame
 * position, or (0, 0) when the pointer cannot be grabbed. x and y give the
 * pointer's starting place. */
void wInteractivePlacement(ClientWindow *wwin, int *x, int *y);

/* The next event of mask for a mouse loop that waits for the release of
 * button on root. A loop can start after its button went up (a quick drag
 * is over before the loop's grab is in place, and the release went
 * wherever the grab held then sent it), and a grab can be lost during the
 * loop; so before the loop would wait, the pointer is asked whether the
 * button is still down. True with ev the event taken; false when the
 * button is up and the round trip brought none of the loop's events in:
 * ev is then a release of button at the pointer's place, as if the button
 * had gone up at that moment. */
bool wLoopNextEvent(Window root, unsigned button, long mask, XEvent *ev);

/* ---- arithmetic of the loops, shared with the tests ---- */

/* Where the geometry display stands in a mode (WDIS_*): the screen centre,
 * (1, 1), or centred on the frame (fx, fy, fw, fh); kept 1 pixel from the
 * left and top and 3 from the right and bottom edges. */
void wGeometryDisplayPlace(int mode, int scr_width, int scr_height, int disp_width, int disp_height,
                           int fx, int fy, int fw, int fh, int *x, int *y);

/* The texts of the move and resize displays. */
void wMoveDisplayText(char *buffer, size_t size, int x, int y);
void wResizeDisplayText(char *buffer, size_t size, int width_count, int height_count);

/* The size in resize increments that the resize display shows. */
void wResizeDisplayCounts(const XSizeHints *hints, int width, int inner_height, int *width_count,
                          int *height_count);

/* The edges a resize moves. On the resize bar: the press in frame
 * coordinates, the frame width, the corner handle width, the first motion
 * and whether Shift is held. On the client (with the modifier): the press
 * in client coordinates, the client size and the first motion. */
int wResizeEdgesOnResizebar(int press_x, int frame_width, int corner_width, int dy, bool shift);
int wResizeEdgesOnClient(int press_x, int press_y, int width, int height, int dx, int dy);

/* The frame position kept with at least MOVE_KEEP_VISIBLE pixels on the
 * screen in x and y (fw, fh the frame's outer size). */
void wMoveKeepVisible(int scr_width, int scr_height, int fw, int fh, int *x, int *y);

/* The workspace a move at the screen edge goes to, or -1 for none; dir is
 * -1 at the left edge, 1 at the right. On the last workspace, with
 * AdvanceToNewWorkspace and without the cycle, the answer is count (a new
 * workspace). */
int wMoveEdgeWorkspace(int current, int count, int dir, bool cycle, bool advance);

/* The rubber band selection of windows from a root press, and the
 * selection shortcut on the focused window. */
void wSelectWindows(struct ManagedScreen *scr, XEvent *event);
void wShortcutSelect(ClientWindow *wwin);

#ifdef __cplusplus
}
#endif

#endif
