/* The extended window manager hints: the atom table and the advertised
 * list, the supporting check window, the root properties (client lists,
 * desktops, the active window, the work area), the client messages of
 * pagers and applications, and each managed window's type, states,
 * desktop, struts, icon, frame extents and allowed actions. One screen is
 * managed, so the module keeps its bookkeeping in one record of its own. */
#include "client/netwm.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/actions.h"
#include "client/client.h"
#include "client/framewin.h"
#include "client/moveres.h"
#include "client/placement.h"
#include "client/stacking.h"
#include "client/window.h"
#include "config/font.h"
#include "config/preferences.h"
#include "core/globals.h"
#include "core/monitors.h"
#include "core/screen.h"
#include "core/startup.h"
#include "icons/icons.h"
#include "menus/workspace.h"
#include "raster/rimage.h"
#include "toolkit/ostrel.h"
#include "toolkit/util/wutil.h"

// Filled in one go by wNetInternAtoms, which treats it as a plain array of atoms. Until then each
// field is None, as a static object starts zeroed.
NetAtoms wNetAtoms;

namespace {

// A row is tied to its NetAtoms field by position alone, so a name added, removed or moved in the
// table needs the same change in the struct.
struct NetAtomName {
    const char *name;
    bool advertised; /* listed in _NET_SUPPORTED */
};

/* In the order of the NetAtoms fields. */
const NetAtomName kNetAtomNames[] = {
    {"UTF8_STRING", false},
    {"_NET_SUPPORTED", true},
    {"_NET_SUPPORTING_WM_CHECK", true},
    {"_NET_CLIENT_LIST", true},
    {"_NET_CLIENT_LIST_STACKING", true},
    {"_NET_NUMBER_OF_DESKTOPS", true},
    {"_NET_DESKTOP_GEOMETRY", true},
    {"_NET_DESKTOP_VIEWPORT", true},
    {"_NET_CURRENT_DESKTOP", true},
    {"_NET_DESKTOP_NAMES", true},
    {"_NET_ACTIVE_WINDOW", true},
    {"_NET_WORKAREA", true},
    {"_NET_SHOWING_DESKTOP", true},
    {"_NET_CLOSE_WINDOW", true},
    {"_NET_MOVERESIZE_WINDOW", true},
    {"_NET_WM_MOVERESIZE", true},
    {"_NET_RESTACK_WINDOW", true},
    {"_NET_REQUEST_FRAME_EXTENTS", true},
    {"_NET_WM_NAME", true},
    {"_NET_WM_VISIBLE_NAME", true},
    {"_NET_WM_ICON_NAME", true},
    {"_NET_WM_VISIBLE_ICON_NAME", false},
    {"_NET_WM_DESKTOP", true},
    {"_NET_WM_WINDOW_TYPE", true},
    {"_NET_WM_WINDOW_TYPE_DESKTOP", true},
    {"_NET_WM_WINDOW_TYPE_DOCK", true},
    {"_NET_WM_WINDOW_TYPE_TOOLBAR", true},
    {"_NET_WM_WINDOW_TYPE_MENU", true},
    {"_NET_WM_WINDOW_TYPE_UTILITY", true},
    {"_NET_WM_WINDOW_TYPE_SPLASH", true},
    {"_NET_WM_WINDOW_TYPE_DIALOG", true},
    {"_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", true},
    {"_NET_WM_WINDOW_TYPE_POPUP_MENU", true},
    {"_NET_WM_WINDOW_TYPE_TOOLTIP", true},
    {"_NET_WM_WINDOW_TYPE_NOTIFICATION", true},
    {"_NET_WM_WINDOW_TYPE_COMBO", true},
    {"_NET_WM_WINDOW_TYPE_DND", true},
    {"_NET_WM_WINDOW_TYPE_NORMAL", true},
    {"_NET_WM_STATE", true},
    {"_NET_WM_STATE_MODAL", true},
    {"_NET_WM_STATE_STICKY", true},
    {"_NET_WM_STATE_MAXIMIZED_VERT", true},
    {"_NET_WM_STATE_MAXIMIZED_HORZ", true},
    {"_NET_WM_STATE_SHADED", true},
    {"_NET_WM_STATE_SKIP_TASKBAR", true},
    {"_NET_WM_STATE_SKIP_PAGER", true},
    {"_NET_WM_STATE_HIDDEN", true},
    {"_NET_WM_STATE_FULLSCREEN", true},
    {"_NET_WM_STATE_ABOVE", true},
    {"_NET_WM_STATE_BELOW", true},
    {"_NET_WM_STATE_DEMANDS_ATTENTION", true},
    {"_NET_WM_STATE_FOCUSED", true},
    {"_NET_WM_ALLOWED_ACTIONS", true},
    {"_NET_WM_ACTION_MOVE", true},
    {"_NET_WM_ACTION_RESIZE", true},
    {"_NET_WM_ACTION_MINIMIZE", true},
    {"_NET_WM_ACTION_SHADE", true},
    {"_NET_WM_ACTION_STICK", true},
    {"_NET_WM_ACTION_MAXIMIZE_HORZ", true},
    {"_NET_WM_ACTION_MAXIMIZE_VERT", true},
    {"_NET_WM_ACTION_FULLSCREEN", true},
    {"_NET_WM_ACTION_CHANGE_DESKTOP", true},
    {"_NET_WM_ACTION_CLOSE", true},
    {"_NET_WM_ACTION_ABOVE", true},
    {"_NET_WM_ACTION_BELOW", true},
    {"_NET_WM_STRUT", true},
    {"_NET_WM_STRUT_PARTIAL", true},
    {"_NET_WM_ICON", true},
    {"_NET_WM_USER_TIME", true},
    {"_NET_WM_USER_TIME_WINDOW", true},
    {"_NET_FRAME_EXTENTS", true},
    /* Left to the compositor: interned so that it is known, never acted on. */
    {"_NET_WM_BYPASS_COMPOSITOR", false},
    {"_NET_WM_PING", true},
    {"_NET_WM_PID", true},
    {"_NET_WM_SYNC_REQUEST", true},
    {"_NET_WM_SYNC_REQUEST_COUNTER", true},
};
constexpr int kNetAtomCount = sizeof kNetAtomNames / sizeof kNetAtomNames[0];
// XInternAtoms writes one atom per name straight into the struct, so a longer table would write
// past its end. The check compares sizes only: two swapped rows still pass it and would exchange
// the meaning of two fields.
static_assert(kNetAtomCount * sizeof(Atom) == sizeof(NetAtoms), "one field per atom name");

/* The atoms in field order, for lookups by index. */
const Atom *atomArray()
{
    return reinterpret_cast<const Atom *>(&wNetAtoms);
}

/* _NET_WM_MOVERESIZE directions. */
enum {
    // These numbers arrive as data.l[2] of the message, so they are fixed by the protocol and
    // cannot be renumbered.
    MR_SIZE_TOPLEFT = 0,
    MR_SIZE_TOP = 1,
    MR_SIZE_TOPRIGHT = 2,
    MR_SIZE_RIGHT = 3,
    MR_SIZE_BOTTOMRIGHT = 4,
    MR_SIZE_BOTTOM = 5,
    MR_SIZE_BOTTOMLEFT = 6,
    MR_SIZE_LEFT = 7,
    MR_MOVE = 8,
    MR_SIZE_KEYBOARD = 9,
    // The highest value that starts a loop: clientMoveResize refuses what lies above it by a plain
    // comparison.
    MR_MOVE_KEYBOARD = 10,
    MR_CANCEL = 11,
};

/* What the module keeps of the one screen. */
struct NetScreen {
    // Null before wNetScreenInit and after wNetScreenFinish. The writers of the root properties
    // compare their screen with it and ignore any other.
    ManagedScreen *scr = nullptr;
    Window check = None;
    std::vector<Window> clients; /* in the order managed */
    // The start value is neither a window nor None, so the first writeActiveWindow writes the
    // property even when nothing has the focus.
    Window active = (Window)-1;  /* last _NET_ACTIVE_WINDOW written */
    bool showing_desktop = false;
    // The entries are client window ids, not pointers: a window that went away while the desktop
    // was shown is simply not found by clientFor later.
    std::vector<Window> hidden_for_desktop; /* frames unmapped to show the desktop */
    long workarea[4] = {0, 0, 0, 0};
    /* The client lists changed since they were last written. Each list
     * holds every managed window, so writing one for each window managed
     * or restacked made a burst of windows quadratic in work and traffic:
     * they are written once the loop has run out of events, with what the
     * whole burst made of them. */
    bool clients_dirty = false;
    // Set by every mark, since a window that comes or goes alters the stacking order as well;
    // clients_dirty is set only when the set of windows changed.
    bool stacking_dirty = false;
    /* The idle callback that writes them in a nested loop (a panel, a
     * move) that the main loop's own write does not reach; or null. */
    KVHandlerID flush_idle = nullptr;
};
NetScreen net;

// True only between wNetScreenInit and wNetScreenFinish, while the check window exists. Calls that
// come too early or too late are dropped by the functions that test it.
bool ready()
{
    return net.scr && net.check != None && dpy;
}

void flushFromIdle(void *)
{
    // Forgotten before the write so that a later change can register a new callback; with the old
    // handle left in place markLists would never add another.
    net.flush_idle = nullptr;
    wNetFlushClientLists();
}

/* While the windows already mapped are taken over the server is held, so
 * no client reads the root meanwhile: the lists wait for wNetTakeOverDone
 * rather than for the loop. */
void markLists(ManagedScreen *scr, bool clients)
{
    if (!ready() || scr != net.scr)
        return;
    net.stacking_dirty = true;
    // The flag is only ever switched on here: a restack that follows a newly managed window in the
    // same burst must not cancel the pending write of the client list.
    net.clients_dirty = net.clients_dirty || clients;
    // One callback serves the whole burst: fifty windows managed in a row cause one write of each
    // list, not fifty.
    if (!(scr->flags & SCREEN_STARTING_UP) && !net.flush_idle)
        net.flush_idle = KVAddIdleHandler(flushFromIdle, nullptr);
}

// Xlib takes format 32 data as an array of long, 8 bytes an item on a 64-bit machine, though 4
// bytes each go to the server. Callers must therefore pass long and not int32_t, and count is in
// items, not bytes.
void setCardinals(Window w, Atom property, const long *values, int count)
{
    XChangeProperty(dpy, w, property, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(values), count);
}

void setWindows(Window w, Atom property, const Window *values, int count)
{
    XChangeProperty(dpy, w, property, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(values), count);
}

void setAtoms(Window w, Atom property, const Atom *values, int count)
{
    XChangeProperty(dpy, w, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(values), count);
}

// The length is in bytes and the text may hold zero bytes, as the list of desktop names does, so
// it is not taken from strlen here.
void setUtf8(Window w, Atom property, const char *text, int length)
{
    XChangeProperty(dpy, w, property, wNetAtoms.utf8_string, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(text), length);
}

/* Text in the locale's encoding as UTF-8 (a block the caller frees with
 * XFree), or null. */
char *localeToUtf8(const char *text, int *length)
{
    char *list[1] = {const_cast<char *>(text)};
    XTextProperty prop;
    // A positive result counts characters that could not be converted and still leaves usable
    // text. Only the negative results, such as no memory or no converter for the locale, are
    // failures.
    if (XmbTextListToTextProperty(dpy, list, 1, XUTF8StringStyle, &prop) < Success || !prop.value)
        return nullptr;
    *length = (int)prop.nitems;
    return reinterpret_cast<char *>(prop.value);
}

// A window passes once it has both its hint record and its frame, and until it is marked
// destroyed. Code behind this check uses wwin->net and wwin->frame without testing them again.
bool isManagedClient(ClientWindow *wwin)
{
    return wwin && wwin->net && wwin->frame && !(wwin->flags3 & WFLAG3_DESTROYED);
}

/* The monitor rectangle that holds the point, or the nearest. */
void monitorRect(ManagedScreen *scr, int px, int py, int *x, int *y, int *width, int *height)
{
    MonitorRect m = wScreenMonitorRect(scr, px, py);
    *x = m.x;
    *y = m.y;
    *width = m.width;
    *height = m.height;
}

/* The monitor the window's frame overlaps most. */
void monitorOfWindow(ClientWindow *wwin, int *x, int *y, int *width, int *height)
{
    MonitorRect m = wWindowMonitorRect(wwin);
    *x = m.x;
    *y = m.y;
    *width = m.width;
    *height = m.height;
}

/* Wrap-around comparison of server times: a is before b. */
bool timeBefore(Time a, Time b)
{
    // Server times are 32-bit milliseconds that wrap after about 49.7 days. With a = 0xfffffff0
    // and b = 0x10 the difference is 0xffffffe0, -32 as a signed number, so a is rightly the
    // earlier one. The answer holds for times less than half that span apart.
    return (int32_t)(uint32_t)(a - b) < 0;
}

/* ---- reading ---- */

/* The _NET_WM_USER_TIME of a window (through its user time window when it
 * names one); false when it has none. */
bool readUserTime(ClientWindow *wwin, Time *time)
{
    Window from = wwin->client_win;
    unsigned long count = 0;
    if (unsigned char *data = wClientGetProperty(
            wwin->client_win, wNetAtoms.net_wm_user_time_window, XA_WINDOW, 32, 1, &count)) {
        Window other = (Window) reinterpret_cast<unsigned long *>(data)[0];
        XFree(data);
        if (other != None)
            from = other;
    }
    unsigned char *data =
        wClientGetProperty(from, wNetAtoms.net_wm_user_time, XA_CARDINAL, 32, 1, &count);
    // A client may name a user time window and yet keep the time on its main window; the main
    // window is then the second choice.
    if (!data && from != wwin->client_win)
        data = wClientGetProperty(wwin->client_win, wNetAtoms.net_wm_user_time, XA_CARDINAL, 32, 1,
                                  &count);
    if (!data)
        return false;
    *time = (Time)(reinterpret_cast<unsigned long *>(data)[0] & 0xffffffffUL);
    XFree(data);
    return true;
}

int typeOfAtom(Atom a)
{
    const NetAtoms &n = wNetAtoms;
    const struct {
        Atom atom;
        int type;
    } table[] = {
        {n.net_wm_window_type_desktop, WNET_TYPE_DESKTOP},
        {n.net_wm_window_type_dock, WNET_TYPE_DOCK},
        {n.net_wm_window_type_toolbar, WNET_TYPE_TOOLBAR},
        {n.net_wm_window_type_menu, WNET_TYPE_MENU},
        {n.net_wm_window_type_utility, WNET_TYPE_UTILITY},
        {n.net_wm_window_type_splash, WNET_TYPE_SPLASH},
        {n.net_wm_window_type_dialog, WNET_TYPE_DIALOG},
        {n.net_wm_window_type_notification, WNET_TYPE_NOTIFICATION},
        {n.net_wm_window_type_dropdown_menu, WNET_TYPE_DROPDOWN_MENU},
        {n.net_wm_window_type_popup_menu, WNET_TYPE_POPUP_MENU},
        {n.net_wm_window_type_tooltip, WNET_TYPE_TOOLTIP},
        {n.net_wm_window_type_combo, WNET_TYPE_COMBO},
        {n.net_wm_window_type_dnd, WNET_TYPE_DND},
        {n.net_wm_window_type_normal, WNET_TYPE_NORMAL},
    };
    for (const auto &row : table)
        if (row.atom == a)
            return row.type;
    // A negative answer makes readWindowType go on to the client's next choice.
    return -1;
}

/* The first type of the list that the window manager knows (the list is
 * in the client's order of preference); a transient without one is a
 * dialog. */
int readWindowType(ClientWindow *wwin)
{
    unsigned long count = 0;
    int type = -1;
    if (unsigned char *data = wClientGetProperty(wwin->client_win, wNetAtoms.net_wm_window_type,
                                                 XA_ATOM, 32, WNET_MAX_LIST, &count)) {
        const unsigned long *items = reinterpret_cast<const unsigned long *>(data);
        // The loop ends at the first atom that typeOfAtom knows: a list of an unknown type, dock
        // and normal gives dock. The read is bounded by WNET_MAX_LIST items.
        for (unsigned long i = 0; i < count && type < 0; i++)
            type = typeOfAtom((Atom)items[i]);
        XFree(data);
    }
    if (type >= 0)
        return type;
    ManagedScreen *scr = wwin->screen;
    // A window that names the root as its leader belongs to no particular window, so it stays a
    // normal one.
    if (wwin->transient_for != None && wwin->transient_for != scr->root_win)
        return WNET_TYPE_DIALOG;
    return WNET_TYPE_NORMAL;
}

unsigned stateOfAtom(Atom a)
{
    const NetAtoms &n = wNetAtoms;
    const struct {
        Atom atom;
        unsigned bit;
    } table[] = {
        {n.net_wm_state_modal, WNET_STATE_MODAL},
        {n.net_wm_state_sticky, WNET_STATE_STICKY},
        {n.net_wm_state_maximized_vert, WNET_STATE_MAXIMIZED_VERT},
        {n.net_wm_state_maximized_horz, WNET_STATE_MAXIMIZED_HORZ},
        {n.net_wm_state_shaded, WNET_STATE_SHADED},
        {n.net_wm_state_skip_taskbar, WNET_STATE_SKIP_TASKBAR},
        {n.net_wm_state_skip_pager, WNET_STATE_SKIP_PAGER},
        {n.net_wm_state_hidden, WNET_STATE_HIDDEN},
        {n.net_wm_state_fullscreen, WNET_STATE_FULLSCREEN},
        {n.net_wm_state_above, WNET_STATE_ABOVE},
        {n.net_wm_state_below, WNET_STATE_BELOW},
        {n.net_wm_state_demands_attention, WNET_STATE_DEMANDS_ATTENTION},
        {n.net_wm_state_focused, WNET_STATE_FOCUSED},
    };
    // A state message that changes one state carries 0 as its second atom. The early return keeps
    // that 0 from matching a table entry that is itself None.
    if (a == None)
        return 0;
    for (const auto &row : table)
        if (row.atom == a)
            return row.bit;
    return 0;
}

// Collects the states as bits, so a repeated atom does no harm, an unknown one adds nothing, and a
// window without the property has 0.
unsigned readStates(Window window)
{
    unsigned long count = 0;
    unsigned states = 0;
    if (unsigned char *data = wClientGetProperty(window, wNetAtoms.net_wm_state, XA_ATOM, 32,
                                                 WNET_MAX_LIST, &count)) {
        const unsigned long *items = reinterpret_cast<const unsigned long *>(data);
        for (unsigned long i = 0; i < count; i++)
            states |= stateOfAtom((Atom)items[i]);
        XFree(data);
    }
    return states;
}

void readStrut(ClientWindow *wwin)
{
    NetWindow *nw = wwin->net;
    ManagedScreen *scr = wwin->screen;
    unsigned long count = 0;
    // Cleared first, so that a strut property the client deleted stops counting once this has run.
    // The caller rewrites the work area afterwards; nothing here does.
    nw->has_strut = false;
    unsigned char *data = wClientGetProperty(wwin->client_win, wNetAtoms.net_wm_strut_partial,
                                             XA_CARDINAL, 32, 12, &count);
    // The partial strut wins when all 12 of its items are there. A shorter one is freed and the
    // plain strut of four widths is read in its place.
    if (!data || count < 12) {
        if (data)
            XFree(data);
        data = wClientGetProperty(wwin->client_win, wNetAtoms.net_wm_strut, XA_CARDINAL, 32, 4,
                                  &count);
    }
    if (!data)
        return;
    // The count tells the parser which of the two forms it was given. A strut with four zero
    // widths reserves nothing and comes back as false.
    nw->has_strut = wNetParseStrut(reinterpret_cast<const long *>(data), count, scr->scr_width,
                                   scr->scr_height, &nw->strut);
    XFree(data);
}

/* The image of _NET_WM_ICON closest to the icon size, as an image with
 * alpha, kept with the window: a miniwindow made later shows it when
 * nothing configured or packaged comes first. */
void readIcon(ClientWindow *wwin)
{
    NetWindow *nw = wwin->net;
    // This runs again when the property changes, so the image of the last read is released first.
    // The pointer is nulled because the paths below can end without a new image.
    if (nw->icon) {
        RDestroyImage(nw->icon);
        nw->icon = nullptr;
    }
    unsigned long count = 0;
    unsigned char *data = wClientGetProperty(wwin->client_win, wNetAtoms.net_wm_icon, XA_CARDINAL,
                                             32, WNET_MAX_ICON_ITEMS, &count);
    if (!data)
        return;
    const unsigned long *items = reinterpret_cast<const unsigned long *>(data);
    unsigned long offset = 0;
    int width = 0, height = 0;
    // Without a usable configured size, 64 is the target that the candidates are measured against.
    int size = wPreferences.icon_size > 0 ? wPreferences.icon_size : 64;
    if (wNetPickIcon(items, count, size, &offset, &width, &height)) {
        if (RImage *image = RCreateImage((unsigned)width, (unsigned)height, 1)) {
            size_t pixels = (size_t)width * (size_t)height;
            for (size_t i = 0; i < pixels; i++) {
                // One item is one pixel with alpha in the top byte, then red, green and blue; the
                // casts keep the low 8 bits. 0x80ff4000 gives red 255, green 64, blue 0 and alpha
                // 128. The offset already points past the width and height of the chosen image.
                unsigned long argb = items[offset + i];
                image->data[0][i] = (unsigned char)(argb >> 16);
                image->data[1][i] = (unsigned char)(argb >> 8);
                image->data[2][i] = (unsigned char)argb;
                image->data[3][i] = (unsigned char)(argb >> 24);
            }
            nw->icon = image;
        }
    }
    XFree(data);
    wIconClientImageChanged(wwin);
}

/* ---- writing ---- */

unsigned publishedStates(ClientWindow *wwin)
{
    // Two sources are merged. Some states live only in nw->state; sticky, maximized, shaded,
    // hidden and focused are read from the window's own flags, so a change made by the user from
    // the frame or a menu is published just like one a client asked for. The mask keeps those out
    // of nw->state's share.
    NetWindow *nw = wwin->net;
    unsigned states =
        nw->state & (WNET_STATE_MODAL | WNET_STATE_SKIP_TASKBAR | WNET_STATE_SKIP_PAGER |
                     WNET_STATE_FULLSCREEN | WNET_STATE_ABOVE | WNET_STATE_BELOW |
                     WNET_STATE_DEMANDS_ATTENTION);
    if (WATTR(wwin, WATTR_OMNIPRESENT))
        states |= WNET_STATE_STICKY;
    if (wwin->flags & WFLAG_MAXIMIZED_VERT)
        states |= WNET_STATE_MAXIMIZED_VERT;
    if (wwin->flags & WFLAG_MAXIMIZED_HORIZ)
        states |= WNET_STATE_MAXIMIZED_HORZ;
    if (wwin->flags & WFLAG_SHADED)
        states |= WNET_STATE_SHADED;
    // Clients get one state for both ways of being put away, into a miniwindow or with a hidden
    // application.
    if (wwin->flags & (WFLAG_MINIATURIZED | WFLAG_HIDDEN))
        states |= WNET_STATE_HIDDEN;
    if (wwin->flags & WFLAG_FOCUSED)
        states |= WNET_STATE_FOCUSED;
    return states;
}

void writeStates(ClientWindow *wwin)
{
    const NetAtoms &n = wNetAtoms;
    const struct {
        unsigned bit;
        Atom atom;
    } table[] = {
        {WNET_STATE_MODAL, n.net_wm_state_modal},
        {WNET_STATE_STICKY, n.net_wm_state_sticky},
        {WNET_STATE_MAXIMIZED_VERT, n.net_wm_state_maximized_vert},
        {WNET_STATE_MAXIMIZED_HORZ, n.net_wm_state_maximized_horz},
        {WNET_STATE_SHADED, n.net_wm_state_shaded},
        {WNET_STATE_SKIP_TASKBAR, n.net_wm_state_skip_taskbar},
        {WNET_STATE_SKIP_PAGER, n.net_wm_state_skip_pager},
        {WNET_STATE_HIDDEN, n.net_wm_state_hidden},
        {WNET_STATE_FULLSCREEN, n.net_wm_state_fullscreen},
        {WNET_STATE_ABOVE, n.net_wm_state_above},
        {WNET_STATE_BELOW, n.net_wm_state_below},
        {WNET_STATE_DEMANDS_ATTENTION, n.net_wm_state_demands_attention},
        {WNET_STATE_FOCUSED, n.net_wm_state_focused},
    };
    unsigned states = publishedStates(wwin);
    // The 13 rows of the table fit even if all bits were set; a table grown beyond 16 rows needs a
    // larger array.
    Atom atoms[16];
    int count = 0;
    for (const auto &row : table)
        if (states & row.bit)
            atoms[count++] = row.atom;
    // The whole property is replaced, also with zero atoms, so a state that ended does not linger.
    setAtoms(wwin->client_win, n.net_wm_state, atoms, count);
}

void writeDesktop(ClientWindow *wwin)
{
    // All ones stands for every desktop. wNetRequestedWorkspace reads the same value back as -2
    // when a window that still carries the property is managed.
    long desktop = WATTR(wwin, WATTR_OMNIPRESENT) ? 0xFFFFFFFFL : (long)wWindowWorkspace(wwin);
    setCardinals(wwin->client_win, wNetAtoms.net_wm_desktop, &desktop, 1);
}

void writeAllowedActions(ClientWindow *wwin)
{
    const NetAtoms &n = wNetAtoms;
    // At most 12 atoms are added below, which leaves room in the array.
    Atom atoms[16];
    int count = 0;
    bool resizable = !WATTR(wwin, WATTR_NO_RESIZABLE);
    atoms[count++] = n.net_wm_action_move;
    // Maximizing goes with resizing because setMaximized refuses a window that may not be resized.
    if (resizable) {
        atoms[count++] = n.net_wm_action_resize;
        atoms[count++] = n.net_wm_action_maximize_horz;
        atoms[count++] = n.net_wm_action_maximize_vert;
    }
    if (!WATTR(wwin, WATTR_NO_MINIATURIZABLE))
        atoms[count++] = n.net_wm_action_minimize;
    if (!WATTR(wwin, WATTR_NO_SHADEABLE))
        atoms[count++] = n.net_wm_action_shade;
    atoms[count++] = n.net_wm_action_stick;
    atoms[count++] = n.net_wm_action_fullscreen;
    atoms[count++] = n.net_wm_action_change_desktop;
    if (!WATTR(wwin, WATTR_NO_CLOSABLE))
        atoms[count++] = n.net_wm_action_close;
    atoms[count++] = n.net_wm_action_above;
    atoms[count++] = n.net_wm_action_below;
    setAtoms(wwin->client_win, n.net_wm_allowed_actions, atoms, count);
}

void writeFrameExtents(ClientWindow *wwin)
{
    long extents[4];
    wNetFrameExtents(wwin, extents);
    setCardinals(wwin->client_win, wNetAtoms.net_frame_extents, extents, 4);
}

void writeActiveWindow(ManagedScreen *scr)
{
    Window active = None;
    ClientWindow *head = scr->focused_window;
    // The first window of the list need not hold the focus, so its flag decides. A window without
    // a hint record is reported as no active window.
    if (head && (head->flags & WFLAG_FOCUSED) && head->net)
        active = head->client_win;
    // Skipping an unchanged value spares the clients that watch the root a PropertyNotify on each
    // window change.
    if (active == net.active)
        return;
    net.active = active;
    setWindows(scr->root_win, wNetAtoms.net_active_window, &active, 1);
}

void writeWorkarea(ManagedScreen *scr)
{
    // wNetUsableArea narrows the rectangle it is given, so it has to start as the whole screen.
    int x = 0, y = 0, width = scr->scr_width, height = scr->scr_height;
    wNetUsableArea(scr, &x, &y, &width, &height);
    long area[4] = {x, y, width, height};
    int count = scr->workspace_count > 0 ? scr->workspace_count : 1;
    // The property holds x, y, width and height for each desktop, here the same four repeated.
    // With three workspaces on a 1920 by 1080 screen, a top strut of 30 and no dock column, that
    // is 0, 30, 1920, 1050 three times over, twelve numbers.
    std::vector<long> all((size_t)count * 4);
    for (int i = 0; i < count; i++)
        memcpy(&all[(size_t)i * 4], area, sizeof area);
    memcpy(net.workarea, area, sizeof area);
    setCardinals(scr->root_win, wNetAtoms.net_workarea, all.data(), count * 4);
}

/* ---- levels and frames ---- */

bool unframedType(int type)
{
    // Decides NetWindow.unframed: windows of these types lose the border and go exactly where they
    // asked to be, or to the middle of the monitor for a splash, in wNetWindowManaged.
    switch (type) {
    case WNET_TYPE_DESKTOP:
    case WNET_TYPE_DOCK:
    case WNET_TYPE_SPLASH:
    case WNET_TYPE_NOTIFICATION:
    case WNET_TYPE_DROPDOWN_MENU:
    case WNET_TYPE_POPUP_MENU:
    case WNET_TYPE_TOOLTIP:
    case WNET_TYPE_COMBO:
    case WNET_TYPE_DND:
        return true;
    default:
        return false;
    }
}

void setFrameBorder(ClientWindow *wwin, bool on)
{
    if (!wwin->frame)
        return;
    // wNetFrameBorder and wNetFrameExtents report the same 1 or 0 from the window's type and
    // state; a different width here would make the published extents wrong.
    XSetWindowBorderWidth(dpy, wwin->frame->core->window, on ? 1 : 0);
}

/* The stacking level follows the window's type and states. */
void applyLevel(ClientWindow *wwin)
{
    if (!isManagedClient(wwin))
        return;
    // The level is worked out from base_level and not from the present one. A window raised for
    // being above or fullscreen thus finds its way back when the state ends.
    int level = wNetWindowLevel(wwin, wwin->net->base_level);
    if (level != wwin->frame->window_level)
        wChangeStackingLevel(wwin->frame->core, level);
    // Windows meant to lie low share their level with ordinary ones, so they are also put at the
    // bottom of it each time.
    if (wwin->net->state & WNET_STATE_BELOW || wwin->net->type == WNET_TYPE_DESKTOP)
        wLowerFrame(wwin->frame->core);
}

void setOmnipresent(ClientWindow *wwin, bool on)
{
    ManagedScreen *scr = wwin->screen;
    if (on == WATTR(wwin, WATTR_OMNIPRESENT))
        return;
    if (on) {
        // The flag is set before the window list is told, since writeDesktop reads it for the
        // published desktop.
        wwin->window_flags |= WATTR_OMNIPRESENT;
        /* Shown on every workspace from now: map it if it was away. */
        if (wwin->frame->workspace != scr->current_workspace &&
            !(wwin->flags & (WFLAG_MAPPED | WFLAG_MINIATURIZED | WFLAG_HIDDEN | WFLAG_SHADED))) {
            XMapWindow(dpy, wwin->frame->core->window);
            wwin->flags |= WFLAG_MAPPED;
        }
    } else {
        wwin->window_flags &= ~WATTR_OMNIPRESENT;
        // A window that stops being everywhere stays where the user is looking, on the current
        // workspace, not on the one it once came from.
        wwin->frame->workspace = (int16_t)scr->current_workspace;
    }
    wWindowListUpdate(scr, wwin, WLIST_WORKSPACE_CHANGED);
}

// The directions are the whole wanted result, not a change to it. A maximized window is first
// taken back to its normal size and then maximized afresh: going from vertical to both runs
// wUnmaximizeWindow and then wMaximizeWindow with both bits. An equal state does nothing, which
// avoids that detour.
void setMaximized(ClientWindow *wwin, unsigned directions)
{
    unsigned now = 0;
    if (wwin->flags & WFLAG_MAXIMIZED_HORIZ)
        now |= MAX_HORIZONTAL;
    if (wwin->flags & WFLAG_MAXIMIZED_VERT)
        now |= MAX_VERTICAL;
    if (now == directions || WATTR(wwin, WATTR_NO_RESIZABLE))
        return;
    if (now)
        wUnmaximizeWindow(wwin);
    if (directions)
        wMaximizeWindow(wwin, (int)directions);
}

/* The managed window of a message or property: its client window. */
ClientWindow *clientFor(ManagedScreen *scr, Window window)
{
    ClientWindow *wwin = wWindowForClient(scr, window);
    // Turns windows that are unknown or already being torn down into null, so the message handlers
    // need a single test.
    return isManagedClient(wwin) ? wwin : nullptr;
}

/* Brings a window forward the way a pager means it: onto the screen
 * (its workspace shown, out of its miniwindow or hiding), raised and
 * focused. */
void activate(ClientWindow *wwin)
{
    ManagedScreen *scr = wwin->screen;
    // Leaving the shown desktop goes through the same message a pager would send; its zeroed
    // data.l[0] means off. The handler ends in setShowingDesktop, which maps the hidden windows
    // again and updates the root property before this window is raised over them.
    if (net.showing_desktop) {
        XClientMessageEvent off = {};
        off.type = ClientMessage;
        off.message_type = wNetAtoms.net_showing_desktop;
        off.format = 32;
        off.window = scr->root_win;
        wNetHandleClientMessage(scr, &off);
    }
    // The workspace is switched before the window is brought out and focused, so that it comes up
    // on the workspace being shown.
    if (!WATTR(wwin, WATTR_OMNIPRESENT) && wWindowWorkspace(wwin) != scr->current_workspace)
        wChangeWorkspace(scr, wWindowWorkspace(wwin));
    if (wwin->flags & WFLAG_MINIATURIZED)
        wDeiconifyWindow(wwin);
    if (wwin->flags & WFLAG_HIDDEN) {
        if (Application *app = wAppLookup(wwin->main_window))
            wUnhideApplication(app, false, false);
    }
    if (wwin->flags & WFLAG_SHADED)
        wUnshadeWindow(wwin);
    wRaiseFrame(wwin->frame->core);
    // Dropped before the list update below, so the states published after it no longer ask for
    // attention.
    wwin->net->state &= ~WNET_STATE_DEMANDS_ATTENTION;
    wSetFocusTo(scr, wwin);
    wWindowListUpdate(scr, wwin, WLIST_STATE_CHANGED);
}

/* A request from an application (not a pager or the user) whose user
 * time is older than the focused window's last one would steal the
 * focus: the window asks for attention instead. */
bool stealsFocus(ClientWindow *wwin, Time request_time)
{
    ManagedScreen *scr = wwin->screen;
    ClientWindow *focused = scr->focused_window;
    // With no other focused window there is nothing to take the focus from, and the request is let
    // through.
    if (!focused || focused == wwin || !(focused->flags & WFLAG_FOCUSED) || !focused->net)
        return false;
    Time focusedTime = 0;
    if (!readUserTime(focused, &focusedTime))
        return false;
    Time time = request_time;
    // A request without a time falls back on the window's own user time; with neither, it is let
    // through. A user time of 0 that the client did set counts as a wish not to take the focus.
    if (time == 0 && !readUserTime(wwin, &time))
        return false;
    // With the focused window last used at 5000, a request stamped 4000 is refused and one stamped
    // 6000 goes through.
    return time == 0 || timeBefore(time, focusedTime);
}

void closeWindow(ClientWindow *wwin, Time time)
{
    if (WATTR(wwin, WATTR_NO_CLOSABLE))
        return;
    // A message without a time uses LastTimestamp. The client is killed only when wWindowClose
    // returns false.
    if (!wWindowClose(wwin, time ? time : LastTimestamp))
        wClientKill(wwin);
}

/* The client asks to be moved or resized as by a configure request, with a
 * gravity of its own choice. */
void moveResizeWindow(ClientWindow *wwin, XClientMessageEvent *msg)
{
    // The low byte is the gravity and bits 8 to 11 say which of x, y, width and height in
    // data.l[1] to data.l[4] count. Flags of 0x301 mean gravity 1 with a new x and y and the size
    // left alone.
    long flags = msg->data.l[0];
    int gravity = (int)(flags & 0xff);
    XConfigureRequestEvent req = {};
    req.type = ConfigureRequest;
    req.display = dpy;
    req.window = wwin->client_win;
    req.parent = wwin->screen->root_win;
    // A value outside its range is skipped as if its bit were off, while the others still apply.
    // The position limits are those of the 16-bit coordinates of the X protocol.
    auto inRange = [](long v, long low, long high) { return v >= low && v <= high; };
    if ((flags & (1L << 8)) && inRange(msg->data.l[1], -32768, 32767)) {
        req.value_mask |= CWX;
        req.x = (int)msg->data.l[1];
    }
    if ((flags & (1L << 9)) && inRange(msg->data.l[2], -32768, 32767)) {
        req.value_mask |= CWY;
        req.y = (int)msg->data.l[2];
    }
    if ((flags & (1L << 10)) && inRange(msg->data.l[3], 1, WCLIENT_MAX_SIZE)) {
        req.value_mask |= CWWidth;
        req.width = (int)msg->data.l[3];
    }
    if ((flags & (1L << 11)) && inRange(msg->data.l[4], 1, WCLIENT_MAX_SIZE)) {
        req.value_mask |= CWHeight;
        req.height = (int)msg->data.l[4];
    }
    if (!req.value_mask)
        return;
    // The size limits are applied to width and height together, so a dimension the message leaves
    // out is filled from the current size. Both are then requested, as the constraint may have
    // changed either.
    if (req.value_mask & (CWWidth | CWHeight)) {
        int width = (req.value_mask & CWWidth) ? req.width : wwin->client.width;
        int height = (req.value_mask & CWHeight) ? req.height : wwin->client.height;
        wWindowConstrainSize(wwin, &width, &height);
        req.width = width, req.height = height;
        req.value_mask |= CWWidth | CWHeight;
    }
    // The gravity of the message holds for this one request: it replaces the one in the size hints
    // during the call, and the client's own is put back right after. A gravity of 0 keeps the
    // client's.
    int saved = wwin->normal_hints->win_gravity;
    if (gravity >= NorthWestGravity && gravity <= StaticGravity)
        wwin->normal_hints->win_gravity = gravity;
    wClientConfigureRequest(wwin, &req);
    wwin->normal_hints->win_gravity = saved;
    // Sent in any case, so the client gets an answer even when its request changed nothing.
    wClientSendConfigureNotify(wwin);
}

void restackWindow(ClientWindow *wwin, XClientMessageEvent *msg)
{
    int detail = (int)msg->data.l[2];
    // X numbers the stacking modes from Above, 0, to Opposite, 4; another value would mean nothing
    // to the configure path.
    if (detail < Above || detail > Opposite)
        return;
    XConfigureRequestEvent req = {};
    req.type = ConfigureRequest;
    req.display = dpy;
    req.window = wwin->client_win;
    req.value_mask = CWStackMode;
    req.detail = detail;
    Window sibling = (Window)msg->data.l[1];
    // A sibling counts only if it is a managed client. Otherwise the mask stays without CWSibling
    // and the window is restacked against all the others.
    if (sibling != None && clientFor(wwin->screen, sibling)) {
        req.above = sibling;
        req.value_mask |= CWSibling;
    }
    wClientConfigureRequest(wwin, &req);
}

/* A move or resize that the client starts (its own decorations were
 * pressed): the interactive loops run as from a press on the frame. A
 * button that is no longer down by the time the message comes ends it at
 * once, as the release would have. */
void clientMoveResize(ClientWindow *wwin, XClientMessageEvent *msg)
{
    long direction = msg->data.l[2];
    /* A cancel outside a loop has nothing to end; the loops look for one
     * themselves. */
    if (direction == MR_CANCEL)
        return;
    // A shaded window shows no client area to drag by, and a fullscreen one is to keep covering
    // its monitor, so neither starts a loop.
    if (direction < 0 || direction > MR_MOVE_KEYBOARD || (wwin->flags & WFLAG_SHADED) ||
        (wwin->net->state & WNET_STATE_FULLSCREEN))
        return;
    bool keyboard = direction == MR_SIZE_KEYBOARD || direction == MR_MOVE_KEYBOARD;
    bool move = direction == MR_MOVE || direction == MR_MOVE_KEYBOARD;
    if (!move && WATTR(wwin, WATTR_NO_RESIZABLE))
        return;
    ManagedScreen *scr = wwin->screen;
    Window root, child;
    int rx, ry, wx, wy;
    unsigned mask = 0;
    // The message is older than the pointer's present state, so position and buttons are asked
    // anew. The call returns false when the pointer is on another screen.
    if (!XQueryPointer(dpy, scr->root_win, &root, &child, &rx, &ry, &wx, &wy, &mask))
        return;
    unsigned button = (unsigned)msg->data.l[3];
    // The keyboard loops need no button held, so they leave before the button checks below.
    if (keyboard) {
        wKeyboardMoveResizeWindow(wwin, move);
        return;
    }
    if (button < Button1 || button > Button5) {
        /* Any button held does. */
        for (unsigned b = Button1; b <= Button5; b++)
            if (mask & (Button1Mask << (b - Button1))) {
                button = b;
                break;
            }
    }
    // The button masks are consecutive bits from Button1Mask on, so button 3 is tested with
    // Button1Mask shifted by 2, which is Button3Mask. Without a held button no release would ever
    // come to end the loop.
    if (button < Button1 || button > Button5 || !(mask & (Button1Mask << (button - Button1))))
        return;

    // Edges are bits, a corner being two of them. For a move the value stays 0 and is not used.
    int edges = 0;
    switch (direction) {
    case MR_SIZE_TOPLEFT:
        edges = RESIZE_TOP | RESIZE_LEFT;
        break;
    case MR_SIZE_TOP:
        edges = RESIZE_TOP;
        break;
    case MR_SIZE_TOPRIGHT:
        edges = RESIZE_TOP | RESIZE_RIGHT;
        break;
    case MR_SIZE_RIGHT:
        edges = RESIZE_RIGHT;
        break;
    case MR_SIZE_BOTTOMRIGHT:
        edges = RESIZE_BOTTOM | RESIZE_RIGHT;
        break;
    case MR_SIZE_BOTTOM:
        edges = RESIZE_BOTTOM;
        break;
    case MR_SIZE_BOTTOMLEFT:
        edges = RESIZE_BOTTOM | RESIZE_LEFT;
        break;
    case MR_SIZE_LEFT:
        edges = RESIZE_LEFT;
        break;
    default:
        break;
    }
    // The client's own press gave it a pointer grab, which it has to release before it sends the
    // message. If it still holds the pointer the grab fails and no loop is started.
    if (XGrabPointer(dpy, scr->root_win, False,
                     ButtonPressMask | ButtonReleaseMask | ButtonMotionMask | PointerMotionMask,
                     GrabModeAsync, GrabModeAsync, None, wCursor[move ? WCUR_MOVE : WCUR_RESIZE],
                     CurrentTime) != GrabSuccess)
        return;
    // The mouse loops take a ButtonPress as their start, so one is made up from the pointer query,
    // with the position relative to the client as in a real press.
    XEvent press = {};
    press.xbutton.type = ButtonPress;
    press.xbutton.display = dpy;
    press.xbutton.window = wwin->client_win;
    press.xbutton.root = scr->root_win;
    press.xbutton.x_root = rx;
    press.xbutton.y_root = ry;
    press.xbutton.x = rx - wwin->client.x;
    press.xbutton.y = ry - wwin->client.y;
    press.xbutton.button = button;
    // X reports the button state as it was just before the event, so the pressed button itself is
    // left out and only others still held remain.
    press.xbutton.state = mask & ~(Button1Mask << (button - Button1));
    press.xbutton.time = LastTimestamp;
    if (move)
        wMouseMoveWindow(wwin, &press);
    else
        wMouseResizeWindowEdges(wwin, &press, edges);
    XUngrabPointer(dpy, CurrentTime);
}

void setShowingDesktop(ManagedScreen *scr, bool on)
{
    // A repeated request is dropped; running the hiding part twice would clear the list of windows
    // to bring back.
    if (on == net.showing_desktop)
        return;
    net.showing_desktop = on;
    if (on) {
        net.hidden_for_desktop.clear();
        for (ClientWindow *wwin = scr->focused_window; wwin; wwin = wwin->next) {
            // Windows that are already out of sight are passed over, so they are not remembered
            // and do not pop up when the desktop is left. Desktop and dock windows stay visible.
            if (!isManagedClient(wwin) || !(wwin->flags & (WFLAG_MAPPED | WFLAG_SHADED)) ||
                wwin->net->type == WNET_TYPE_DESKTOP || wwin->net->type == WNET_TYPE_DOCK)
                continue;
            XUnmapWindow(dpy, wwin->frame->core->window);
            wwin->flags &= ~WFLAG_MAPPED;
            net.hidden_for_desktop.push_back(wwin->client_win);
        }
        // The windows that could hold the focus are unmapped now, so it is given to none.
        wSetFocusTo(scr, nullptr);
    } else {
        for (Window w : net.hidden_for_desktop) {
            ClientWindow *wwin = clientFor(scr, w);
            // A window that was put in a miniwindow, hidden or moved to another workspace in the
            // meantime is left unmapped.
            if (!wwin || wwin->flags & (WFLAG_MINIATURIZED | WFLAG_HIDDEN) ||
                (!WATTR(wwin, WATTR_OMNIPRESENT) &&
                 wWindowWorkspace(wwin) != scr->current_workspace))
                continue;
            XMapWindow(dpy, wwin->frame->core->window);
            // A shaded window is visible by its frame but does not carry the mapped flag, which is
            // why the hiding part tests for either flag.
            if (!(wwin->flags & WFLAG_SHADED))
                wwin->flags |= WFLAG_MAPPED;
        }
        net.hidden_for_desktop.clear();
    }
    long value = on ? 1 : 0;
    setCardinals(scr->root_win, wNetAtoms.net_showing_desktop, &value, 1);
}

void changeDesktopCount(ManagedScreen *scr, long count)
{
    // The bounds also keep a hostile or mistaken count from driving the loops below.
    if (count < 1 || count > MAX_WORKSPACES)
        return;
    while (scr->workspace_count < count)
        if (wCreateWorkspace(scr) < 0)
            break;
    /* A workspace that holds a window stays. */
    while (scr->workspace_count > count) {
        // The only sign of a refused removal is an unchanged count. Without the comparison the
        // loop would try the same last workspace for ever. Going from 5 to 2 with a window on the
        // fourth stops at 4.
        int before = scr->workspace_count;
        wDestroyWorkspace(scr, before - 1);
        if (scr->workspace_count == before)
            break;
    }
    // Written even if the count was not reached, so a pager sees the number that really resulted.
    wNetUpdateDesktops(scr);
}

void requestFrameExtents(ManagedScreen *scr, Window window)
{
    // A client asks this before it maps its window, so the window is mostly not managed yet and
    // the answer is an estimate for a full frame.
    if (window == None || window == scr->root_win)
        return;
    long extents[4] = {1, 1, 1, 1};
    if (ClientWindow *wwin = clientFor(scr, window)) {
        wNetFrameExtents(wwin, extents);
    } else {
        int font = scr->title_font ? scr->title_font->height : 0;
        // Left and right are a border of 1 each; top and bottom add the title bar and the resize
        // bar. A title height of 20 and a bar of 8 would give 1, 1, 21, 9.
        extents[2] = 1 + wFrameTitleHeight(font);
        extents[3] = 1 + RESIZEBAR_HEIGHT;
    }
    setCardinals(window, wNetAtoms.net_frame_extents, extents, 4);
}

/* _NET_CLIENT_LIST_STACKING: the managed clients, bottom to top. */
void writeStackingList(ManagedScreen *scr)
{
    std::vector<Window> order;
    for (int s = 0; s < WM_LEVEL_COUNT; s++) {
        // The level's entry may be anywhere in its chain: the walk follows the under links down to
        // the lowest window and then climbs by the above links. Levels are taken in slot order, so
        // a window in a higher slot comes later in the list.
        CoreWindow *bottom = scr->stacking_list[s];
        while (bottom && bottom->stacking->under)
            bottom = bottom->stacking->under;
        for (CoreWindow *w = bottom; w; w = w->stacking->above) {
            if (w->descriptor.parent_type != WCLASS_WINDOW || !w->descriptor.parent)
                continue;
            ClientWindow *wwin = static_cast<ClientWindow *>(w->descriptor.parent);
            // Only the frame's own core window counts, so a client is listed once.
            if (isManagedClient(wwin) && wwin->frame->core == w)
                order.push_back(wwin->client_win);
        }
    }
    setWindows(scr->root_win, wNetAtoms.net_client_list_stacking, order.data(), (int)order.size());
}

} // namespace

