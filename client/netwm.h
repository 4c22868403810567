/* The extended window manager hints (freedesktop.org, version 1.5): the
 * _NET_ atoms and the list the root advertises, the supporting check
 * window, the root properties that pagers and panels read (client lists,
 * desktops, active window, work area), the client messages they send, and
 * each client's window type, states, desktop, struts, icon, frame extents
 * and allowed actions. Everything a client or a pager sends is untrusted:
 * every reader checks type, format and length and drops what it cannot use. */
#ifndef CORVANE_NETWM_H
#define CORVANE_NETWM_H

#include <stdbool.h>
#include <stdint.h>

#include <X11/Xlib.h>

#ifdef __cplusplus
extern "C" {
#endif

struct ManagedScreen;
typedef struct ClientWindow ClientWindow;
typedef struct RImage RImage;

/* The atoms of the hints, interned at start-up after the window manager's
 * own table, in the order of the names in netwm.cc. */
typedef struct NetAtoms {
    Atom utf8_string;
    Atom net_supported;
    Atom net_supporting_wm_check;
    Atom net_client_list;
    Atom net_client_list_stacking;
    Atom net_number_of_desktops;
    Atom net_desktop_geometry;
    Atom net_desktop_viewport;
    Atom net_current_desktop;
    Atom net_desktop_names;
    Atom net_active_window;
    Atom net_workarea;
    Atom net_showing_desktop;
    Atom net_close_window;
    Atom net_moveresize_window;
    Atom net_wm_moveresize;
    Atom net_restack_window;
    Atom net_request_frame_extents;
    Atom net_wm_name;
    Atom net_wm_visible_name;
    Atom net_wm_icon_name;
    Atom net_wm_visible_icon_name;
    Atom net_wm_desktop;
    Atom net_wm_window_type;
    Atom net_wm_window_type_desktop;
    Atom net_wm_window_type_dock;
    Atom net_wm_window_type_toolbar;
    Atom net_wm_window_type_menu;
    Atom net_wm_window_type_utility;
    Atom net_wm_window_type_splash;
    Atom net_wm_window_type_dialog;
    Atom net_wm_window_type_dropdown_menu;
    Atom net_wm_window_type_popup_menu;
    Atom net_wm_window_type_tooltip;
    Atom net_wm_window_type_notification;
    Atom net_wm_window_type_combo;
    Atom net_wm_window_type_dnd;
    Atom net_wm_window_type_normal;
    Atom net_wm_state;
    Atom net_wm_state_modal;
    Atom net_wm_state_sticky;
    Atom net_wm_state_maximized_vert;
    Atom net_wm_state_maximized_horz;
    Atom net_wm_state_shaded;
    Atom net_wm_state_skip_taskbar;
    Atom net_wm_state_skip_pager;
    Atom net_wm_state_hidden;
    Atom net_wm_state_fullscreen;
    Atom net_wm_state_above;
    Atom net_wm_state_below;
    Atom net_wm_state_demands_attention;
    Atom net_wm_state_focused;
    Atom net_wm_allowed_actions;
    Atom net_wm_action_move;
    Atom net_wm_action_resize;
    Atom net_wm_action_minimize;
    Atom net_wm_action_shade;
    Atom net_wm_action_stick;
    Atom net_wm_action_maximize_horz;
    Atom net_wm_action_maximize_vert;
    Atom net_wm_action_fullscreen;
    Atom net_wm_action_change_desktop;
    Atom net_wm_action_close;
    Atom net_wm_action_above;
    Atom net_wm_action_below;
    Atom net_wm_strut;
    Atom net_wm_strut_partial;
    Atom net_wm_icon;
    Atom net_wm_user_time;
    Atom net_wm_user_time_window;
    Atom net_frame_extents;
    Atom net_wm_bypass_compositor;
    /* Atoms of the modules that build on these (monitors, ping, sync,
     * process ids) are appended here, in the same order as their names. */
    Atom net_wm_ping;                 /* client/netping.cc */
    Atom net_wm_pid;                  /* client/netping.cc */
    Atom net_wm_sync_request;         /* client/netsync.cc */
    Atom net_wm_sync_request_counter; /* client/netsync.cc */
} NetAtoms;
extern NetAtoms wNetAtoms;

/* Window types, in order of precedence when a client lists several. */
enum {
    WNET_TYPE_NORMAL = 0,
    WNET_TYPE_DESKTOP,
    WNET_TYPE_DOCK,
    WNET_TYPE_TOOLBAR,
    WNET_TYPE_MENU,
    WNET_TYPE_UTILITY,
    WNET_TYPE_SPLASH,
    WNET_TYPE_DIALOG,
    WNET_TYPE_NOTIFICATION,
    /* The types of override-redirect windows: never managed, but a
     * client may put them on a managed window too. */
    WNET_TYPE_DROPDOWN_MENU,
    WNET_TYPE_POPUP_MENU,
    WNET_TYPE_TOOLTIP,
    WNET_TYPE_COMBO,
    WNET_TYPE_DND,
};

/* The states a window can be in (NetWindow.state). */
#define WNET_STATE_MODAL 0x0001
#define WNET_STATE_STICKY 0x0002
#define WNET_STATE_MAXIMIZED_VERT 0x0004
#define WNET_STATE_MAXIMIZED_HORZ 0x0008
#define WNET_STATE_SHADED 0x0010
#define WNET_STATE_SKIP_TASKBAR 0x0020
#define WNET_STATE_SKIP_PAGER 0x0040
#define WNET_STATE_HIDDEN 0x0080
#define WNET_STATE_FULLSCREEN 0x0100
#define WNET_STATE_ABOVE 0x0200
#define WNET_STATE_BELOW 0x0400
#define WNET_STATE_DEMANDS_ATTENTION 0x0800
#define WNET_STATE_FOCUSED 0x1000

/* The _NET_WM_MOVERESIZE direction that calls a client's move or resize
 * off. */
#define WNET_MOVERESIZE_CANCEL 11

/* _NET_WM_STATE message actions. */
enum { WNET_STATE_REMOVE = 0, WNET_STATE_ADD = 1, WNET_STATE_TOGGLE = 2 };

/* The most items read of a list property (window types, states). */
#define WNET_MAX_LIST 64
/* The largest _NET_WM_ICON read, in 32-bit items (a 256 x 256 image and
 * then some); the largest side of an icon image kept. */
#define WNET_MAX_ICON_ITEMS (2 + 256 * 256 * 4)
#define WNET_MAX_ICON_SIDE 1024

/* A reserved strip along a screen edge: left, right, top, bottom widths,
 * then the start and end of each along its edge. */
typedef struct NetStrut {
    long left, right, top, bottom;
    long left_start_y, left_end_y, right_start_y, right_end_y;
    long top_start_x, top_end_x, bottom_start_x, bottom_end_x;
} NetStrut;

/* The geometry a window had before it went full screen, and its frame. */
typedef struct NetSavedFrame {
    int x, y, width, height; /* frame x, y and client size */
    uint32_t window_flags;
    int level;
    unsigned maximized; /* WFLAG_MAXIMIZED bits */
} NetSavedFrame;

/* What the hints add to a managed window (ClientWindow.net). */
typedef struct NetWindow {
    int type;       /* WNET_TYPE_* */
    unsigned state; /* WNET_STATE_* that the window manager keeps itself */
    bool has_strut;
    NetStrut strut;
    bool has_user_time;
    Time user_time;
    Window user_time_window; /* or None */
    bool fullscreen_saved;
    NetSavedFrame saved;
    bool unframed;            /* border taken off the frame */
    RImage *icon;             /* the best-fitting image of _NET_WM_ICON, or null */
    char *visible_name;       /* the shortened title published, or null */
    unsigned wanted;          /* _NET_WM_STATE as the client set it before mapping */
    int base_level;           /* the level without the states' say */
    bool attr_skip_list;      /* skip_window_list came from the attributes */
    int request_x, request_y; /* the client's own position */
    bool published;           /* the properties below have been written */
    unsigned written_states;
    long written_extents[4];
    uint32_t written_flags;
} NetWindow;

/* ---- start and end ---- */

/* Interns the atoms (after the window manager's own table). */
void wNetInternAtoms(void);

/* The supporting check window and every root property, once the screen is
 * set up; the names of the atoms advertised are listed once. */
void wNetScreenInit(struct ManagedScreen *scr);

/* Removes what wNetScreenInit published: a client must not believe in a
 * window manager that is gone. */
void wNetScreenFinish(struct ManagedScreen *scr);

/* The advertised atoms, for the tests and the docs: count, and the name of
 * each. */
int wNetSupportedCount(void);
const char *wNetSupportedName(int index);

/* ---- root properties ---- */

/* _NET_NUMBER_OF_DESKTOPS, _NET_DESKTOP_NAMES, _NET_CURRENT_DESKTOP and
 * _NET_WORKAREA after a workspace was made, removed, renamed or shown. */
void wNetUpdateDesktops(struct ManagedScreen *scr);

/* _NET_CLIENT_LIST (in the order managed) and _NET_CLIENT_LIST_STACKING
 * (bottom to top) changed: they are written by wNetFlushClientLists, once
 * for a whole burst of changes. While the screen takes over the windows
 * already mapped (SCREEN_STARTING_UP) they wait for wNetTakeOverDone. */
void wNetUpdateClientLists(struct ManagedScreen *scr);

/* The stacking order changed: the stacking list is written again with the
 * next wNetFlushClientLists. */
void wNetStackingChanged(struct ManagedScreen *scr);

/* The end of the take-over, the server still held: the lists that changed
 * meanwhile are written once. */
void wNetTakeOverDone(struct ManagedScreen *scr);

/* Writes the lists that changed since they were last written. The event
 * loop calls it when it has handled every event it holds, before it waits
 * for more, so that the lists are on the server by the time the manager
 * is idle; an idle callback does the same in the nested loops. */
void wNetFlushClientLists(void);

/* _NET_WORKAREA after a strut came or went. */
void wNetUpdateWorkarea(struct ManagedScreen *scr);

/* The rectangle free of struts (and of the dock's column with
 * NoWindowUnderDock) within the monitor rectangle given; x, y, width,
 * height are in and out. */
void wNetUsableArea(struct ManagedScreen *scr, int *x, int *y, int *width, int *height);

/* The same for the struts alone. */
void wNetStrutArea(struct ManagedScreen *scr, int *x, int *y, int *width, int *height);

/* ---- windows ---- */

/* Reads a new window's type, state, desktop, strut, user time and icon
 * into a new record (before the frame exists) and decides the attributes
 * and level that its type asks for. */
void wNetReadWindowHints(ClientWindow *wwin, int *level, int request_x, int request_y);

/* The workspace that _NET_WM_DESKTOP asks for: a workspace index, -2 for
 * every workspace (the window is made omnipresent), or -1 for none (out of
 * range or missing). */
int wNetRequestedWorkspace(ClientWindow *wwin);

/* The title of a window: _NET_WM_NAME when it is valid UTF-8, else null
 * (the caller then reads WM_NAME). In the locale's encoding; the caller
 * frees it. */
char *wNetGetName(Window window);
char *wNetGetIconName(Window window);

/* Whether the window type wants a centred place (a splash screen). */
bool wNetWantsCentre(ClientWindow *wwin);

/* After the window is framed, mapped and in the lists: its place when it
 * is shown bare, its initial states (full screen, maximized, shaded,
 * above, below) and the client lists; the window list's WLIST_ADDED
 * change then writes every property the window manager keeps on it. */
void wNetWindowManaged(ClientWindow *wwin);

/* The window is going: out of the client lists; with withdrawn the
 * properties the window manager wrote on it go too. */
void wNetWindowUnmanaged(ClientWindow *wwin, bool withdrawn);

/* Frees the record. */
void wNetWindowFree(ClientWindow *wwin);

/* A change the window list is told of (WLIST_*): the window's state,
 * desktop, allowed actions and visible name follow, and the active window
 * when the focus moved. */
void wNetWindowChanged(ClientWindow *wwin, int change);

/* The frame's title was shortened to fit (visible is what shows), or shows
 * whole again (null). */
void wNetSetVisibleName(ClientWindow *wwin, const char *visible);

/* Property changes of a managed window that the hints own. */
bool wNetPropertyMatters(Atom property);
void wNetClientCheckProperty(ClientWindow *wwin, XPropertyEvent *event);

/* A client message of the hints (to the root or to a client); false when
 * it is none of them. */
bool wNetHandleClientMessage(struct ManagedScreen *scr, XClientMessageEvent *message);

/* Sets or clears a state by the rules of the add, remove and toggle
 * message. */
void wNetChangeState(ClientWindow *wwin, unsigned state, int action);

/* Full screen on or off: the frame loses its parts and border and covers
 * the monitor, or gets back what it had. */
void wNetSetFullscreen(ClientWindow *wwin, bool on);

/* The frame's extents around the client: left, right, top, bottom. */
void wNetFrameExtents(ClientWindow *wwin, long extents[4]);

/* The width of the frame's border: none around a window shown bare. */
int wNetFrameBorder(ClientWindow *wwin);

/* A desktop window, or one asked to stay below the others: raising leaves
 * it where it is. */
bool wNetKeepsLow(ClientWindow *wwin);

/* The level a window of this type and states stands at. */
int wNetWindowLevel(ClientWindow *wwin, int base_level);

/* ---- parsing, shared with the tests ---- */

/* The best image of a _NET_WM_ICON item list for a square of side size:
 * the smallest at least that size, else the largest. Offset and side of
 * the image in the items, false when no image is whole. Items are 32-bit
 * values in longs. */
bool wNetPickIcon(const unsigned long *items, unsigned long count, int size, unsigned long *offset,
                  int *width, int *height);

/* The strut from _NET_WM_STRUT_PARTIAL (12 items) or _NET_WM_STRUT (4),
 * every width limited to half the screen's side, every range to the
 * screen. False when unusable. */
bool wNetParseStrut(const long *items, unsigned long count, int scr_width, int scr_height,
                    NetStrut *strut);

/* Whether the bytes are valid UTF-8 (no overlong forms, no surrogates). */
bool wNetValidUtf8(const unsigned char *bytes, size_t length);

#ifdef __cplusplus
}
#endif

#endif
