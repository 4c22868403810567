/* The event loop and the dispatcher. Delayed work of the signal handlers
 * comes first; then each event goes by type to a handler here or, through
 * window_context, to the callbacks of the object that owns the window. */
#include "core/event.h"

#include <stdint.h>

#include <unordered_map>

#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include "client/actions.h"
#include "client/balloon.h"
#include "client/moveres.h"
#include "client/netping.h"
#include "client/netwm.h"
#include "client/window.h"
#include "config/keybind.h"
#include "config/preferences.h"
#include "config/wconfig.h"
#include "core/corewin.h"
#include "core/globals.h"
#include "core/monitors.h"
#include "core/screen.h"
#include "core/startup.h"
#include "icons/icons.h"
#include "menus/menu.h"
#include "menus/rootmenu.h"
#include "menus/workspace.h"
#include "toolkit/ostrel.h"
#include "toolkit/util/wutil.h"

/* Nesting of keys handed on to a panel; a loop is cut at this depth. */
static int keyForwardDepth = 0;
#define MAX_KEY_FORWARD_DEPTH 10

void wEventLoop(void)
{
    XEvent event;
    for (;;) {
        /* Work that sums up many events (the root's client lists) is done
         * once the events read so far are handled, before the loop waits:
         * it goes out with the last answers still buffered, and is on the
         * server by the time the manager is idle. */
        if (XQLength(dpy) == 0)
            wNetFlushClientLists();
        KVNextEvent(dpy, &event);
        KVHandleEvent(&event);
    }
}

ClientWindow *wWindowFor(Window window)
{
    ObjDescriptor *desc = wDescriptorFor(window);
    if (!desc)
        return nullptr;
    if (desc->parent_type == WCLASS_WINDOW)
        return static_cast<ClientWindow *>(desc->parent);
    if (desc->parent_type == WCLASS_MINIWINDOW)
        return wMiniwindowOwner(desc->parent);
    return nullptr;
}

bool wIsDoubleClick(ManagedScreen *scr, XEvent *event)
{
    if (scr->last_click_time == 0)
        return false;
    /* Server times are 32-bit and wrap around after about 49 days. */
    uint32_t delta = (uint32_t)event->xbutton.time - (uint32_t)scr->last_click_time;
    if (delta > (uint32_t)wPreferences.double_click_time)
        return false;
    if ((int)event->xbutton.button != scr->last_click_button ||
        event->xbutton.window != scr->last_click_window)
        return false;
    scr->flags2 |= SCREEN_DOUBLE_CLICK;
    scr->last_click_time = 0;
    scr->last_click_window = None;
    return true;
}

/* ---- auto-raise ---- */

static void autoRaise(void *data)
{
    ManagedScreen *scr = static_cast<ManagedScreen *>(data);
    scr->autoraise_timer = nullptr;
    if (ClientWindow *wwin = wWindowFor(scr->autoraise_window))
        wAutoRaiseWindow(wwin);
}

void wCancelAutoRaise(ManagedScreen *scr)
{
    if (scr->autoraise_timer) {
        KVDeleteTimerHandler(scr->autoraise_timer);
        scr->autoraise_timer = nullptr;
    }
}

void wStartAutoRaise(ManagedScreen *scr, Window frame_window)
{
    wCancelAutoRaise(scr);
    scr->autoraise_window = frame_window;
    scr->autoraise_timer = KVAddTimerHandler(wPreferences.raise_delay, autoRaise, scr);
}

/* ---- handlers of single event types ---- */

static void recordTimestamp(XEvent *event)
{
    switch (event->type) {
    case KeyPress:
    case KeyRelease:
        LastTimestamp = event->xkey.time;
        break;
    case ButtonPress:
    case ButtonRelease:
        LastTimestamp = event->xbutton.time;
        break;
    case MotionNotify:
        LastTimestamp = event->xmotion.time;
        break;
    case EnterNotify:
    case LeaveNotify:
        LastTimestamp = event->xcrossing.time;
        break;
    case PropertyNotify:
        LastTimestamp = event->xproperty.time;
        break;
    case SelectionClear:
        LastTimestamp = event->xselectionclear.time;
        break;
    case SelectionRequest:
        LastTimestamp = event->xselectionrequest.time;
        break;
    case SelectionNotify:
        LastTimestamp = event->xselection.time;
        break;
    default:
        LastTimestamp = CurrentTime;
    }
}