/* ---- start and end ---- */

void wNetInternAtoms(void)
{
    const char *names[kNetAtomCount];
    for (int i = 0; i < kNetAtomCount; i++)
        names[i] = kNetAtomNames[i].name;
    // One request interns the whole table, creating atoms that do not exist yet. It has to come
    // before wNetScreenInit, which already writes properties under these names.
    XInternAtoms(dpy, const_cast<char **>(names), kNetAtomCount, False,
                 reinterpret_cast<Atom *>(&wNetAtoms));
}

int wNetSupportedCount(void)
{
    int count = 0;
    for (const NetAtomName &n : kNetAtomNames)
        count += n.advertised ? 1 : 0;
    return count;
}

// The index counts advertised rows only, as the decrement runs just for those: 0 gives
// _NET_SUPPORTED, because UTF8_STRING before it is not advertised. Any index outside 0 to
// wNetSupportedCount() - 1 gives null.
const char *wNetSupportedName(int index)
{
    for (const NetAtomName &n : kNetAtomNames)
        if (n.advertised && index-- == 0)
            return n.name;
    return nullptr;
}

void wNetScreenInit(ManagedScreen *scr)
{
    if (!scr || !dpy)
        return;
    // Starts from a fresh record, so no window, flag or handle of an earlier run is carried over.
    net = NetScreen();
    net.scr = scr;

    XSetWindowAttributes attr;
    attr.override_redirect = True;
    // An InputOnly window of one pixel outside the screen is never seen; it only has to exist
    // while the manager runs. Both the root and the window itself name it, so a client can follow
    // the root's property and find the window confirming it, which a leftover root property could
    // not do.
    net.check = XCreateWindow(dpy, scr->root_win, -100, -100, 1, 1, 0, CopyFromParent, InputOnly,
                              CopyFromParent, CWOverrideRedirect, &attr);
    setWindows(net.check, wNetAtoms.net_supporting_wm_check, &net.check, 1);
    setUtf8(net.check, wNetAtoms.net_wm_name, "Corvane", 7);
    setWindows(scr->root_win, wNetAtoms.net_supporting_wm_check, &net.check, 1);

    // wNetSupportedName and this list go by the same flag of the table, so what is reported and
    // what is advertised agree.
    std::vector<Atom> supported;
    for (int i = 0; i < kNetAtomCount; i++)
        if (kNetAtomNames[i].advertised)
            supported.push_back(atomArray()[i]);
    setAtoms(scr->root_win, wNetAtoms.net_supported, supported.data(), (int)supported.size());

    long geometry[2] = {scr->scr_width, scr->scr_height};
    setCardinals(scr->root_win, wNetAtoms.net_desktop_geometry, geometry, 2);
    long off = 0;
    setCardinals(scr->root_win, wNetAtoms.net_showing_desktop, &off, 1);
    wNetUpdateDesktops(scr);
    // Only marks the lists; they are written by the idle callback, or by wNetTakeOverDone while
    // the screen is starting up.
    wNetUpdateClientLists(scr);
    writeActiveWindow(scr);
}

