/* The window inspector: the panel that shows the attributes of one managed
 * window, applies changed ones to the running window, reads them again
 * from the window attributes database and saves them there under a window
 * name. One panel per window at most, any number of windows at a time. */
#ifndef CORVANE_WINSPECTOR_H
#define CORVANE_WINSPECTOR_H

#include <X11/Xlib.h>

typedef struct ClientWindow ClientWindow;
struct CoreWindow;

/* Opens the inspector of a window; nothing when it has one already. */
void wShowInspectorForWindow(ClientWindow *wwin);

/* Closes the panel whose own frame is child (the panel's ClientWindow):
 * the handler of the panel frame's close button. Pressed on the close
 * button (event given) the panel goes once the frame's handler has
 * returned; called without an event it goes at once. */
void wCloseInspector(struct CoreWindow *core, void *child, XEvent *event);

/* The inspected window is going: its panel goes at once. */
void wCloseInspectorOfWindow(ClientWindow *wwin);

/* Closes every open inspector (exit and restart). */
void wCloseAllInspectors(void);

/* The panel hides and shows again with its window. */
void wInspectorHide(ClientWindow *wwin);
void wInspectorShow(ClientWindow *wwin);

/* The panel frame of a window's open inspector, or null: for tests and for
 * the code that walks the screen's windows. */
ClientWindow *wInspectorPanelWindow(ClientWindow *wwin);

#endif