static void handleMotion(ManagedScreen *scr, XEvent *event)
{
    if (!wPreferences.scrollable_menus)
        return;
    int x = event->xmotion.x_root, y = event->xmotion.y_root;
    if (x <= 1 || x >= scr->scr_width - 2 || y <= 1 || y >= scr->scr_height - 2) {
        if (Menu *menu = wMenuUnderPointer(scr))
            wMenuScroll(menu, event);
    }
}

/* Leave and Enter pairs that cancel out: pointer passed over quickly. */
static bool crossingCancelled(XEvent *event)
{
    XEvent leave;
    if (XCheckTypedWindowEvent(dpy, event->xcrossing.window, LeaveNotify, &leave)) {
        if (leave.xcrossing.mode == event->xcrossing.mode &&
            leave.xcrossing.detail == event->xcrossing.detail)
            return true;
        XPutBackEvent(dpy, &leave);
    }
    return false;
}

static void handleEnter(ManagedScreen *scr, XEvent *event)
{
    if (crossingCancelled(event))
        return;
    Window window = event->xcrossing.window;
    ObjDescriptor *desc = wDescriptorFor(window);
    if (desc && desc->handle_enternotify)
        desc->handle_enternotify(desc, event);

    ClientWindow *wwin = wWindowFor(window);
    if (!wwin) {
        if (window == scr->root_win && wPreferences.focus_mode == WKF_POINTER)
            wSetFocusTo(scr, nullptr);
        if (wPreferences.colormap_mode == WKF_POINTER)
            wColormapInstallForWindow(scr, nullptr);
        if (window == scr->root_win)
            wCancelAutoRaise(scr);
    } else {
        wClientEnterNotify(wwin, &event->xcrossing);
    }

    if (!(wPreferences.flags & WPREF_NOCLIP) && (scr->flags & SCREEN_CLIP_BALLOON_MAPPED) &&
        !(desc && desc->parent && desc->parent == wClipIconOwner(scr)))
        wClipHideBalloon(scr);

    wBalloonEnteredObject(scr, desc);
}

static void handleLeave(XEvent *event)
{
    ObjDescriptor *desc = wDescriptorFor(event->xcrossing.window);
    if (desc && desc->handle_leavenotify)
        desc->handle_leavenotify(desc, event);
}

/* A FocusIn that reaches the dispatcher: not one of a toolkit widget (a
 * panel's widgets get one when the pointer is over them as the panel takes
 * the focus), which is the toolkit's and no reason to move the focus. */
static Bool isDispatchedFocusIn(Display *, XEvent *event, XPointer arg)
{
    ManagedScreen *scr = reinterpret_cast<ManagedScreen *>(arg);
    if (event->type != FocusIn)
        return False;
    Window window = event->xfocus.window;
    return wDescriptorFor(window) || window == scr->root_win || window == scr->no_focus_win;
}

static void handleFocusIn(ManagedScreen *scr, XEvent *event)
{
    if (event->xfocus.mode == NotifyUngrab)
        return;
    /* Only the last of a burst counts. */
    while (XCheckIfEvent(dpy, event, isDispatchedFocusIn, reinterpret_cast<XPointer>(scr)))
        ;
    if (ClientWindow *wwin = wWindowFor(event->xfocus.window))
        wClientFocusIn(wwin);
    else
        wSetFocusTo(scr, nullptr);
}

static void handleExpose(XEvent *event)
{
    if (event->xexpose.count != 0)
        return;
    ObjDescriptor *desc = wDescriptorFor(event->xexpose.window);
    if (desc && desc->handle_expose)
        desc->handle_expose(desc, event);
}