void wNetScreenFinish(ManagedScreen *scr)
{
    if (!scr || !dpy || net.check == None)
        return;
    // What describes a running manager is removed. The number of desktops, their names and the
    // current one are left on the root.
    const Atom gone[] = {
        wNetAtoms.net_supported,       wNetAtoms.net_supporting_wm_check,
        wNetAtoms.net_client_list,     wNetAtoms.net_client_list_stacking,
        wNetAtoms.net_active_window,   wNetAtoms.net_workarea,
        wNetAtoms.net_showing_desktop,
    };
    for (Atom a : gone)
        XDeleteProperty(dpy, scr->root_win, a);
    // A callback still registered would otherwise run after the record has been emptied.
    if (net.flush_idle)
        KVDeleteIdleHandler(net.flush_idle);
    net.flush_idle = nullptr;
    net.clients_dirty = net.stacking_dirty = false;
    XDestroyWindow(dpy, net.check);
    // With the check window and the screen gone, ready() is false, and later calls for this screen
    // return at once.
    net.check = None;
    net.scr = nullptr;
}

/* ---- root properties ---- */

void wNetUpdateDesktops(ManagedScreen *scr)
{
    if (!ready() || scr != net.scr)
        return;
    // At least one desktop is reported even before a workspace exists, which also keeps the arrays
    // below from being empty.
    int count = scr->workspace_count > 0 ? scr->workspace_count : 1;
    long value = count;
    setCardinals(scr->root_win, wNetAtoms.net_number_of_desktops, &value, 1);
    value = scr->current_workspace;
    setCardinals(scr->root_win, wNetAtoms.net_current_desktop, &value, 1);
    // Two coordinates per desktop, all zero: a desktop is as large as the screen and does not
    // scroll.
    std::vector<long> viewport((size_t)count * 2, 0);
    setCardinals(scr->root_win, wNetAtoms.net_desktop_viewport, viewport.data(), count * 2);

    /* The names, each ended by a zero byte, in UTF-8. */
    std::string names;
    for (int i = 0; i < scr->workspace_count; i++) {
        const char *name =
            scr->workspaces[i] && scr->workspaces[i]->name ? scr->workspaces[i]->name : "";
        int length = 0;
        if (char *utf8 = localeToUtf8(name, &length)) {
            names.append(utf8, (size_t)length);
            XFree(utf8);
        }
        // The zero byte is added even for a workspace without a name or with one that could not be
        // converted, so the names after it keep their place. Main and Web become 9 bytes, each
        // name followed by its zero.
        names.push_back('\0');
    }
    setUtf8(scr->root_win, wNetAtoms.net_desktop_names, names.data(), (int)names.size());
    // The work area is repeated per desktop, so a new count calls for a new property.
    writeWorkarea(scr);
    /* Showing the desktop ends with a change of workspace: the windows
     * left are on the workspace left behind. */
    if (net.showing_desktop) {
        net.showing_desktop = false;
        // The list is dropped without mapping anything, unlike the way out through
        // setShowingDesktop.
        net.hidden_for_desktop.clear();
        long off = 0;
        setCardinals(scr->root_win, wNetAtoms.net_showing_desktop, &off, 1);
    }
}

