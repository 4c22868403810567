/* Core windows: every X window the window manager creates, tied through the
 * window context to a descriptor that names its owner and the callbacks the
 * dispatcher calls for it; and the three X contexts that map X window ids
 * back to the window manager's records. */
#ifndef CORVANE_COREWIN_H
#define CORVANE_COREWIN_H

#include <stdint.h>

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>

#ifdef __cplusplus
extern "C" {
#endif

struct ManagedScreen;
typedef struct WStacking WStacking; /* the stacking record of a top-level window */

/* Kinds of owners of a core window. 0, 4 and 7 are not used. */
typedef int32_t ObjectClass;
enum {
    WCLASS_WINDOW = 1,     /* a client window; owner ClientWindow */
    WCLASS_MENU = 2,       /* owner Menu */
    WCLASS_APPICON = 3,    /* owner AppIcon (also the dock's own icons) */
    WCLASS_MINIWINDOW = 5, /* owner Icon */
    WCLASS_DOCKICON = 6,   /* a dock or clip tile; owner AppIcon */
    WCLASS_TEXTFIELD = 8,  /* the in-place text editor */
    WCLASS_FRAME = 9       /* a part of a frame; owner FrameWindow */
};

struct ObjDescriptor;
typedef void WDescriptorProc(struct ObjDescriptor *descriptor, XEvent *event);

/* What the dispatcher finds for a window in window_context. */
typedef struct ObjDescriptor {
    void *self;                     /* the embedding CoreWindow, or the owning record of a client */
    WDescriptorProc *handle_expose; /* last Expose of a series */
    WDescriptorProc *handle_mousedown;   /* ButtonPress */
    WDescriptorProc *handle_anything;    /* reserved; never called by the dispatcher */
    WDescriptorProc *handle_enternotify; /* EnterNotify */
    WDescriptorProc *handle_leavenotify; /* LeaveNotify */
    ObjectClass parent_type;
    void *parent;
} ObjDescriptor;

typedef struct CoreWindow {
    Window window;
    int32_t width, height;
    struct ManagedScreen *screen;
    ObjDescriptor descriptor;
    WStacking *stacking; /* only for top-level windows that are stacked; freed with the core */
} CoreWindow;

/* window_context: window-manager windows and managed client windows to
 * their ObjDescriptor. application_context: leader windows to their
 * Application. stacking_context: frame top-level windows to their
 * CoreWindow. Created by wCreateContexts at start-up. */
extern XContext window_context;
extern XContext application_context;
extern XContext stacking_context;
void wCreateContexts(void);

/* The descriptor registered for a window, or null. */
ObjDescriptor *wDescriptorFor(Window window);

/* A child of the root with the screen's depth, visual and colormap,
 * override-redirect, no background, the normal cursor; registered. */
CoreWindow *wCoreCreateTopLevel(struct ManagedScreen *screen, int x, int y, int width, int height,
                                int border_width);

/* A child of another core window, border 0; registered. */
CoreWindow *wCoreCreate(CoreWindow *parent, int x, int y, int width, int height);

/* A width or height below 1 keeps the current one; only the position is
 * sent when the size does not change. */
void wCoreConfigure(CoreWindow *core, int x, int y, int width, int height);

/* Frees the stacking record, forgets the window, destroys it, frees core. */
void wCoreDestroy(CoreWindow *core);

#ifdef __cplusplus
}
#endif

#endif