static void handleDestroy(ManagedScreen *scr, XEvent *event)
{
    /* Only the server tells that a window is gone: a client can send a
     * made-up one for any window, and taking it would destroy the frame
     * with the live client window inside. */
    if (event->xdestroywindow.send_event)
        return;
    Window window = event->xdestroywindow.window;
    if (ClientWindow *wwin = wWindowFor(window))
        wUnmanageWindow(wwin, false, true);
    if (Application *app = wAppLookup(window))
        wAppLeaderDestroyed(scr, app);
}

static void handleUnmap(XEvent *event)
{
    XUnmapEvent *unmap = &event->xunmap;
    ClientWindow *wwin = wWindowFor(unmap->window);
    if (!wwin || !wClientIsClientWindow(wwin, unmap->window))
        return;
    /* The unmap of a window on the root is reported to the window and to
     * the root: the client's own report is the one that counts (the copy
     * to the root is the same unmap, of a window out of its frame). A
     * client withdrawing sends its own to the root. */
    if (unmap->event != unmap->window && !unmap->send_event)
        return;
    wClientUnmapNotify(wwin, unmap);
}

static void handleMapNotify(XEvent *event)
{
    ClientWindow *wwin = wWindowFor(event->xmap.window);
    if (wwin && wClientIsClientWindow(wwin, event->xmap.window))
        wClientMapNotify(wwin, &event->xmap);
}

static void handleMapRequest(ManagedScreen *scr, XEvent *event)
{
    /* Only the server asks for a map: a client can make one up for any
     * window, and taking it would frame a window its owner keeps unmapped
     * or bring back a miniaturized one. */
    if (event->xmaprequest.send_event)
        return;
    Window window = event->xmaprequest.window;
    if (ClientWindow *wwin = wWindowFor(window)) {
        wClientMapRequestManaged(wwin);
        return;
    }
    wManageWindowOnMapRequest(scr, window);
}

static void handleProperty(XEvent *event)
{
    Window window = event->xproperty.window;
    ClientWindow *wwin = wWindowFor(window);
    if (wwin && wClientPropertyMatters(event->xproperty.atom)) {
        Window root;
        int x, y;
        unsigned w, h, bw, depth;
        /* The client may have just gone away. */
        if (XGetGeometry(dpy, window, &root, &x, &y, &w, &h, &bw, &depth))
            wClientCheckProperty(wwin, &event->xproperty);
    }
    if (Application *app = wAppLookup(window))
        wAppCheckProperty(app, &event->xproperty);
}

static void handleButton(ManagedScreen *scr, XEvent *event)
{
    wBalloonHide(scr);

    if (event->xbutton.window == scr->root_win) {
        int button = (int)event->xbutton.button;
        Menu *menu = nullptr;
        if (button == wPreferences.app_menu_button)
            menu = wOpenRootMenu(scr, event->xbutton.x_root, event->xbutton.y_root, false);
        else if (button == wPreferences.window_list_button)
            menu = wOpenWindowListMenu(scr, event->xbutton.x_root, event->xbutton.y_root, false);
        else if (button == wPreferences.select_windows_button) {
            wUnselectWindows(scr);
            wSelectWindows(scr, event);
        }
        /* The press goes on as a drag through the menu just opened. */
        if (menu) {
            Window menuWindow = wMenuWindow(menu);
            if (menuWindow != None)
                event->xbutton.window = menuWindow;
        }
    }

    ObjDescriptor *desc = wDescriptorFor(event->xbutton.window);
    if (!desc)
        return;

    bool modifier =
        wPreferences.modifier_mask && (event->xbutton.state & wPreferences.modifier_mask);
    if (desc->parent_type == WCLASS_WINDOW) {
        /* The click-to-focus grab holds the pointer synchronously. */
        XSync(dpy, False);
        if (modifier) {
            XAllowEvents(dpy, AsyncPointer, CurrentTime);
        } else if (wPreferences.focus_mode == WKF_CLICK) {
            if (wPreferences.ignore_focus_click)
                XAllowEvents(dpy, AsyncPointer, CurrentTime);
            XAllowEvents(dpy, ReplayPointer, CurrentTime);
        }
        XSync(dpy, False);
    } else if ((desc->parent_type == WCLASS_APPICON || desc->parent_type == WCLASS_MINIWINDOW ||
                desc->parent_type == WCLASS_DOCKICON) &&
               modifier) {
        XSync(dpy, False);
        XAllowEvents(dpy, AsyncPointer, CurrentTime);
        XSync(dpy, False);
    }

    if (desc->handle_mousedown)
        desc->handle_mousedown(desc, event);

    if (scr->flags2 & SCREEN_DOUBLE_CLICK) {
        scr->flags2 &= ~SCREEN_DOUBLE_CLICK;
    } else {
        scr->last_click_time = event->xbutton.time;
        scr->last_click_window = event->xbutton.window;
        scr->last_click_button = (int)event->xbutton.button;
    }
}