// For a change in the set of managed windows. Nothing is written here; both lists are marked and
// go out together later.
void wNetUpdateClientLists(ManagedScreen *scr)
{
    markLists(scr, true);
}

// For a mere restack: the client list, which is in the order managed, stays as it is.
void wNetStackingChanged(ManagedScreen *scr)
{
    markLists(scr, false);
}

void wNetTakeOverDone(ManagedScreen *scr)
{
    // SCREEN_STARTING_UP has to be cleared before this call, as the flush still holds back while
    // it is set.
    if (scr == net.scr)
        wNetFlushClientLists();
}

void wNetFlushClientLists(void)
{
    ManagedScreen *scr = net.scr;
    // An early return leaves the dirty flags set, so a change made during start-up is written by
    // the next flush that gets through.
    if (!ready() || (scr->flags & SCREEN_STARTING_UP))
        return;
    if (net.clients_dirty)
        setWindows(scr->root_win, wNetAtoms.net_client_list, net.clients.data(),
                   (int)net.clients.size());
    if (net.stacking_dirty)
        writeStackingList(scr);
    // A callback still pending finds both flags clear and writes nothing.
    net.clients_dirty = net.stacking_dirty = false;
}

void wNetUpdateWorkarea(ManagedScreen *scr)
{
    if (!ready() || scr != net.scr)
        return;
    writeWorkarea(scr);
}

