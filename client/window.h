/* Client windows: the ClientWindow record and its life. Taking a client's
 * top-level window under management (its properties, attributes, workspace,
 * geometry and initial state, its frame), keeping the record up to date
 * when the client changes properties or asks to be configured, and giving
 * the window back when it is withdrawn, destroyed or when the window
 * manager ends. Also the window manager's own panels managed as windows. */
#ifndef CORVANE_WINDOW_H
#define CORVANE_WINDOW_H

#include <stdbool.h>
#include <stdint.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "core/corewin.h"

#ifdef __cplusplus
extern "C" {
#endif

struct ManagedScreen;
typedef struct FrameWindow FrameWindow;
typedef struct Icon Icon;

/* window_flags: the attribute set, by bit number (the attribute keys of the
 * window attributes domain use the same numbers). */
#define WATTR_NO_TITLEBAR (1u << 0)
#define WATTR_NO_RESIZABLE (1u << 1)
#define WATTR_NO_CLOSABLE (1u << 2)
#define WATTR_NO_MINIATURIZABLE (1u << 3)
#define WATTR_NO_RESIZEBAR (1u << 4)
#define WATTR_NO_CLOSE_BUTTON (1u << 5)
#define WATTR_NO_MINIATURIZE_BUTTON (1u << 6)
#define WATTR_DOCUMENT_EDITED (1u << 7)
#define WATTR_KILL_CLOSE (1u << 8)
#define WATTR_NO_SHADEABLE (1u << 9)
#define WATTR_OMNIPRESENT (1u << 10)
#define WATTR_SKIP_WINDOW_LIST (1u << 11)
#define WATTR_FLOATING (1u << 12)
#define WATTR_NO_KEY_BINDINGS (1u << 13)
#define WATTR_NO_MOUSE_BINDINGS (1u << 14)
#define WATTR_NO_HIDE_OTHERS (1u << 15)
#define WATTR_NO_APPICON (1u << 16)
#define WATTR_DONT_MOVE_OFF (1u << 17)
#define WATTR_NO_FOCUSABLE (1u << 18)
#define WATTR_ALWAYS_USER_ICON (1u << 19)
#define WATTR_START_MINIATURIZED (1u << 20)
#define WATTR_START_HIDDEN (1u << 21)
#define WATTR_DONT_SAVE_SESSION (1u << 22)
#define WATTR_EMULATE_APPICON (1u << 23)

/* protocols */
#define WPROTO_TAKE_FOCUS 0x1
#define WPROTO_SAVE_YOURSELF 0x2
#define WPROTO_DELETE_WINDOW 0x4
#define WPROTO_MINIATURIZE_WINDOW 0x8
#define WPROTO_NET_WM_PING 0x10         /* answers _NET_WM_PING */
#define WPROTO_NET_WM_SYNC_REQUEST 0x20 /* takes _NET_WM_SYNC_REQUEST */

/* focus_mode: the input model */
enum {
    WFM_PASSIVE = 0,         /* input hint true or absent, no WM_TAKE_FOCUS */
    WFM_NO_INPUT = 1,        /* input false */
    WFM_LOCALLY_ACTIVE = 2,  /* input true and WM_TAKE_FOCUS */
    WFM_GLOBALLY_ACTIVE = 3, /* input false and WM_TAKE_FOCUS */
};

/* flags */
#define WFLAG_MAPPED 0x01
#define WFLAG_FOCUSED 0x02
#define WFLAG_MINIATURIZED 0x04
#define WFLAG_HIDDEN 0x08
#define WFLAG_SHADED 0x10
#define WFLAG_MAXIMIZED 0x60 /* either direction */
#define WFLAG_MAXIMIZED_HORIZ 0x20
#define WFLAG_MAXIMIZED_VERT 0x40
#define WFLAG_SEMI_FOCUSED 0x80 /* owner of the focused transient */

/* flags2 */
#define WFLAG2_URGENT 0x01
#define WFLAG2_SHAPED 0x02
#define WFLAG2_SKIP_NEXT_MAP 0x40 /* the next MapNotify is the window manager's own */
#define WFLAG2_SELECTED 0x80

/* flags3 */
#define WFLAG3_SKIP_ANIMATION 0x01
#define WFLAG3_INTERNAL_WINDOW 0x02
#define WFLAG3_CHANGING_WORKSPACE 0x04 /* follows a workspace switch during a move */
#define WFLAG3_HAS_INSPECTOR 0x08
#define WFLAG3_DESTROYED 0x10
#define WFLAG3_ICON_MOVED 0x20     /* the user placed the miniwindow: tidying leaves it */
#define WFLAG3_IN_APPLICATION 0x40 /* holds a count of its main window's Application */

/* _GNUSTEP_WM_ATTR, 9 items of 32 bits. */
#define GSWindowStyleAttr 0x01
#define GSWindowLevelAttr 0x02
#define GSMiniaturizePixmapAttr 0x08
#define GSClosePixmapAttr 0x10
#define GSMiniaturizeMaskAttr 0x20
#define GSCloseMaskAttr 0x40
#define GSExtraFlagsAttr 0x80

#define GSTitledWindowMask 0x01
#define GSClosableWindowMask 0x02
#define GSMiniaturizableWindowMask 0x04
#define GSResizableWindowMask 0x08

#define GSDocumentEditedFlag 0x01
#define GSNoApplicationIconFlag 0x20

#define GNUSTEP_WM_ATTR_ITEMS 9

typedef struct GNUstepWMAttributes {
    uint32_t flags;
    uint32_t window_style;
    uint32_t window_level;
    uint32_t reserved;
    Pixmap miniaturize_pixmap;
    Pixmap close_pixmap;
    Pixmap miniaturize_mask;
    Pixmap close_mask;
    uint32_t extra_flags;
} GNUstepWMAttributes;

/* _MOTIF_WM_HINTS items 0 to 2. */
#define MWM_HINTS_FUNCTIONS (1L << 0)
#define MWM_HINTS_DECORATIONS (1L << 1)

#define MWM_FUNC_ALL (1L << 0)
#define MWM_FUNC_RESIZE (1L << 1)
#define MWM_FUNC_MOVE (1L << 2)
#define MWM_FUNC_MINIMIZE (1L << 3)
#define MWM_FUNC_MAXIMIZE (1L << 4)
#define MWM_FUNC_CLOSE (1L << 5)

#define MWM_DECOR_ALL (1L << 0)
#define MWM_DECOR_BORDER (1L << 1)
#define MWM_DECOR_RESIZEH (1L << 2)
#define MWM_DECOR_TITLE (1L << 3)
#define MWM_DECOR_MENU (1L << 4)
#define MWM_DECOR_MINIMIZE (1L << 5)
#define MWM_DECOR_MAXIMIZE (1L << 6)

/* _CORVANE_STATE on a client: 9 items of 32 bits. */
#define CORVANE_STATE_ITEMS 9
enum { CSTATE_WORKSPACE = 0, CSTATE_SHADED = 2, CSTATE_HIDDEN = 3 };

/* Window list changes told to the window list menu. */
enum {
    WLIST_ADDED = 0,
    WLIST_REMOVED = 1,
    WLIST_TITLE_CHANGED = 2,
    WLIST_WORKSPACE_CHANGED = 3,
    WLIST_STATE_CHANGED = 4,
};

typedef struct WGeometry {
    int x, y, width, height;
} WGeometry;

typedef struct ClientWindow {
    struct ClientWindow *next, *prev; /* the screen's window list (focused_window) */
    struct ManagedScreen *screen;

    uint32_t window_flags; /* WATTR_* */

    void *inspector; /* the open inspector panel, while WFLAG3_HAS_INSPECTOR */

    /* The owner of an internal window hears when the manager lets go of
     * it by any road (another client may destroy or unmap any window), so
     * that it keeps no pointer to the record; null when nobody listens. */
    void (*unmanaged)(struct ClientWindow *wwin, void *data);
    void *unmanaged_data;

    FrameWindow *frame;
    int frame_x, frame_y; /* position of the frame's top-level window */

    WGeometry old_geometry; /* the last geometry the client asked for */
    uint16_t old_border_width;

    Window client_win;
    ObjDescriptor client_descriptor; /* class Window, parent this record */
    /* The first request of this manage. An unmap the server reported
     * before it belongs to an earlier frame of the same window (or to the
     * window manager giving that frame back) and says nothing of this one. */
    unsigned long manage_serial;

    WGeometry client; /* root position and size of the client window */

    XSizeHints *normal_hints; /* completed with defaults; always present */
    XWMHints *wm_hints;       /* or null */
    char *wm_instance, *wm_class;
    GNUstepWMAttributes *wm_gnustep_attr; /* or null */

    int state; /* the WM_STATE value last written */

    Window transient_for; /* None, the root, or the owner */
    Window group_id;
    Window client_leader;
    Window main_window; /* the application leader */

    int cmap_window_no;
    Window *cmap_windows;
    /* The client window's colormap, kept up to date from ColormapNotify so
     * that installing it needs no round trip. */
    Colormap colormap;

    unsigned protocols; /* WPROTO_* */
    int focus_mode;     /* WFM_* */

    unsigned flags;  /* WFLAG_* */
    unsigned flags2; /* WFLAG2_* */
    unsigned flags3; /* WFLAG3_* */

    Icon *icon; /* the miniwindow, or null */
    int icon_x, icon_y;

    struct NetWindow *net; /* the extended hints' part (client/netwm.h), or null */
    struct NetPing *ping;  /* the ping waiting for an answer (client/netping.h), or null */
    struct NetSync *sync;  /* the resize counter (client/netsync.h), or null */
} ClientWindow;

#define WATTR(w, bit) (((w)->window_flags & (bit)) != 0)

/* Takes a client's top-level window under management; null when its
 * attributes cannot be read (it is gone). */
ClientWindow *wManageWindow(struct ManagedScreen *scr, Window window);

/* Manages a window whose client asked to map it: a docked icon waiting for
 * its application claims it, and it takes the initial state of its hints
 * and its saved state. The windows found at start-up are managed with
 * wManageWindow alone and take their state there. */
ClientWindow *wManageWindowOnMapRequest(struct ManagedScreen *scr, Window window);

/* The window manager's own panel as a window: a floating, omnipresent frame
 * with a title bar only; the caller maps it. */
ClientWindow *wManageInternalWindow(struct ManagedScreen *scr, Window window, Window owner,
                                    const char *title, int x, int y, int width, int height);

/* Removes the window; with restore the client goes back to the root where
 * it was. destroyed says that the client window no longer exists. */
void wUnmanageWindow(ClientWindow *wwin, bool restore, bool destroyed);

/* Frees the record and everything it owns (called by wUnmanageWindow). */
void wWindowDestroy(ClientWindow *wwin);

/* WM_STATE (state, icon window); a protocol client message; X kill. */
void wClientSetState(ClientWindow *wwin, int state, Window icon_window);
void wClientSendProtocol(ClientWindow *wwin, Atom protocol, Time time);
void wClientKill(ClientWindow *wwin);

/* Requests and notifications from the client (the window may be null for a
 * configure request of an unmanaged window). */
void wClientConfigureRequest(ClientWindow *wwin, XConfigureRequestEvent *request);
void wClientCheckProperty(ClientWindow *wwin, XPropertyEvent *event);
/* Whether wClientCheckProperty acts on a change of this property: the
 * others (WM_STATE written by us among them) need no look at the window. */
bool wClientPropertyMatters(Atom property);

/* Withdraws a client: stops selecting its events, removes it from the save
 * set, sets WM_STATE Withdrawn and unmanages it with restore. */
void wClientWithdraw(ClientWindow *wwin);

/* Start-up state of a window that existed before the window manager: the
 * saved shaded and hidden states, else miniaturized when its WM_STATE (-1:
 * none) is Iconic or, without WM_STATE, its hints ask to start iconic;
 * WM_STATE Normal otherwise. */
void wClientApplyStartState(ClientWindow *wwin, long wm_state);

/* A map request of a managed window: unshade, then deiconify, or unhide
 * its application on the application's last workspace. */
void wClientMapRequestManaged(ClientWindow *wwin);

/* The initial state of a window just managed by a map request: Iconic,
 * Withdrawn or Normal with the saved shaded, miniaturized and hidden
 * marks. */
void wClientApplyInitialState(ClientWindow *wwin);

/* The group leader of a window, or None when it has none. */
Window wClientGroupLeader(ClientWindow *wwin);

/* True when x_window is the client window itself (not its frame). */
bool wClientIsClientWindow(ClientWindow *wwin, Window x_window);

/* MapNotify and UnmapNotify of the client window. */
void wClientMapNotify(ClientWindow *wwin, XMapEvent *event);
/* Only an unmap that the server reported after the manage began counts. */
void wClientUnmapNotify(ClientWindow *wwin, XUnmapEvent *event);

/* The bounding shape of a client changed: the frame's shape follows. */
void wClientShapeNotify(ClientWindow *wwin, XEvent *event);

/* WM_CHANGE_STATE to Iconic: miniaturizes a window that is not. */
void wClientIconifyRequest(ClientWindow *wwin);

/* Gives every frame back, level by level from the lowest and bottom to top
 * in each: clients mapped and unmanaged with restore, internal windows
 * without. */
void wUnmanageAllFrames(struct ManagedScreen *scr);

/* After a shortcut changed: every frame's key grabs are placed again from
 * the shortcut table (none with the no-key-bindings attribute). */
void wRegrabWindowShortcuts(struct ManagedScreen *scr);

/* After an option changed the looks of frames (the WREFRESH_* bits of
 * config/options.h): new title font lays the frame out again, new title
 * textures render again, new colours repaint. */
void wRefreshWindowFrames(struct ManagedScreen *scr, unsigned bits);

/* The window list menu follows a change (WLIST_*). */
void wWindowListUpdate(struct ManagedScreen *scr, ClientWindow *wwin, int change);

/* Frame geometry: x, y the frame's position, width and height the
 * client's size. Configure resizes and moves; Move only moves. */
void wWindowConfigure(ClientWindow *wwin, int x, int y, int width, int height);
void wWindowMove(ClientWindow *wwin, int x, int y);

/* Limits a client size by the size hints: minimum, maximum, aspect ratio,
 * increments. */
void wWindowConstrainSize(ClientWindow *wwin, int *width, int *height);

/* A synthetic ConfigureNotify with the client's root geometry. */
void wClientSendConfigureNotify(ClientWindow *wwin);

/* Moves the window to another workspace. */
void wWindowChangeWorkspace(ClientWindow *wwin, int workspace);

/* Writes _CORVANE_STATE on the client (workspace, shaded, hidden). */
void wWindowSaveState(ClientWindow *wwin);

/* The frame's bounding shape follows the client's. */
void wWindowSetShape(ClientWindow *wwin);

/* Mapped or shaded, focusable, not miniaturized, on the current workspace. */
bool wWindowCanFocus(ClientWindow *wwin);

/* The button grabs on the client: the modifier bindings and, when the
 * window lacks the focus in click-to-focus mode, the click-to-focus grab. */
void wWindowGrabButtons(ClientWindow *wwin, bool focused);
/* Grabs the bound shortcut keys on the window's frame (none with the
 * no-key-bindings attribute). */
void wWindowGrabShortcutKeys(ClientWindow *wwin);
/* Lays the frame's parts out again after a new title font and moves the
 * client to the new title height. */
void wWindowUpdateFrameParts(ClientWindow *wwin);

/* The gravity factors of a window gravity: each of -1, 0, 1. */
void wWindowGravityFactors(int gravity, int *fx, int *fy);

/* The frame workspace, title bar height and resize bar height (0 without
 * a frame), for the modules that lay windows out. */
int wWindowWorkspace(ClientWindow *wwin);
int wWindowTitleHeight(ClientWindow *wwin);
int wWindowResizebarHeight(ClientWindow *wwin);

/* The screen's window list: focused_window is the head (the focused or last
 * focused window); next leads away from the head, prev towards it. */
void wWindowListAppend(struct ManagedScreen *scr, ClientWindow *wwin);
void wWindowListUnlink(struct ManagedScreen *scr, ClientWindow *wwin);
void wWindowListMoveToHead(struct ManagedScreen *scr, ClientWindow *wwin);

/* Keeps a frame of width x height at (x, y) reachable: a window lying off
 * the screen is moved so that part of it shows. True when it moved. */
bool wKeepWindowReachable(struct ManagedScreen *scr, int *x, int *y, int width, int height);

/* The owner of a transient when it is a managed window other than the
 * window itself (never a cycle back to the window), else null. */
ClientWindow *wWindowTransientOwner(ClientWindow *wwin);

/* The managed window of a client window id, or null. */
ClientWindow *wWindowForClient(struct ManagedScreen *scr, Window client_win);

#ifdef __cplusplus
}
#endif

#endif