static void handleClientMessage(ManagedScreen *scr, XEvent *event)
{
    XClientMessageEvent *msg = &event->xclient;
    /* Ping answers come back to the root. */
    if (msg->window == scr->root_win && wPingHandleReply(msg))
        return;
    if (wNetHandleClientMessage(scr, msg))
        return;
    if (msg->message_type == wAtoms.wm_change_state) {
        if (msg->format == 32 && msg->data.l[0] == IconicState)
            if (ClientWindow *wwin = wWindowFor(msg->window))
                wClientIconifyRequest(wwin);
        return;
    }
    if (msg->message_type == wAtoms.corvane_wm_function) {
        long code = msg->data.l[0];
        if (Application *app = wAppLookup(msg->window)) {
            if (code == 10)
                wAppHideOthers(app);
            else if (code == 12)
                wAppHide(app);
        } else if (ClientWindow *wwin = wWindowFor(msg->window)) {
            if (code == 10) {
                wHideOtherApplications(wwin);
            } else if (code == 12) {
                if (Application *leaderApp = wAppLookup(wClientGroupLeader(wwin)))
                    wAppHide(leaderApp);
            }
        }
        return;
    }
    if (msg->message_type == wAtoms.dnd_protocol) {
        if (!wDockDropLaunch(scr, msg))
            return;
    }
    /* Messages sent to an icon reach the client it stands for. */
    ObjDescriptor *desc = wDescriptorFor(msg->window);
    if (desc && (desc->parent_type == WCLASS_APPICON || desc->parent_type == WCLASS_DOCKICON ||
                 desc->parent_type == WCLASS_MINIWINDOW)) {
        Window client = wIconClientWindow(desc);
        if (client != None && client != msg->window) {
            XEvent forwarded = *event;
            forwarded.xclient.window = client;
            XSendEvent(dpy, client, False, NoEventMask, &forwarded);
        }
    }
}

static void handleShape(XEvent *event)
{
    XShapeEvent *shape = reinterpret_cast<XShapeEvent *>(event);
    if (shape->kind != ShapeBounding)
        return;
    if (ClientWindow *wwin = wWindowFor(shape->window))
        wClientShapeNotify(wwin, event);
}

/* ---- keys ---- */

static void handleKeyPress(ManagedScreen *scr, XEvent *event)
{
    int index = wShortcutForKey((KeyCode)event->xkey.keycode, event->xkey.state, ValidModMask);
    if (index >= 0) {
        wRunShortcutAction(scr, index, event);
        return;
    }
    if (wHandleMenuShortcut(scr, event))
        return;
    Window panel = wFocusedPanelWindow(scr);
    if (panel == None)
        return;
    if (keyForwardDepth >= MAX_KEY_FORWARD_DEPTH) {
        wwarning(_("problem with key event processing code"));
        return;
    }
    keyForwardDepth++;
    event->xkey.window = panel;
    KVHandleEvent(event);
    keyForwardDepth--;
}