void wNetUsableArea(ManagedScreen *scr, int *px, int *py, int *pwidth, int *pheight)
{
    if (!scr)
        return;
    // Struts come first; the dock column is then taken from what they leave.
    wNetStrutArea(scr, px, py, pwidth, pheight);
    /* With NoWindowUnderDock the dock's column is kept free too (the dock
     * record tells its side once the dock is built). */
    int x0 = *px, x1 = *px + *pwidth;
    int dock = wPlacementDockSide(scr);
    // The column is measured from the screen's edge and does not add to a strut there. With icons
    // of 64 it is 66 wide: a left dock moves x0 from 0 to 66 but leaves it at 100 behind a strut
    // of 100, and a right dock on a 1920 wide screen moves x1 to 1854.
    int column = wPreferences.icon_size + 2;
    if (dock == WPLACE_DOCK_LEFT)
        x0 = std::max(x0, column);
    else if (dock == WPLACE_DOCK_RIGHT)
        x1 = std::min(x1, scr->scr_width - column);
    // If under 32 pixels of width would be left, the dock is disregarded and the area the struts
    // gave stands.
    if (x1 - x0 < 32)
        return;
    *px = x0, *pwidth = x1 - x0;
}

void wNetStrutArea(ManagedScreen *scr, int *px, int *py, int *pwidth, int *pheight)
{
    if (!scr)
        return;
    // The work is done on edges rather than sizes, since each strut moves one edge and leaves the
    // opposite one in place.
    int x0 = *px, y0 = *py, x1 = *px + *pwidth, y1 = *py + *pheight;
    int sw = scr->scr_width, sh = scr->scr_height;
    for (ClientWindow *wwin = scr->focused_window; wwin; wwin = wwin->next) {
        // Windows being destroyed are still in the list for a while and must not reserve space any
        // more.
        if (!wwin->net || !wwin->net->has_strut || (wwin->flags3 & WFLAG3_DESTROYED))
            continue;
        const NetStrut &s = wwin->net->strut;
        /* A strut counts where its strip meets the area along its edge. */
        auto spans = [](long start, long end, int low, int high) {
            // A strut's end is its last pixel, the area's upper bound is one past its last. A
            // strip from 0 to 1079 meets an area from 0 to 1080, while one that starts at 1080
            // does not.
            return start < high && end >= low;
        };
        // The deepest strut on an edge wins and they do not add up: two top panels of 30 and 50
        // keep 50 pixels free. Widths count from the edge of the whole screen, so a right strut of
        // 40 on a 1920 wide screen puts x1 at 1880.
        if (s.left > 0 && spans(s.left_start_y, s.left_end_y, y0, y1))
            x0 = std::max(x0, (int)s.left);
        if (s.right > 0 && spans(s.right_start_y, s.right_end_y, y0, y1))
            x1 = std::min(x1, sw - (int)s.right);
        if (s.top > 0 && spans(s.top_start_x, s.top_end_x, x0, x1))
            y0 = std::max(y0, (int)s.top);
        if (s.bottom > 0 && spans(s.bottom_start_x, s.bottom_end_x, x0, x1))
            y1 = std::min(y1, sh - (int)s.bottom);
    }
    /* Struts never take the whole area away. */
    if (x1 - x0 < 32 || y1 - y0 < 32)
        return;
    *px = x0, *py = y0, *pwidth = x1 - x0, *pheight = y1 - y0;
}

/* ---- windows ---- */