static int lastWorkspace(ManagedScreen *scr)
{
    return scr->workspace_count - 1;
}

/* ---- shortcut actions ---- */

/* The action works on the focused window and is ignored unless that window
 * takes shortcuts; open menus are closed before it runs. */
#define SHORTCUT_FOCUSED 0x01
/* The action works on the clip and is ignored while the clip is off. */
#define SHORTCUT_CLIP 0x02

/* One entry of the action table. wwin is the focused window for
 * SHORTCUT_FOCUSED entries and null for the others; index is the shortcut
 * number, for actions shared by several numbers. */
typedef struct ShortcutAction {
    int number; /* the shortcut number, which must equal the entry's index */
    unsigned flags;
    void (*run)(ManagedScreen *scr, ClientWindow *wwin, int index, XEvent *event);
} ShortcutAction;

static void runRootMenu(ManagedScreen *scr, ClientWindow *, int, XEvent *event)
{
    wOpenRootMenu(scr, event->xkey.x_root, event->xkey.y_root, true);
}

static void runWindowMenu(ManagedScreen *, ClientWindow *wwin, int, XEvent *)
{
    wShortcutWindowMenu(wwin);
}

static void runWindowList(ManagedScreen *scr, ClientWindow *, int, XEvent *event)
{
    wOpenWindowListMenu(scr, event->xkey.x_root, event->xkey.y_root, true);
}

static void runMiniaturize(ManagedScreen *, ClientWindow *wwin, int, XEvent *event)
{
    wShortcutMiniaturize(wwin, event->xkey.time);
}

static void runHide(ManagedScreen *, ClientWindow *wwin, int, XEvent *)
{
    wShortcutHide(wwin);
}

static void runMaximize(ManagedScreen *, ClientWindow *wwin, int, XEvent *)
{
    wShortcutMaximize(wwin, 3);
}

static void runVMaximize(ManagedScreen *, ClientWindow *wwin, int, XEvent *)
{
    wShortcutMaximize(wwin, 2);
}

static void runSelect(ManagedScreen *, ClientWindow *wwin, int, XEvent *)
{
    wShortcutSelect(wwin);
}

static void runClipLower(ManagedScreen *scr, ClientWindow *, int, XEvent *)
{
    wClipLower(scr);
}

static void runClipRaise(ManagedScreen *scr, ClientWindow *, int, XEvent *)
{
    wClipRaise(scr);
}

static void runClipRaiseLower(ManagedScreen *scr, ClientWindow *, int, XEvent *)
{
    wClipRaiseLower(scr);
}

static void runRaise(ManagedScreen *, ClientWindow *wwin, int, XEvent *)
{
    wShortcutRaise(wwin);
}

static void runLower(ManagedScreen *, ClientWindow *wwin, int, XEvent *)
{
    wShortcutLower(wwin);
}

/* The window under the pointer, not the focused one; menus stay open when
 * the pointer is over no client. */
static void runRaiseLower(ManagedScreen *scr, ClientWindow *, int, XEvent *)
{
    Window root, child;
    int rx, ry, wx, wy;
    unsigned mask;
    if (!XQueryPointer(dpy, scr->root_win, &root, &child, &rx, &ry, &wx, &wy, &mask))
        return;
    if (ClientWindow *wwin = wWindowFor(child)) {
        wCloseMenus(scr);
        wShortcutRaiseLower(wwin);
    }
}

static void runShade(ManagedScreen *, ClientWindow *wwin, int, XEvent *)
{
    wShortcutShade(wwin);
}

static void runClose(ManagedScreen *, ClientWindow *wwin, int, XEvent *event)
{
    wShortcutClose(wwin, event->xkey.time);
}

static void runFocusNext(ManagedScreen *scr, ClientWindow *, int, XEvent *)
{
    wWindowFocusNext(scr);
}

static void runFocusPrev(ManagedScreen *scr, ClientWindow *, int, XEvent *)
{
    wWindowFocusPrev(scr);
}

static void runWorkspace(ManagedScreen *scr, ClientWindow *, int index, XEvent *)
{
    wChangeWorkspace(scr, index - WKBD_WORKSPACE1);
}

/* Past the last workspace a new one is made while there are fewer than a
 * hundred, if the preferences ask for it. */
static void runNextWorkspace(ManagedScreen *scr, ClientWindow *, int, XEvent *)
{
    int current = scr->current_workspace;
    if (current < lastWorkspace(scr))
        wChangeWorkspace(scr, current + 1);
    else if (wPreferences.advance_to_new_workspace && current <= 98)
        wChangeWorkspace(scr, current + 1);
    else if (wPreferences.cycle_workspaces)
        wChangeWorkspace(scr, 0);
}

static void runPrevWorkspace(ManagedScreen *scr, ClientWindow *, int, XEvent *)
{
    int current = scr->current_workspace;
    if (current > 0)
        wChangeWorkspace(scr, current - 1);
    else if (wPreferences.cycle_workspaces)
        wChangeWorkspace(scr, lastWorkspace(scr));
}

/* A layer is ten workspaces; a missing one is not made. */
static void runNextLayer(ManagedScreen *scr, ClientWindow *, int, XEvent *)
{
    int current = scr->current_workspace;
    if (current + 10 < scr->workspace_count)
        wChangeWorkspace(scr, current + 10);
}

static void runPrevLayer(ManagedScreen *scr, ClientWindow *, int, XEvent *)
{
    int current = scr->current_workspace;
    if (current >= 10)
        wChangeWorkspace(scr, current - 10);
}

/* Indexed by shortcut number; the unused numbers have no action. */
static constexpr ShortcutAction shortcutActions[] = {
    {WKBD_ROOTMENU, 0, runRootMenu},
    {WKBD_WINDOWMENU, SHORTCUT_FOCUSED, runWindowMenu},
    {WKBD_WINDOWLIST, 0, runWindowList},
    {WKBD_MINIATURIZE, SHORTCUT_FOCUSED, runMiniaturize},
    {WKBD_HIDE, SHORTCUT_FOCUSED, runHide},
    {WKBD_MAXIMIZE, SHORTCUT_FOCUSED, runMaximize},
    {WKBD_VMAXIMIZE, SHORTCUT_FOCUSED, runVMaximize},
    {WKBD_SELECT, SHORTCUT_FOCUSED, runSelect},
    {WKBD_CLIPLOWER, SHORTCUT_CLIP, runClipLower},
    {WKBD_CLIPRAISE, SHORTCUT_CLIP, runClipRaise},
    {WKBD_CLIPRAISELOWER, SHORTCUT_CLIP, runClipRaiseLower},
    {WKBD_RAISE, SHORTCUT_FOCUSED, runRaise},
    {WKBD_LOWER, SHORTCUT_FOCUSED, runLower},
    {WKBD_RAISELOWER, 0, runRaiseLower},
    {WKBD_SHADE, SHORTCUT_FOCUSED, runShade},
    {WKBD_CLOSE, SHORTCUT_FOCUSED, runClose},
    {WKBD_FOCUSNEXT, 0, runFocusNext},
    {WKBD_FOCUSPREV, 0, runFocusPrev},
    {18, 0, nullptr},
    {19, 0, nullptr},
    {WKBD_WORKSPACE1, 0, runWorkspace},
    {WKBD_WORKSPACE1 + 1, 0, runWorkspace},
    {WKBD_WORKSPACE1 + 2, 0, runWorkspace},
    {WKBD_WORKSPACE1 + 3, 0, runWorkspace},
    {WKBD_WORKSPACE1 + 4, 0, runWorkspace},
    {WKBD_WORKSPACE1 + 5, 0, runWorkspace},
    {WKBD_WORKSPACE1 + 6, 0, runWorkspace},
    {WKBD_WORKSPACE1 + 7, 0, runWorkspace},
    {WKBD_WORKSPACE1 + 8, 0, runWorkspace},
    {WKBD_WORKSPACE10, 0, runWorkspace},
    {WKBD_NEXTWORKSPACE, 0, runNextWorkspace},
    {WKBD_PREVWORKSPACE, 0, runPrevWorkspace},
    {WKBD_NEXTWSLAYER, 0, runNextLayer},
    {WKBD_PREVWSLAYER, 0, runPrevLayer},
};