void wNetReadWindowHints(ClientWindow *wwin, int *level, int request_x, int request_y)
{
    // Internal windows never get a hint record, which is why so much of the module tests wwin->net
    // for null.
    if (!wwin || (wwin->flags3 & WFLAG3_INTERNAL_WINDOW) || !dpy)
        return;
    if (!wwin->net)
        wwin->net = wnew<NetWindow>();
    NetWindow *nw = wwin->net;
    nw->type = readWindowType(wwin);
    // The place the client asked for is kept because an unframed window is put exactly there in
    // wNetWindowManaged, whatever placement did in between.
    nw->request_x = request_x;
    nw->request_y = request_y;
    nw->wanted = readStates(wwin->client_win);
    // The level from the window's attributes is the floor: the types below may raise it, and
    // states are applied on top of it without changing it.
    nw->base_level = *level;
    // Has to be read before the type and the states set the same flag. wNetChangeState uses it to
    // tell a skip that belongs to the window's attributes from one the client may take back.
    nw->attr_skip_list = WATTR(wwin, WATTR_SKIP_WINDOW_LIST);
    readStrut(wwin);
    readIcon(wwin);

    // A reference, so the flags added below go straight into the window, where the frame is later
    // built from them.
    uint32_t &f = wwin->window_flags;
    // What a window without decorations lacks, together with the actions that would need them,
    // shading and miniaturizing.
    const uint32_t bare = WATTR_NO_TITLEBAR | WATTR_NO_RESIZEBAR | WATTR_NO_CLOSE_BUTTON |
                          WATTR_NO_MINIATURIZE_BUTTON | WATTR_NO_SHADEABLE |
                          WATTR_NO_MINIATURIZABLE;
    switch (nw->type) {
    case WNET_TYPE_DESKTOP:
        f |= bare | WATTR_OMNIPRESENT | WATTR_SKIP_WINDOW_LIST | WATTR_NO_HIDE_OTHERS;
        break;
    case WNET_TYPE_DOCK:
        f |= bare | WATTR_OMNIPRESENT | WATTR_SKIP_WINDOW_LIST | WATTR_NO_HIDE_OTHERS;
        // Taking the larger value lifts an ordinary window without pulling down one whose
        // attributes put it higher.
        nw->base_level = std::max(nw->base_level, (int)WMFloatingLevel);
        break;
    case WNET_TYPE_SPLASH:
        f |= bare | WATTR_SKIP_WINDOW_LIST;
        nw->base_level = std::max(nw->base_level, (int)WMFloatingLevel);
        break;
    case WNET_TYPE_NOTIFICATION:
    case WNET_TYPE_TOOLTIP:
        // Notices and tooltips must not draw the keyboard away from the window in use, and they
        // show on each workspace.
        f |= bare | WATTR_SKIP_WINDOW_LIST | WATTR_NO_FOCUSABLE | WATTR_OMNIPRESENT;
        nw->base_level = std::max(nw->base_level, (int)WMFloatingLevel);
        break;
    case WNET_TYPE_DROPDOWN_MENU:
    case WNET_TYPE_POPUP_MENU:
    case WNET_TYPE_COMBO:
    case WNET_TYPE_DND:
        f |= bare | WATTR_SKIP_WINDOW_LIST;
        nw->base_level = std::max(nw->base_level, (int)WMFloatingLevel);
        break;
    case WNET_TYPE_TOOLBAR:
    case WNET_TYPE_MENU:
    case WNET_TYPE_UTILITY:
        f |= WATTR_NO_MINIATURIZE_BUTTON | WATTR_NO_MINIATURIZABLE;
        nw->base_level = std::max(nw->base_level, (int)WMFloatingLevel);
        break;
    case WNET_TYPE_DIALOG:
        f |= WATTR_NO_MINIATURIZE_BUTTON | WATTR_NO_MINIATURIZABLE;
        break;
    default:
        break;
    }
    nw->unframed = unframedType(nw->type);
    if (nw->wanted & WNET_STATE_SKIP_TASKBAR)
        f |= WATTR_SKIP_WINDOW_LIST;
    // Only states that need no frame are taken over here. Shaded, maximized and fullscreen wait in
    // nw->wanted for wNetWindowManaged, which carries them out once there is a frame.
    nw->state = nw->wanted & (WNET_STATE_MODAL | WNET_STATE_SKIP_TASKBAR | WNET_STATE_SKIP_PAGER |
                              WNET_STATE_ABOVE | WNET_STATE_BELOW);
    // The two contradict each other; above wins when a client sets both.
    if ((nw->state & WNET_STATE_ABOVE) && (nw->state & WNET_STATE_BELOW))
        nw->state &= ~WNET_STATE_BELOW;
    if (nw->wanted & WNET_STATE_STICKY)
        f |= WATTR_OMNIPRESENT;
    *level = wNetWindowLevel(wwin, nw->base_level);
}

// Returns a workspace index, -1 when the client has no usable wish, or -2 for all workspaces. With
// 4 workspaces a wish of 2 gives 2 and a wish of 7 gives -1. It needs the hint record, so it comes
// after wNetReadWindowHints.
int wNetRequestedWorkspace(ClientWindow *wwin)
{
    if (!wwin || !wwin->net)
        return -1;
    unsigned long count = 0;
    unsigned char *data =
        wClientGetProperty(wwin->client_win, wNetAtoms.net_wm_desktop, XA_CARDINAL, 32, 1, &count);
    if (!data)
        return -1;
    // Items of 32 bits come as longs, and all ones may arrive sign-extended; the mask makes the
    // comparison below hold on 64-bit machines too.
    unsigned long desktop = reinterpret_cast<unsigned long *>(data)[0] & 0xffffffffUL;
    XFree(data);
    if (desktop == 0xffffffffUL)
        return -2;
    ManagedScreen *scr = wwin->screen;
    return desktop < (unsigned long)scr->workspace_count ? (int)desktop : -1;
}

namespace {

char *readUtf8Text(Window window, Atom property)
{
    unsigned long count = 0;
    unsigned char *data =
        wClientGetProperty(window, property, wNetAtoms.utf8_string, 8, WCLIENT_MAX_TITLE, &count);
    if (!data)
        return nullptr;
    /* A title cut at the limit may end inside a character: the whole
     * characters before it count. */
    size_t length = strnlen(reinterpret_cast<const char *>(data), count);
    // Only a full buffer can mean a cut title. A shorter one that ends inside a character is
    // malformed and is left for the validity check.
    if (count >= (unsigned long)WCLIENT_MAX_TITLE) {
        size_t lead = length;
        // Steps back over the continuation bytes, 10xxxxxx, so that data[lead - 1] is the byte
        // that starts the last character.
        while (lead > 0 && (data[lead - 1] & 0xc0) == 0x80)
            lead--;
        if (lead > 0 && data[lead - 1] >= 0xc0) {
            unsigned char c = data[lead - 1];
            // The lead byte tells the character's length. A title that ends in E2 82, two of the
            // three bytes of the euro sign, needs 3 and has 2, so both bytes are dropped and the
            // rest is kept.
            size_t need = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
            if (length - (lead - 1) < need)
                length = lead - 1;
        }
    }
    char *result = nullptr;
    // Malformed text gives null and not a partial title, so that the caller can fall back on the
    // older property.
    if (length > 0 && wNetValidUtf8(data, length)) {
        XTextProperty prop;
        // The property record borrows the bytes, so data may be freed only after the conversion.
        prop.value = data;
        prop.encoding = wNetAtoms.utf8_string;
        prop.format = 8;
        prop.nitems = length;
        char **list = nullptr;
        int n = 0;
        // As with localeToUtf8, a positive result means some characters had no counterpart in the
        // locale, and the text is still used.
        if (XmbTextPropertyToTextList(dpy, &prop, &list, &n) >= Success && list && n > 0 &&
            list[0]) {
            // Copied because the list is freed with its strings below. The caller owns the copy
            // and releases it with free.
            result = wstrdup(list[0]);
            /* Control characters would draw as boxes or move the text. */
            for (char *c = result; *c; c++)
                if ((unsigned char)*c < 0x20 || *c == 0x7f)
                    *c = ' ';
        }
        if (list)
            XFreeStringList(list);
    }
    XFree(data);
    return result;
}

} // namespace

char *wNetGetName(Window window)
{
    return dpy ? readUtf8Text(window, wNetAtoms.net_wm_name) : nullptr;
}

char *wNetGetIconName(Window window)
{
    return dpy ? readUtf8Text(window, wNetAtoms.net_wm_icon_name) : nullptr;
}

// A splash window belongs in the middle of its monitor; wNetWindowManaged works out that position
// itself.
bool wNetWantsCentre(ClientWindow *wwin)
{
    return wwin && wwin->net && wwin->net->type == WNET_TYPE_SPLASH;
}

void wNetWindowManaged(ClientWindow *wwin)
{
    if (!isManagedClient(wwin))
        return;
    // While published is false, wNetWindowChanged writes nothing of this window. The shading,
    // maximizing and fullscreen below may report changes, and none of the half-finished states
    // reach the clients.
    NetWindow *nw = wwin->net;
    ManagedScreen *scr = wwin->screen;
    if (nw->unframed) {
        setFrameBorder(wwin, false);
        int x = nw->request_x, y = nw->request_y;
        if (nw->type == WNET_TYPE_SPLASH) {
            int mx, my, mw, mh;
            monitorRect(scr, x, y, &mx, &my, &mw, &mh);
            // The monitor is the one at the requested point. A splash of 400 by 300 on a monitor
            // of 1920 by 1080 at the origin lands at (760, 390).
            x = mx + (mw - wwin->client.width) / 2;
            y = my + (mh - wwin->client.height) / 2;
        }
        wWindowConfigure(wwin, x, y, wwin->client.width, wwin->client.height);
        wClientSendConfigureNotify(wwin);
    }
    // Added at the end, which keeps the list in the order managed.
    net.clients.push_back(wwin->client_win);

    unsigned wanted = nw->wanted;
    if (wanted & WNET_STATE_SHADED && !WATTR(wwin, WATTR_NO_SHADEABLE)) {
        // The window has not been seen open yet, so folding it up with an animation would show
        // something that never was.
        wwin->flags3 |= WFLAG3_SKIP_ANIMATION;
        wShadeWindow(wwin);
    }
    unsigned directions = 0;
    if (wanted & WNET_STATE_MAXIMIZED_HORZ)
        directions |= MAX_HORIZONTAL;
    if (wanted & WNET_STATE_MAXIMIZED_VERT)
        directions |= MAX_VERTICAL;
    // A window that starts shaded is not maximized as well.
    if (directions && !(wwin->flags & WFLAG_SHADED))
        setMaximized(wwin, directions);
    // Comes after maximizing because entering fullscreen saves the geometry and the maximized
    // flags of that moment; leaving it then returns to the maximized window.
    if (wanted & WNET_STATE_FULLSCREEN)
        wNetSetFullscreen(wwin, true);
    applyLevel(wwin);
    if (nw->has_strut)
        writeWorkarea(scr);
    wNetUpdateClientLists(scr);
    /* The window list's ADDED change that follows writes the rest. */
    nw->published = true;
}

void wNetWindowUnmanaged(ClientWindow *wwin, bool withdrawn)
{
    if (!wwin || !wwin->net)
        return;
    ManagedScreen *scr = wwin->screen;
    auto it = std::find(net.clients.begin(), net.clients.end(), wwin->client_win);
    if (it != net.clients.end())
        net.clients.erase(it);
    bool hadStrut = wwin->net->has_strut;
    // Cleared before the work area is computed below, since wNetStrutArea goes through the window
    // list and this window may still be in it. The local copy remembers that there was something
    // to give back.
    wwin->net->has_strut = false;
    wwin->net->published = false;
    // A withdrawn window lives on and may be mapped again; its old states and desktop would then
    // be read as new wishes. In the other cases the properties are left in place.
    if (withdrawn) {
        XDeleteProperty(dpy, wwin->client_win, wNetAtoms.net_wm_state);
        XDeleteProperty(dpy, wwin->client_win, wNetAtoms.net_wm_desktop);
        XDeleteProperty(dpy, wwin->client_win, wNetAtoms.net_wm_allowed_actions);
        XDeleteProperty(dpy, wwin->client_win, wNetAtoms.net_wm_visible_name);
    }
    markLists(scr, true);
    if (ready() && scr == net.scr) {
        if (hadStrut)
            writeWorkarea(scr);
        // The root must not go on naming a window that is no longer managed, even if the focus has
        // not moved yet.
        if (net.active == wwin->client_win) {
            net.active = (Window)-1;
            Window none = None;
            setWindows(scr->root_win, wNetAtoms.net_active_window, &none, 1);
            net.active = None;
        }
    }
}

void wNetWindowFree(ClientWindow *wwin)
{
    if (!wwin || !wwin->net)
        return;
    if (wwin->net->icon)
        RDestroyImage(wwin->net->icon);
    // The name may be null, which free accepts; the record itself goes last, as it holds both
    // pointers.
    free(wwin->net->visible_name);
    wdelete(wwin->net);
    wwin->net = nullptr;
}