static constexpr bool shortcutActionsInOrder()
{
    for (int i = 0; i < WKBD_LAST; i++)
        if (shortcutActions[i].number != i)
            return false;
    return true;
}

static_assert(sizeof shortcutActions / sizeof shortcutActions[0] == WKBD_LAST,
              "one action entry per shortcut number");
static_assert(shortcutActionsInOrder(), "action entries in shortcut number order");

void wRunShortcutAction(ManagedScreen *scr, int index, XEvent *event)
{
    if (index < 0 || index >= WKBD_LAST)
        return;
    const ShortcutAction *action = &shortcutActions[index];
    if (!action->run)
        return;
    ClientWindow *wwin = nullptr;
    if (action->flags & SHORTCUT_FOCUSED) {
        wwin = scr->focused_window;
        if (!wwin || !wWindowTakesShortcuts(wwin))
            return;
        wCloseMenus(scr);
    }
    if ((action->flags & SHORTCUT_CLIP) && (wPreferences.flags & WPREF_NOCLIP))
        return;
    action->run(scr, wwin, index, event);
}

/* ---- configure requests ---- */

/* A client may send configure requests far faster than they can be
 * answered (each costs round trips and a frame configure). Of a run of
 * geometry-only requests of one window that nothing else about the window
 * separates, only the last matters once the fields of the earlier ones it
 * does not set are folded into it; the earlier ones are emptied in place in
 * Xlib's queue (their window set to None) and dropped when their turn
 * comes. Stacking requests are never folded: a run stops at one, which is
 * handled in its turn, and the next run starts after it.
 *
 * One pass over the queue folds the runs of every window. Xlib walks the
 * whole queue for a pass, so a pass is made only once as many configure
 * requests have been taken as the last pass found queued: the cost stays
 * linear in the requests however they interleave. */

static constexpr unsigned long CONFIGURE_GEOMETRY = CWX | CWY | CWWidth | CWHeight | CWBorderWidth;

/* The latest request of each window's open run, while a pass lasts. */
typedef std::unordered_map<Window, XConfigureRequestEvent *> ConfigureRuns;

static unsigned long configureTakenSincePass = 0;
static unsigned long configureQueuedAtPass = 0;

/* The window a structure event is about besides the window it went to. */
static Window eventSubject(const XEvent *event)
{
    switch (event->type) {
    case CreateNotify:
        return event->xcreatewindow.window;
    case DestroyNotify:
        return event->xdestroywindow.window;
    case UnmapNotify:
        return event->xunmap.window;
    case MapNotify:
        return event->xmap.window;
    case MapRequest:
        return event->xmaprequest.window;
    case ReparentNotify:
        return event->xreparent.window;
    case ConfigureNotify:
        return event->xconfigure.window;
    case ConfigureRequest:
        return event->xconfigurerequest.window;
    case GravityNotify:
        return event->xgravity.window;
    case CirculateNotify:
        return event->xcirculate.window;
    case CirculateRequest:
        return event->xcirculaterequest.window;
    default:
        return None;
    }
}

static void foldConfigure(const XConfigureRequestEvent *from, XConfigureRequestEvent *into)
{
    unsigned long missing = from->value_mask & ~into->value_mask;
    if (missing & CWX)
        into->x = from->x;
    if (missing & CWY)
        into->y = from->y;
    if (missing & CWWidth)
        into->width = from->width;
    if (missing & CWHeight)
        into->height = from->height;
    if (missing & CWBorderWidth)
        into->border_width = from->border_width;
    into->value_mask |= missing;
}

/* Called by Xlib on each queued event in order; never takes one out. */
static Bool foldQueuedConfigure(Display *, XEvent *event, XPointer arg)
{
    ConfigureRuns *runs = reinterpret_cast<ConfigureRuns *>(arg);
    XConfigureRequestEvent *req = &event->xconfigurerequest;
    if (event->type == ConfigureRequest && req->window != None &&
        !(req->value_mask & ~CONFIGURE_GEOMETRY)) {
        auto [run, opened] = runs->try_emplace(req->window, req);
        if (!opened) {
            foldConfigure(run->second, req);
            run->second->window = None;
            run->second = req;
        }
        return False;
    }
    /* Anything else about a window ends its run. */
    if (!runs->empty()) {
        runs->erase(event->xany.window);
        if (Window subject = eventSubject(event))
            runs->erase(subject);
    }
    return False;
}

/* False when the request was folded into a later one still queued. */
static bool takeConfigureRun(XConfigureRequestEvent *req)
{
    configureTakenSincePass++;
    if (req->window == None)
        return false;
    if (req->value_mask & ~CONFIGURE_GEOMETRY)
        return true;
    int queued = QLength(req->display);
    if (queued == 0 || configureTakenSincePass < configureQueuedAtPass)
        return true;
    ConfigureRuns runs;
    runs.emplace(req->window, req);
    XEvent unused;
    XCheckIfEvent(req->display, &unused, foldQueuedConfigure, reinterpret_cast<XPointer>(&runs));
    configureTakenSincePass = 0;
    configureQueuedAtPass = (unsigned long)QLength(req->display);
    return req->window != None;
}

/* ---- the dispatcher ---- */

void wDispatchEvent(XEvent *event)
{
    if (wDeadProcessCount() > 0)
        wProcessDeadProcesses();
    wProcessExitRequests();
    if (!event)
        return;

    recordTimestamp(event);
    ManagedScreen *scr = wScreen;
    if (!scr)
        return;

    switch (event->type) {
    case KeyPress:
        handleKeyPress(scr, event);
        break;
    case ButtonPress:
        handleButton(scr, event);
        break;
    case MotionNotify:
        handleMotion(scr, event);
        break;
    case EnterNotify:
        handleEnter(scr, event);
        break;
    case LeaveNotify:
        handleLeave(event);
        break;
    case FocusIn:
        handleFocusIn(scr, event);
        break;
    case Expose:
        handleExpose(event);
        break;
    case DestroyNotify:
        handleDestroy(scr, event);
        break;
    case UnmapNotify:
        handleUnmap(event);
        break;
    case MapNotify:
        handleMapNotify(event);
        break;
    case MapRequest:
        handleMapRequest(scr, event);
        break;
    case ConfigureRequest:
        /* No window: emptied when its run was folded into a later request. */
        if (!takeConfigureRun(&event->xconfigurerequest))
            break;
        wClientConfigureRequest(wWindowFor(event->xconfigurerequest.window),
                                &event->xconfigurerequest);
        break;
    case PropertyNotify:
        handleProperty(event);
        break;
    case ColormapNotify:
        if (ClientWindow *wwin = wWindowFor(event->xcolormap.window))
            wColormapHandleNotify(wwin, &event->xcolormap);
        else if (event->xcolormap.c_new && scr && event->xcolormap.window == scr->root_win)
            wColormapRootChanged(event->xcolormap.colormap);
        break;
    case ClientMessage:
        handleClientMessage(scr, event);
        break;
    /* No MappingNotify comes here: the toolkit refreshes the keyboard map
     * for it and keeps the event. */
    case ConfigureNotify:
        wMonitorsHandleEvent(scr, event);
        break;
    default:
        if (wShapeSupported && event->type == wShapeEventBase + ShapeNotify)
            handleShape(event);
        else
            wMonitorsHandleEvent(scr, event);
        break;
    }
}