// The place where a window's changes turn into properties. Each group is compared with what was
// last written and goes out only if it differs, so callers can report freely. WLIST_ADDED writes
// everything, as nothing is on the window yet.
void wNetWindowChanged(ClientWindow *wwin, int change)
{
    if (!ready() || !wwin || wwin->screen != net.scr)
        return;
    ManagedScreen *scr = wwin->screen;
    // For a window that is leaving or not published yet, only the root's active window can need an
    // update.
    if (change == WLIST_REMOVED || !isManagedClient(wwin) || !wwin->net->published) {
        writeActiveWindow(scr);
        return;
    }
    NetWindow *nw = wwin->net;
    // Getting the focus answers the call for attention. The bit has to go before the states are
    // collected, or it would be published once more.
    if (wwin->flags & WFLAG_FOCUSED)
        nw->state &= ~WNET_STATE_DEMANDS_ATTENTION;
    unsigned states = publishedStates(wwin);
    if (states != nw->written_states || change == WLIST_ADDED) {
        // The exclusive or leaves the bits that changed. Focus and fullscreen matter because
        // wNetWindowLevel lifts a fullscreen window only while it is focused, so moving the focus
        // away has to restack it.
        bool levelMatters =
            ((states ^ nw->written_states) & (WNET_STATE_FOCUSED | WNET_STATE_FULLSCREEN)) != 0;
        // Recorded before anything else is called, so a change reported from within applyLevel
        // compares against the new states and is not written twice.
        nw->written_states = states;
        writeStates(wwin);
        if (levelMatters && change != WLIST_ADDED)
            applyLevel(wwin);
    }
    if (change == WLIST_ADDED || change == WLIST_WORKSPACE_CHANGED)
        writeDesktop(wwin);
    long extents[4];
    wNetFrameExtents(wwin, extents);
    if (change == WLIST_ADDED || memcmp(extents, nw->written_extents, sizeof extents) != 0) {
        // Extents follow from the title bar, the resize bar and the border, which change for many
        // reasons; comparing the four numbers catches each of them.
        memcpy(nw->written_extents, extents, sizeof extents);
        writeFrameExtents(wwin);
    }
    // The allowed actions depend only on attribute flags. Any changed flag triggers the write,
    // which is simpler than picking out the four that matter.
    if (change == WLIST_ADDED || nw->written_flags != wwin->window_flags) {
        nw->written_flags = wwin->window_flags;
        writeAllowedActions(wwin);
    }
    writeActiveWindow(scr);
}

void wNetSetVisibleName(ClientWindow *wwin, const char *visible)
{
    if (!isManagedClient(wwin) || !ready())
        return;
    NetWindow *nw = wwin->net;
    // Null means that the shown name is the client's own, so the property is removed; without a
    // stored name nothing was written and nothing is deleted.
    if (!visible) {
        if (nw->visible_name) {
            free(nw->visible_name);
            nw->visible_name = nullptr;
            XDeleteProperty(dpy, wwin->client_win, wNetAtoms.net_wm_visible_name);
        }
        return;
    }
    if (nw->visible_name && strcmp(nw->visible_name, visible) == 0)
        return;
    // The comparison above has already returned if the caller passed the stored string itself, so
    // what is freed here is not the text about to be copied.
    free(nw->visible_name);
    nw->visible_name = wstrdup(visible);
    int length = 0;
    if (char *utf8 = localeToUtf8(visible, &length)) {
        setUtf8(wwin->client_win, wNetAtoms.net_wm_visible_name, utf8, length);
        XFree(utf8);
    }
}

// Has to name the same atoms that wNetClientCheckProperty acts on; a property added there needs
// its line here as well.
bool wNetPropertyMatters(Atom a)
{
    const NetAtoms &n = wNetAtoms;
    return a != None && (a == n.net_wm_name || a == n.net_wm_icon_name || a == n.net_wm_strut ||
                         a == n.net_wm_strut_partial || a == n.net_wm_icon);
}

void wNetClientCheckProperty(ClientWindow *wwin, XPropertyEvent *event)
{
    if (!isManagedClient(wwin))
        return;
    const NetAtoms &n = wNetAtoms;
    Atom a = event->atom;
    ManagedScreen *scr = wwin->screen;
    if (a == n.net_wm_name) {
        char *title = wNetGetName(wwin->client_win);
        // The title falls back in two steps, from the UTF-8 name to WM_NAME and then to a fixed
        // word. The result may be null to the end, which free accepts.
        if (!title)
            title = wClientGetTextProperty(wwin->client_win, XA_WM_NAME);
        if (wFrameWindowChangeTitle(wwin->frame, title ? title : "Untitled"))
            wWindowListUpdate(scr, wwin, WLIST_TITLE_CHANGED);
        free(title);
    } else if (a == n.net_wm_icon_name) {
        wIconUpdateTitle(wwin->icon);
    } else if (a == n.net_wm_strut || a == n.net_wm_strut_partial) {
        readStrut(wwin);
        // Written also when the strut has gone, since that is when the space has to be given back.
        writeWorkarea(scr);
    } else if (a == n.net_wm_icon) {
        readIcon(wwin);
    }
}

/* ---- client messages ---- */

bool wNetHandleClientMessage(ManagedScreen *scr, XClientMessageEvent *msg)
{
    // The result says whether the message belongs to these hints, not whether anything was done: a
    // request that is malformed, out of range or for an unknown window still returns true, and
    // false leaves the message to others.
    if (!scr || !msg || !ready())
        return false;
    const NetAtoms &n = wNetAtoms;
    Atom type = msg->message_type;
    const Atom ours[] = {n.net_current_desktop, n.net_number_of_desktops,    n.net_active_window,
                         n.net_close_window,    n.net_moveresize_window,     n.net_wm_moveresize,
                         n.net_restack_window,  n.net_request_frame_extents, n.net_wm_state,
                         n.net_wm_desktop,      n.net_showing_desktop,       n.net_desktop_geometry,
                         n.net_desktop_viewport};
    if (type == None || std::find(std::begin(ours), std::end(ours), type) == std::end(ours))
        return false;
    /* Every message of the hints carries 32-bit items. */
    if (msg->format != 32)
        return true;

    if (type == n.net_current_desktop) {
        long desktop = msg->data.l[0];
        if (desktop >= 0 && desktop < scr->workspace_count)
            wChangeWorkspace(scr, (int)desktop);
        return true;
    }
    if (type == n.net_number_of_desktops) {
        changeDesktopCount(scr, msg->data.l[0]);
        return true;
    }
    if (type == n.net_showing_desktop) {
        setShowingDesktop(scr, msg->data.l[0] != 0);
        return true;
    }
    if (type == n.net_request_frame_extents) {
        requestFrameExtents(scr, msg->window);
        return true;
    }
    if (type == n.net_desktop_geometry || type == n.net_desktop_viewport) {
        /* One screen-sized desktop without viewports: nothing to change. */
        return true;
    }

    // The messages handled from here on are about one window, so one that is not managed ends
    // them.
    ClientWindow *wwin = clientFor(scr, msg->window);
    if (!wwin)
        return true;
    if (type == n.net_active_window) {
        // The source is 1 for an ordinary application, 2 for a pager and 0 for a client that does
        // not say. Only the first is held against the user times, as a pager acts for the user.
        long source = msg->data.l[0];
        Time time = (Time)(msg->data.l[1] & 0xffffffffL);
        if (source == 1 && stealsFocus(wwin, time)) {
            wwin->net->state |= WNET_STATE_DEMANDS_ATTENTION;
            wNetWindowChanged(wwin, WLIST_STATE_CHANGED);
        } else if (!WATTR(wwin, WATTR_NO_FOCUSABLE) || source == 2) {
            // A window that takes no focus is still brought forward when a pager asks for it.
            activate(wwin);
        }
    } else if (type == n.net_close_window) {
        closeWindow(wwin, (Time)(msg->data.l[0] & 0xffffffffL));
    } else if (type == n.net_moveresize_window) {
        if (!(wwin->net->state & WNET_STATE_FULLSCREEN))
            moveResizeWindow(wwin, msg);
    } else if (type == n.net_wm_moveresize) {
        clientMoveResize(wwin, msg);
    } else if (type == n.net_restack_window) {
        restackWindow(wwin, msg);
    } else if (type == n.net_wm_state) {
        long action = msg->data.l[0];
        if (action < WNET_STATE_REMOVE || action > WNET_STATE_TOGGLE)
            return true;
        unsigned first = stateOfAtom((Atom)msg->data.l[1]);
        unsigned second = stateOfAtom((Atom)msg->data.l[2]);
        const unsigned both = WNET_STATE_MAXIMIZED_HORZ | WNET_STATE_MAXIMIZED_VERT;
        // Sent as one pair, the two bits go through setMaximized once. One at a time, the window
        // would pass through a half-maximized size on the way, and its frame would be configured
        // more often.
        if (((first | second) & both) == both) {
            /* Both directions in one message change together. */
            wNetChangeState(wwin, both, (int)action);
            first &= ~both;
            second &= ~both;
        }
        if (first)
            wNetChangeState(wwin, first, (int)action);
        // The same state named twice is applied once; a toggle run twice would undo itself.
        if (second && second != first)
            wNetChangeState(wwin, second, (int)action);
    } else if (type == n.net_wm_desktop) {
        unsigned long desktop = (unsigned long)msg->data.l[0] & 0xffffffffUL;
        if (desktop == 0xffffffffUL) {
            setOmnipresent(wwin, true);
        } else if (desktop < (unsigned long)scr->workspace_count) {
            // A dock or desktop window stays on all workspaces. Any other leaves that state first,
            // which puts it on the current workspace, and is then moved to the one asked for.
            if (wwin->net->type != WNET_TYPE_DOCK && wwin->net->type != WNET_TYPE_DESKTOP)
                setOmnipresent(wwin, false);
            wWindowChangeWorkspace(wwin, (int)desktop);
        }
    }
    return true;
}

void wNetChangeState(ClientWindow *wwin, unsigned state, int action)
{
    if (!isManagedClient(wwin) || !state)
        return;
    NetWindow *nw = wwin->net;
    // Only the bits in question are looked at. Toggling the maximized pair with just the vertical
    // one set finds now different from state, so the pair is switched on; a second toggle finds
    // both set and switches them off.
    unsigned now = publishedStates(wwin) & state;
    bool on;
    switch (action) {
    case WNET_STATE_ADD:
        on = true;
        break;
    case WNET_STATE_REMOVE:
        on = false;
        break;
    default:
        /* Toggling several together goes by whether all are set. */
        on = now != state;
        break;
    }
    ManagedScreen *scr = wwin->screen;
    const unsigned both = WNET_STATE_MAXIMIZED_HORZ | WNET_STATE_MAXIMIZED_VERT;
    if (state & both) {
        unsigned directions = 0;
        if (wwin->flags & WFLAG_MAXIMIZED_HORIZ)
            directions |= MAX_HORIZONTAL;
        if (wwin->flags & WFLAG_MAXIMIZED_VERT)
            directions |= MAX_VERTICAL;
        // The change is merged into the present directions, because setMaximized wants the
        // complete result: a window maximized vertically that gains the horizontal state asks for
        // both, and losing the vertical one leaves horizontal.
        unsigned change = ((state & WNET_STATE_MAXIMIZED_HORZ) ? MAX_HORIZONTAL : 0) |
                          ((state & WNET_STATE_MAXIMIZED_VERT) ? MAX_VERTICAL : 0);
        directions = on ? (directions | change) : (directions & ~change);
        if (!(nw->state & WNET_STATE_FULLSCREEN))
            setMaximized(wwin, directions);
    }
    // With the maximized bits taken out, one state is expected here; nothing left, or a mix, ends
    // in the default branch.
    switch (state & ~both) {
    case WNET_STATE_SHADED:
        if (on && !(wwin->flags & WFLAG_SHADED) && !WATTR(wwin, WATTR_NO_SHADEABLE) &&
            !(nw->state & WNET_STATE_FULLSCREEN))
            wShadeWindow(wwin);
        else if (!on && (wwin->flags & WFLAG_SHADED))
            wUnshadeWindow(wwin);
        break;
    case WNET_STATE_STICKY:
        /* A dock or desktop window belongs on every workspace. */
        if (on || (nw->type != WNET_TYPE_DOCK && nw->type != WNET_TYPE_DESKTOP))
            setOmnipresent(wwin, on);
        break;
    case WNET_STATE_FULLSCREEN:
        wNetSetFullscreen(wwin, on);
        break;
    case WNET_STATE_ABOVE:
    case WNET_STATE_BELOW: {
        // Above and below exclude each other, so switching one on clears the other in the same
        // step.
        unsigned other = state == WNET_STATE_ABOVE ? WNET_STATE_BELOW : WNET_STATE_ABOVE;
        if (on)
            nw->state = (nw->state | state) & ~other;
        else
            nw->state &= ~state;
        applyLevel(wwin);
        // The level alone places the window among its peers; raising it puts it over the others of
        // the same level too.
        if (on && state == WNET_STATE_ABOVE)
            wRaiseFrame(wwin->frame->core);
        break;
    }
    case WNET_STATE_SKIP_TASKBAR:
        if (on)
            nw->state |= state, wwin->window_flags |= WATTR_SKIP_WINDOW_LIST;
        else {
            nw->state &= ~state;
            // The window list flag has three possible origins: the attributes, the type and this
            // state. It is cleared only when neither of the first two asks for it.
            if (!nw->attr_skip_list && !unframedType(nw->type))
                wwin->window_flags &= ~WATTR_SKIP_WINDOW_LIST;
        }
        break;
    case WNET_STATE_MODAL:
    case WNET_STATE_SKIP_PAGER:
    case WNET_STATE_DEMANDS_ATTENTION:
        if (on)
            nw->state |= state;
        else
            nw->state &= ~state;
        break;
    default:
        /* Hidden and focused follow what the window manager does; several
         * bits at once are a toggle of the maximized pair, done above. */
        break;
    }
    // The flags and nw->state are final by now, so what gets published after this matches them.
    wWindowListUpdate(scr, wwin, WLIST_STATE_CHANGED);
}

void wNetSetFullscreen(ClientWindow *wwin, bool on)
{
    if (!isManagedClient(wwin))
        return;
    NetWindow *nw = wwin->net;
    bool is = nw->state & WNET_STATE_FULLSCREEN;
    if (on == is)
        return;
    if (on) {
        // Unfolded before the geometry is saved and before shading is forbidden below, so the
        // window does not stay rolled up while it should fill the monitor.
        if (wwin->flags & WFLAG_SHADED) {
            wwin->flags3 |= WFLAG3_SKIP_ANIMATION;
            wUnshadeWindow(wwin);
        }
        // Taken before any flag is changed. The values follow the order of the fields in the saved
        // record, so a field added there must be added here in the same place.
        nw->saved = {wwin->frame_x,
                     wwin->frame_y,
                     wwin->client.width,
                     wwin->client.height,
                     wwin->window_flags,
                     0,
                     wwin->flags & WFLAG_MAXIMIZED};
        nw->fullscreen_saved = true;
        int mx, my, mw, mh;
        // Asked while the window is still at its old place, which decides the monitor it will
        // fill.
        monitorOfWindow(wwin, &mx, &my, &mw, &mh);
        // Set before the frame is touched: wNetFrameExtents, wNetFrameBorder and wNetWindowLevel
        // look at this bit, and with it unset they would still answer for a bordered window.
        nw->state |= WNET_STATE_FULLSCREEN;
        wwin->window_flags |= WATTR_NO_TITLEBAR | WATTR_NO_RESIZEBAR | WATTR_NO_SHADEABLE;
        // The frame is rebuilt from the flags changed just above and loses its border before the
        // window is configured, so the client can cover the monitor from edge to edge.
        wWindowUpdateFrameParts(wwin);
        setFrameBorder(wwin, false);
        // The window no longer has its maximized geometry, so the flags are parked in nw->saved
        // and come back on the way out.
        wwin->flags &= ~WFLAG_MAXIMIZED;
        wWindowConfigure(wwin, mx, my, mw, mh);
        wClientSendConfigureNotify(wwin);
        applyLevel(wwin);
        wRaiseFrame(wwin->frame->core);
    } else {
        nw->state &= ~WNET_STATE_FULLSCREEN;
        const uint32_t parts = WATTR_NO_TITLEBAR | WATTR_NO_RESIZEBAR | WATTR_NO_SHADEABLE;
        // Only the three flags that fullscreen switched on are restored. A window that became
        // sticky in the meantime keeps that, which copying the whole saved word would lose.
        wwin->window_flags = (wwin->window_flags & ~parts) | (nw->saved.window_flags & parts);
        wWindowUpdateFrameParts(wwin);
        // Windows that never had a border, such as docks, do not gain one by leaving fullscreen.
        if (!nw->unframed)
            setFrameBorder(wwin, true);
        wwin->flags = (wwin->flags & ~WFLAG_MAXIMIZED) | nw->saved.maximized;
        if (nw->fullscreen_saved)
            wWindowConfigure(wwin, nw->saved.x, nw->saved.y, nw->saved.width, nw->saved.height);
        nw->fullscreen_saved = false;
        wClientSendConfigureNotify(wwin);
        // Runs after the state bit is cleared, so the level falls back to what base_level and the
        // remaining states give.
        applyLevel(wwin);
    }
    wWindowListUpdate(wwin->screen, wwin, WLIST_STATE_CHANGED);
}

// The order is left, right, top, bottom, as the property wants it. With a border of 1, a title bar
// of 20 and a resize bar of 8 the result is 1, 1, 21, 9.
void wNetFrameExtents(ClientWindow *wwin, long extents[4])
{
    int border = 1;
    if (wwin->net && (wwin->net->unframed || (wwin->net->state & WNET_STATE_FULLSCREEN)))
        border = 0;
    extents[0] = border;
    extents[1] = border;
    extents[2] = border + wWindowTitleHeight(wwin);
    extents[3] = border + wWindowResizebarHeight(wwin);
}

// The same rule as in wNetFrameExtents, for callers that need the border alone. A null window or
// one without a hint record has the ordinary border of 1.
int wNetFrameBorder(ClientWindow *wwin)
{
    if (wwin && wwin->net && (wwin->net->unframed || (wwin->net->state & WNET_STATE_FULLSCREEN)))
        return 0;
    return 1;
}

// Names the same windows that applyLevel lowers, so other code can keep from raising them.
bool wNetKeepsLow(ClientWindow *wwin)
{
    return wwin && wwin->net &&
           (wwin->net->type == WNET_TYPE_DESKTOP || (wwin->net->state & WNET_STATE_BELOW));
}

// Computes a level without applying it, so it serves both before the frame exists, in
// wNetReadWindowHints, and later in applyLevel. Callers pass the base level; passing the current
// one would make a temporary lift permanent.
int wNetWindowLevel(ClientWindow *wwin, int base_level)
{
    if (!wwin || !wwin->net)
        return base_level;
    NetWindow *nw = wwin->net;
    int level = base_level;
    // A fullscreen window is lifted only while it has the focus; once another window gets it, the
    // level drops and that window can be seen in front.
    if ((nw->state & WNET_STATE_FULLSCREEN) && (wwin->flags & WFLAG_FOCUSED))
        return WMDockLevel;
    // Slots are compared, not level numbers, because the slots give the stacking order. A window
    // that is already higher is not pulled down to floating.
    if ((nw->state & WNET_STATE_ABOVE) && wStackingSlot(level) < wStackingSlot(WMFloatingLevel))
        level = WMFloatingLevel;
    // Below overrides even a raised base level; applyLevel then puts the window at the bottom of
    // the normal one.
    if ((nw->state & WNET_STATE_BELOW) && !(nw->state & WNET_STATE_ABOVE))
        level = WMNormalLevel;
    return level;
}

/* ---- parsing ---- */

bool wNetPickIcon(const unsigned long *items, unsigned long count, int size, unsigned long *offset,
                  int *width, int *height)
{
    bool found = false;
    unsigned long best = 0;
    unsigned long bestW = 0, bestH = 0;
    unsigned long i = 0;
    // The data is a run of images, each with a width, a height and then width times height pixels.
    // The condition makes sure that both header items are there before they are read.
    while (i + 2 <= count) {
        unsigned long w = items[i] & 0xffffffffUL, h = items[i + 1] & 0xffffffffUL;
        // The limit on the sides also bounds their product. After a bad header the start of the
        // next image is unknown, so the walk ends, and an image found earlier is still used.
        if (w == 0 || h == 0 || w > WNET_MAX_ICON_SIDE || h > WNET_MAX_ICON_SIDE)
            break;
        unsigned long pixels = w * h;
        // The loop condition guarantees i + 2 <= count, so the subtraction cannot wrap.
        if (pixels > count - i - 2)
            break; /* shorter than its header says */
        unsigned long side = std::max(w, h), bestSide = std::max(bestW, bestH);
        // The smallest image that reaches the wanted size wins, or the largest if none does. For
        // 64 and sides of 16, 48, 128 and 96 the choice moves from 16 to 48 to 128, and then to
        // 96, which is still large enough but nearer.
        bool better;
        if (!found)
            better = true;
        else if (bestSide < (unsigned long)size)
            better = side > bestSide;
        else
            better = side >= (unsigned long)size && side < bestSide;
        if (better) {
            found = true;
            // Points at the first pixel, past the two header items.
            best = i + 2;
            bestW = w, bestH = h;
        }
        i += 2 + pixels;
    }
    if (!found)
        return false;
    *offset = best;
    *width = (int)bestW;
    *height = (int)bestH;
    return true;
}

// Accepts the plain form of 4 items and the partial one of 12, and returns whether any space is
// reserved. When the input is refused, the caller's strut is left untouched.
bool wNetParseStrut(const long *items, unsigned long count, int scr_width, int scr_height,
                    NetStrut *strut)
{
    if (!items || count < 4 || scr_width <= 0 || scr_height <= 0)
        return false;
    auto width = [](long v, int limit) {
        unsigned long u = (unsigned long)v & 0xffffffffUL;
        // A strut takes at most half the screen: 5000 on a 1920 wide screen becomes 960, and so
        // does -1, which reads as a huge unsigned number.
        return (long)std::min<unsigned long>(u, (unsigned long)limit / 2);
    };
    auto coord = [](long v, int limit) {
        unsigned long u = (unsigned long)v & 0xffffffffUL;
        // Positions along an edge may run over its full length, so they are cut at the whole limit
        // and not at half.
        return (long)std::min<unsigned long>(u, (unsigned long)limit);
    };
    NetStrut s = {};
    s.left = width(items[0], scr_width);
    s.right = width(items[1], scr_width);
    s.top = width(items[2], scr_height);
    s.bottom = width(items[3], scr_height);
    if (count >= 12) {
        s.left_start_y = coord(items[4], scr_height);
        s.left_end_y = coord(items[5], scr_height);
        s.right_start_y = coord(items[6], scr_height);
        s.right_end_y = coord(items[7], scr_height);
        s.top_start_x = coord(items[8], scr_width);
        s.top_end_x = coord(items[9], scr_width);
        s.bottom_start_x = coord(items[10], scr_width);
        s.bottom_end_x = coord(items[11], scr_width);
    } else {
        // The plain form has no range, so each strip covers its whole edge.
        s.left_start_y = s.right_start_y = 0;
        s.left_end_y = s.right_end_y = scr_height;
        s.top_start_x = s.bottom_start_x = 0;
        s.top_end_x = s.bottom_end_x = scr_width;
    }
    *strut = s;
    return s.left || s.right || s.top || s.bottom;
}

bool wNetValidUtf8(const unsigned char *bytes, size_t length)
{
    size_t i = 0;
    while (i < length) {
        unsigned char c = bytes[i];
        size_t n;
        uint32_t cp;
        if (c < 0x80) {
            i++;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            // From here n is the number of bytes that must follow, and cp starts with the payload
            // bits of the first byte.
            n = 1, cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            n = 2, cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            n = 3, cp = c & 0x07;
        } else {
            return false;
        }
        // There must be n bytes after this one. With a length of 3, a two-byte character that
        // starts at index 2 has 1 byte left in all, so it is refused before anything past the end
        // is read.
        if (length - i <= n)
            return false;
        for (size_t k = 1; k <= n; k++) {
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;
            // Each following byte adds 6 bits: C3 A9 starts as 3 and becomes 3 * 64 + 41 = 233,
            // the letter e with an acute accent.
            cp = (cp << 6) | (bytes[i + k] & 0x3f);
        }
        // The smallest code point that needs each length, indexed by n. C0 80 decodes to 0, which
        // is below 0x80, and is refused as a longer spelling than necessary. Surrogates and values
        // above 0x10ffff are no characters either.
        static const uint32_t lowest[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < lowest[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += n + 1;
    }
    return true;
}
