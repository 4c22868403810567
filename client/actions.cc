/* Focus and window actions: the keyboard focus by input model and focus
 * mode, the focus list order and the owner marks of transients, focus
 * cycling, shading with its animation, maximizing, miniaturizing and
 * hiding as far as windows go (the miniwindows and the applications are
 * reached through their own operations), closing and killing, the zoom
 * animation, refreshing the screen, colormap installation, and the
 * dispatcher's focus routes and shortcut actions. */
#include "client/actions.h"

#include <math.h>
#include <stdlib.h>

#include <vector>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "client/framewin.h"
#include "client/netping.h"
#include "client/netwm.h"
#include "client/placement.h"
#include "client/stacking.h"
#include "client/window.h"
#include "config/preferences.h"
#include "config/wconfig.h"
#include "core/corewin.h"
#include "core/event.h"
#include "core/globals.h"
#include "core/monitors.h"
#include "core/screen.h"
#include "core/sound.h"
#include "core/startup.h"
#include "icons/icons.h"
#include "menus/menu.h"
#include "state/session.h"
#include "toolkit/ostrel.h"
#include "toolkit/util/wutil.h"

/* The events a client window selects (as the lifecycle sets them); shading,
 * miniaturizing and hiding drop StructureNotify for their own unmaps so
 * that the window is not taken as withdrawn. */
#define CLIENT_EVENT_MASK                                                                          \
    (EnterWindowMask | LeaveWindowMask | StructureNotifyMask | FocusChangeMask |                   \
     PropertyChangeMask | ColormapChangeMask)

/* Sound event codes. */
enum {
    SOUND_SHADE = 1001,
    SOUND_UNSHADE = 1002,
    SOUND_MAXIMIZE = 1003,
    SOUND_UNMAXIMIZE = 1004,
    SOUND_ICONIFY = 1005,
    SOUND_DEICONIFY = 1006,
    SOUND_HIDE = 1007,
    SOUND_UNHIDE = 1008,
};

/* ---- the speed table ---- */

static const WShadeSpeed shadeSpeeds[] = {
    {5, 0, 0}, {10, 0, 0}, {15, 0, 0}, {30, 0, 0}, {20, 10000, 10 * 2000 / 3},
};

const WShadeSpeed *wShadeSpeedFor(int speed)
{
    if (speed < SPEED_ULTRAFAST)
        speed = SPEED_ULTRAFAST;
    if (speed > SPEED_ULTRASLOW)
        speed = SPEED_ULTRASLOW;
    return &shadeSpeeds[speed];
}

/* ---- small helpers ---- */

/* While queued events are served inline, focus changes use CurrentTime. */
static bool processingPending = false;

static Time focusTime(void)
{
    return processingPending ? CurrentTime : LastTimestamp;
}

void wProcessPendingEvents(int count)
{
    bool saved = processingPending;
    processingPending = true;
    XEvent event;
    while (count-- > 0 && XPending(dpy) > 0) {
        XNextEvent(dpy, &event);
        KVHandleEvent(&event);
    }
    processingPending = saved;
}

static bool startingUp(ManagedScreen *scr)
{
    return (scr->flags & SCREEN_STARTING_UP) != 0;
}

static bool animate(ClientWindow *wwin)
{
    return !startingUp(wwin->screen) && !(wwin->flags3 & WFLAG3_SKIP_ANIMATION) &&
           !wPreferences.disable_animations;
}

/* The managed owner of a transient (never the root, never a cycle). */
static ClientWindow *ownerOf(ClientWindow *wwin)
{
    return wwin ? wWindowTransientOwner(wwin) : nullptr;
}

static bool isTransientOf(ClientWindow *wwin, ClientWindow *owner)
{
    return wwin && owner && wwin != owner && ownerOf(wwin) == owner;
}

static CoreWindow *frameCore(ClientWindow *wwin)
{
    return wwin && wwin->frame ? wwin->frame->core : nullptr;
}

static void setFrameState(ClientWindow *wwin, int state)
{
    if (wwin->frame)
        wFrameWindowChangeState(wwin->frame, state);
}

/* Unmaps the client without the window being taken as withdrawn. */
static void unmapClientQuietly(ClientWindow *wwin)
{
    XSelectInput(dpy, wwin->client_win, CLIENT_EVENT_MASK & ~StructureNotifyMask);
    XUnmapWindow(dpy, wwin->client_win);
    XSelectInput(dpy, wwin->client_win, CLIENT_EVENT_MASK);
}

static void syncAndServe(ManagedScreen *scr)
{
    if (startingUp(scr))
        return;
    XSync(dpy, False);
    wProcessPendingEvents(XPending(dpy));
}

/* Serves the queued exposures at once (before an animation covers them). */
static void serveExposures(void)
{
    XEvent event;
    while (XCheckMaskEvent(dpy, ExposureMask, &event))
        KVHandleEvent(&event);
}

/* The windows of the list, head first, as a copy: actions that change the
 * focus reorder the list while it is walked. */
static std::vector<ClientWindow *> windowList(ManagedScreen *scr)
{
    std::vector<ClientWindow *> out;
    for (ClientWindow *wwin = scr->focused_window; wwin; wwin = wwin->next)
        out.push_back(wwin);
    return out;
}

static bool stillManaged(ManagedScreen *scr, ClientWindow *target)
{
    for (ClientWindow *wwin = scr->focused_window; wwin; wwin = wwin->next)
        if (wwin == target)
            return true;
    return false;
}

static bool onCurrentWorkspace(ClientWindow *wwin)
{
    return WATTR(wwin, WATTR_OMNIPRESENT) ||
           wWindowWorkspace(wwin) == wwin->screen->current_workspace;
}

/* ---- focus ---- */

void wWindowFocus(ClientWindow *wwin)
{
    if (!wwin)
        return;
    setFrameState(wwin, WS_FOCUSED);
    wwin->flags |= WFLAG_FOCUSED;
    wWindowGrabButtons(wwin, true);
    wWindowListUpdate(wwin->screen, wwin, WLIST_STATE_CHANGED);
}

void wWindowUnfocus(ClientWindow *wwin)
{
    if (!wwin)
        return;
    ManagedScreen *scr = wwin->screen;
    wCloseWindowMenu(scr);
    setFrameState(wwin, (wwin->flags & WFLAG_SEMI_FOCUSED) ? WS_PFOCUSED : WS_UNFOCUSED);
    if (ClientWindow *owner = ownerOf(wwin)) {
        if (owner->flags & WFLAG_SEMI_FOCUSED) {
            owner->flags &= ~WFLAG_SEMI_FOCUSED;
            if (owner->flags & (WFLAG_MAPPED | WFLAG_SHADED))
                wWindowUnfocus(owner);
        }
    }
    wwin->flags &= ~WFLAG_FOCUSED;
    wWindowGrabButtons(wwin, false);
    wWindowListUpdate(scr, wwin, WLIST_STATE_CHANGED);
}

void wSetFocusTo(ManagedScreen *scr, ClientWindow *wwin)
{
    if (!scr)
        return;
    Time time = focusTime();
    ClientWindow *old = scr->focused_window;
    Application *oldApp = old ? wAppLookup(old->main_window) : nullptr;

    if (!wwin) {
        if (scr->no_focus_win)
            XSetInputFocus(dpy, scr->no_focus_win, RevertToParent, time);
        if (old)
            wWindowUnfocus(old);
        if (oldApp)
            wAppMenuHide(oldApp);
        return;
    }

    bool wasFocused = (wwin->flags & WFLAG_FOCUSED) != 0;
    /* The user turns to the window: a ping tells whether it still answers. */
    if (!wasFocused)
        wPingWindow(wwin);
    Application *app = wAppLookup(wwin->main_window);
    if (app)
        wAppSetLastWorkspace(app, scr->current_workspace);
    if (WATTR(wwin, WATTR_NO_FOCUSABLE))
        return;

    if (wwin->flags & WFLAG_MAPPED) {
        if (wPreferences.colormap_mode == WKF_CLICK)
            wColormapInstallForWindow(scr, wwin);
        switch (wwin->focus_mode) {
        case WFM_NO_INPUT:
            XSetInputFocus(dpy, scr->no_focus_win, RevertToParent, time);
            break;
        case WFM_PASSIVE:
        case WFM_LOCALLY_ACTIVE:
            XSetInputFocus(dpy, wwin->client_win, RevertToParent, time);
            break;
        case WFM_GLOBALLY_ACTIVE:
        default:
            break;
        }
        XFlush(dpy);
        if (wwin->protocols & WPROTO_TAKE_FOCUS)
            wClientSendProtocol(wwin, wAtoms.wm_take_focus, time);
        XSync(dpy, False);
    } else {
        XSetInputFocus(dpy, scr->no_focus_win, RevertToParent, time);
    }

    if (old != wwin) {
        ClientWindow *keptOwner = nullptr;
        if (old) {
            if (isTransientOf(old, wwin))
                wwin->flags &= ~WFLAG_SEMI_FOCUSED;
            if (isTransientOf(wwin, old))
                old->flags |= WFLAG_SEMI_FOCUSED;
            /* Focus passing between two transients of one owner keeps the
             * owner marked instead of repainting it twice. */
            ClientWindow *oldOwner = ownerOf(old);
            if (oldOwner && oldOwner == ownerOf(wwin) && (oldOwner->flags & WFLAG_SEMI_FOCUSED)) {
                keptOwner = oldOwner;
                oldOwner->flags &= ~WFLAG_SEMI_FOCUSED;
            }
            wWindowUnfocus(old);
            if (keptOwner)
                keptOwner->flags |= WFLAG_SEMI_FOCUSED;
        }
        wWindowListMoveToHead(scr, wwin);
        if (oldApp && oldApp != app)
            wAppMenuHide(oldApp);
    }

    if (ClientWindow *owner = ownerOf(wwin)) {
        if (!(owner->flags & WFLAG_SEMI_FOCUSED)) {
            owner->flags |= WFLAG_SEMI_FOCUSED;
            setFrameState(owner, WS_PFOCUSED);
        }
    }

    wWindowFocus(wwin);
    if (!wasFocused && app)
        wAppMenuShow(app, wwin);
    XFlush(dpy);
}

/* ---- focus cycling ---- */

static bool cycleCandidate(ClientWindow *wwin)
{
    return wWindowCanFocus(wwin) &&
           (!WATTR(wwin, WATTR_SKIP_WINDOW_LIST) || (wwin->flags3 & WFLAG3_INTERNAL_WINDOW));
}

ClientWindow *wWindowFocusCycleTarget(ManagedScreen *scr, ClientWindow *current, bool next)
{
    ClientWindow *best = nullptr, *wrap = nullptr;
    for (ClientWindow *wwin = scr->focused_window; wwin; wwin = wwin->next) {
        if (wwin == current || !cycleCandidate(wwin))
            continue;
        Window id = wwin->client_win;
        if (next) {
            if (current && id > current->client_win && (!best || id < best->client_win))
                best = wwin;
            if (!wrap || id < wrap->client_win)
                wrap = wwin;
        } else {
            if (current && id < current->client_win && (!best || id > best->client_win))
                best = wwin;
            if (!wrap || id > wrap->client_win)
                wrap = wwin;
        }
    }
    return best ? best : wrap;
}

static void focusCycle(ManagedScreen *scr, bool next)
{
    if (!scr)
        return;
    ClientWindow *current = scr->focused_window;
    if (current && !(current->flags & WFLAG_FOCUSED))
        current = nullptr;
    ClientWindow *target = wWindowFocusCycleTarget(scr, current, next);
    if (!target)
        return;
    wSetFocusTo(scr, target);
    if (wPreferences.circulate_raise && frameCore(target))
        wRaiseFrame(frameCore(target));
}

void wWindowFocusNext(ManagedScreen *scr)
{
    focusCycle(scr, true);
}

void wWindowFocusPrev(ManagedScreen *scr)
{
    focusCycle(scr, false);
}

/* ---- the dispatcher's focus routes ---- */

void wClientEnterNotify(ClientWindow *wwin, XCrossingEvent *event)
{
    ManagedScreen *scr = wwin->screen;
    if ((wPreferences.focus_mode == WKF_POINTER || wPreferences.focus_mode == WKF_SLOPPY) &&
        frameCore(wwin) && event->window == frameCore(wwin)->window &&
        !(wwin->flags & WFLAG_FOCUSED)) {
        wSetFocusTo(scr, wwin);
        wCancelAutoRaise(scr);
        if (wPreferences.raise_delay > 0 && !WATTR(wwin, WATTR_NO_FOCUSABLE))
            wStartAutoRaise(scr, frameCore(wwin)->window);
    }
    if (wPreferences.colormap_mode == WKF_POINTER) {
        if (event->window == wwin->client_win)
            wColormapInstallForWindow(scr, wwin);
        else
            wColormapInstallForWindow(scr, nullptr);
    }
}

void wClientFocusIn(ClientWindow *wwin)
{
    if (wwin->flags & WFLAG_FOCUSED)
        return;
    wSetFocusTo(wwin->screen, (wwin->flags & WFLAG_MAPPED) ? wwin : nullptr);
}

void wAutoRaiseWindow(ClientWindow *wwin)
{
    if (!wwin || (wwin->flags3 & WFLAG3_DESTROYED) || !frameCore(wwin))
        return;
    wRaiseFrame(frameCore(wwin));
    XSync(dpy, False);
}

Window wFocusedPanelWindow(ManagedScreen *scr)
{
    ClientWindow *wwin = scr ? scr->focused_window : nullptr;
    if (wwin && (wwin->flags & WFLAG_FOCUSED) && (wwin->flags3 & WFLAG3_INTERNAL_WINDOW))
        return wwin->client_leader;
    return None;
}

/* ---- shading ---- */

void wShadeWindow(ClientWindow *wwin)
{
    if (!wwin || (wwin->flags & WFLAG_SHADED) || !wwin->frame)
        return;
    ManagedScreen *scr = wwin->screen;
    FrameWindow *frame = wwin->frame;
    int top = frame->top_width;
    /* Without a title bar nothing of a shaded window would show. */
    if (top <= 0)
        return;
    XLowerWindow(dpy, wwin->client_win);

    if (animate(wwin)) {
        const WShadeSpeed *speed = wShadeSpeedFor(wPreferences.shade_speed);
        int h = frame->core->height;
        int step = h / speed->steps;
        if (step < 1)
            step = 1;
        int y = top;
        while (top + 1 < h) {
            XMoveWindow(dpy, wwin->client_win, 0, y);
            XResizeWindow(dpy, frame->core->window, (unsigned)frame->core->width, (unsigned)h);
            XSync(dpy, False);
            if (speed->shade_delay > 0)
                wusleep((uint32_t)speed->shade_delay);
            h -= step;
            y -= step;
        }
        XMoveWindow(dpy, wwin->client_win, 0, top);
    }
    wSoundEvent(SOUND_SHADE);
    wwin->flags3 &= ~WFLAG3_SKIP_ANIMATION;

    wwin->flags |= WFLAG_SHADED;
    wwin->flags &= ~WFLAG_MAPPED;
    unmapClientQuietly(wwin);
    wFrameWindowResize(frame, frame->core->width, top > 1 ? top - 1 : top);

    wClientSetState(wwin, IconicState, None);
    wWindowListUpdate(scr, wwin, WLIST_STATE_CHANGED);
    syncAndServe(scr);
}

void wUnshadeWindow(ClientWindow *wwin)
{
    if (!wwin || !(wwin->flags & WFLAG_SHADED) || !wwin->frame)
        return;
    ManagedScreen *scr = wwin->screen;
    FrameWindow *frame = wwin->frame;
    int top = frame->top_width, bottom = frame->bottom_width;

    wwin->flags &= ~WFLAG_SHADED;
    wwin->flags |= WFLAG_MAPPED;
    XMapWindow(dpy, wwin->client_win);

    if (animate(wwin)) {
        const WShadeSpeed *speed = wShadeSpeedFor(wPreferences.shade_speed);
        int full = top + wwin->client.height + bottom;
        int step = abs(top - wwin->client.height) / speed->steps;
        if (step < 1)
            step = 1;
        /* The client's bottom shows first: it moves down with the frame. */
        for (int h = top + bottom; h < full; h += step) {
            XMoveWindow(dpy, wwin->client_win, 0, h - bottom - wwin->client.height);
            XResizeWindow(dpy, frame->core->window, (unsigned)frame->core->width, (unsigned)h);
            XSync(dpy, False);
            if (speed->unshade_delay > 0)
                wusleep((uint32_t)speed->unshade_delay);
        }
    }
    XMoveWindow(dpy, wwin->client_win, 0, top);
    wSoundEvent(SOUND_UNSHADE);
    wwin->flags3 &= ~WFLAG3_SKIP_ANIMATION;
    wFrameWindowResizeInternal(frame, wwin->client.width, wwin->client.height);

    wClientSetState(wwin, NormalState, None);
    if (wwin->flags & WFLAG_FOCUSED)
        wSetFocusTo(scr, wwin);
    wWindowListUpdate(scr, wwin, WLIST_STATE_CHANGED);
}

/* ---- maximizing ---- */

void wMaximizeGeometry(ClientWindow *wwin, int directions, int *px, int *py, int *pwidth,
                       int *pheight)
{
    ManagedScreen *scr = wwin->screen;
    int top = wWindowTitleHeight(wwin), bottom = wWindowResizebarHeight(wwin);
    int iconSize = wPreferences.icon_size;
    int x, y, width, height; /* frame x, y; client width; frame inner height */
    /* A window fills the monitor it is on, less the strips that panels
     * reserve there (and the dock's column with NoWindowUnderDock); the
     * icons keep the screen's edges, so they count only on a monitor that
     * reaches them. */
    MonitorRect m = wWindowMonitorRect(wwin);
    int ax = m.x, ay = m.y, aw = m.width, ah = m.height;
    wNetUsableArea(scr, &ax, &ay, &aw, &ah);
    bool atLeft = m.x <= 0, atRight = m.x + m.width >= scr->scr_width;
    bool atTop = m.y <= 0, atBottom = m.y + m.height >= scr->scr_height;

    if (directions & MAX_HORIZONTAL) {
        width = aw - 2;
        x = ax;
        if (wPreferences.no_window_over_icons && (wPreferences.icon_position & IY_VERT)) {
            bool right = (wPreferences.icon_position & IY_RIGHT) != 0;
            if (right ? atRight : atLeft) {
                width -= iconSize;
                if (!right)
                    x += iconSize;
            }
        }
    } else {
        width = wwin->client.width;
        x = wwin->frame_x;
    }

    if (directions & MAX_VERTICAL) {
        height = ah - 2;
        y = ay;
        if (wPreferences.no_window_over_icons && !(wPreferences.icon_position & IY_VERT)) {
            bool topIcons = (wPreferences.icon_position & IY_TOP) != 0;
            if (topIcons ? atTop : atBottom) {
                height -= iconSize;
                if (topIcons)
                    y += iconSize;
            }
        }
    } else {
        height = wwin->client.height + top + bottom;
        y = wwin->frame_y;
    }

    *px = x;
    *py = y;
    *pwidth = width;
    *pheight = height - top - bottom;
}

void wMaximizeWindow(ClientWindow *wwin, int directions)
{
    if (!wwin || !(directions & MAX_BOTH))
        return;
    if (wwin->flags & WFLAG_SHADED) {
        wwin->flags3 |= WFLAG3_SKIP_ANIMATION;
        wUnshadeWindow(wwin);
    }
    wwin->flags &= ~WFLAG_MAXIMIZED;
    if (directions & MAX_HORIZONTAL)
        wwin->flags |= WFLAG_MAXIMIZED_HORIZ;
    if (directions & MAX_VERTICAL)
        wwin->flags |= WFLAG_MAXIMIZED_VERT;
    wwin->old_geometry.x = wwin->frame_x;
    wwin->old_geometry.y = wwin->frame_y;
    wwin->old_geometry.width = wwin->client.width;
    wwin->old_geometry.height = wwin->client.height;

    int x, y, width, height;
    wMaximizeGeometry(wwin, directions, &x, &y, &width, &height);
    wWindowConstrainSize(wwin, &width, &height);
    wWindowConfigure(wwin, x, y, width, height);
    wSoundEvent(SOUND_MAXIMIZE);
    wWindowListUpdate(wwin->screen, wwin, WLIST_STATE_CHANGED);
}

void wUnmaximizeWindow(ClientWindow *wwin)
{
    if (!wwin)
        return;
    if (wwin->flags & WFLAG_SHADED) {
        wwin->flags3 |= WFLAG3_SKIP_ANIMATION;
        wUnshadeWindow(wwin);
    }
    int x = (wwin->flags & WFLAG_MAXIMIZED_HORIZ) ? wwin->old_geometry.x : wwin->frame_x;
    int y = (wwin->flags & WFLAG_MAXIMIZED_VERT) ? wwin->old_geometry.y : wwin->frame_y;
    wwin->flags &= ~WFLAG_MAXIMIZED;
    wWindowConfigure(wwin, x, y, wwin->old_geometry.width, wwin->old_geometry.height);
    wSoundEvent(SOUND_UNMAXIMIZE);
    wWindowListUpdate(wwin->screen, wwin, WLIST_STATE_CHANGED);
}

/* ---- monitors that change ---- */

bool wBringWindowIntoView(ClientWindow *wwin)
{
    if (!wwin || !wwin->frame)
        return false;
    int x = wwin->frame_x, y = wwin->frame_y;
    if (!wKeepWindowReachable(wwin->screen, &x, &y, wwin->frame->core->width,
                              wwin->frame->core->height))
        return false;
    wWindowConfigure(wwin, x, y, wwin->client.width, wwin->client.height);
    return true;
}

/* x, y of a frame fw x fh moved from monitor from to monitor to: the same
 * offset from the top left corner, kept inside the new monitor as far as
 * the frame fits. */
static void carryOver(const MonitorRect &from, const MonitorRect &to, int fw, int fh, int *x,
                      int *y)
{
    long long nx = (long long)to.x + (*x - (long long)from.x);
    long long ny = (long long)to.y + (*y - (long long)from.y);
    if (nx + fw > (long long)to.x + to.width)
        nx = (long long)to.x + to.width - fw;
    if (nx < to.x)
        nx = to.x;
    if (ny + fh > (long long)to.y + to.height)
        ny = (long long)to.y + to.height - fh;
    if (ny < to.y)
        ny = to.y;
    *x = (int)nx;
    *y = (int)ny;
}

static bool sameRect(const MonitorRect &a, const MonitorRect &b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

void wWindowsFollowMonitors(ManagedScreen *scr, const MonitorRect *old, int old_count)
{
    /* Every window, on every workspace; the list is walked both ways from
     * its head so that none is missed. */
    std::vector<ClientWindow *> all = windowList(scr);
    for (ClientWindow *wwin = scr->focused_window ? scr->focused_window->prev : nullptr; wwin;
         wwin = wwin->prev)
        all.push_back(wwin);
    for (ClientWindow *wwin : all) {
        int fw = wwin->frame ? wwin->frame->core->width : wwin->client.width;
        int fh = wwin->frame ? wwin->frame->core->height : wwin->client.height;
        int x = wwin->frame_x, y = wwin->frame_y;
        int oi = wMonitorIndexForRect(old, old_count, x, y, fw, fh);
        bool kept = oi < 0;
        for (int i = 0; !kept && i < scr->monitor_count; i++)
            kept = sameRect(old[oi], scr->monitors[i]);
        if (kept) {
            if (wKeepWindowReachable(scr, &x, &y, fw, fh))
                wWindowConfigure(wwin, x, y, wwin->client.width, wwin->client.height);
            continue;
        }
        /* Its monitor went or changed: it goes to the monitor that took most
         * of the old one's place, or the nearest. */
        const MonitorRect &from = old[oi];
        int ni = wMonitorIndexForRect(scr->monitors, scr->monitor_count, from.x, from.y, from.width,
                                      from.height);
        const MonitorRect &to = scr->monitors[ni];
        if (wwin->flags & WFLAG_MAXIMIZED) {
            int ox = wwin->old_geometry.x, oy = wwin->old_geometry.y;
            carryOver(from, to, wwin->old_geometry.width, wwin->old_geometry.height, &ox, &oy);
            wwin->old_geometry.x = ox;
            wwin->old_geometry.y = oy;
        }
        NetWindow *nw = wwin->net;
        if (nw && (nw->state & WNET_STATE_FULLSCREEN)) {
            /* It covers the new monitor, and leaving full screen brings it
             * back there. */
            if (nw->fullscreen_saved)
                carryOver(from, to, nw->saved.width, nw->saved.height, &nw->saved.x, &nw->saved.y);
            wWindowConfigure(wwin, to.x, to.y, to.width, to.height);
            wClientSendConfigureNotify(wwin);
            continue;
        }
        carryOver(from, to, fw, fh, &x, &y);
        wWindowConfigure(wwin, x, y, wwin->client.width, wwin->client.height);
        if (wwin->flags & WFLAG_MAXIMIZED) {
            int mx, my, mw, mh;
            int directions = 0;
            if (wwin->flags & WFLAG_MAXIMIZED_HORIZ)
                directions |= MAX_HORIZONTAL;
            if (wwin->flags & WFLAG_MAXIMIZED_VERT)
                directions |= MAX_VERTICAL;
            wMaximizeGeometry(wwin, directions, &mx, &my, &mw, &mh);
            wWindowConstrainSize(wwin, &mw, &mh);
            wWindowConfigure(wwin, mx, my, mw, mh);
        }
    }
}

/* ---- the zoom animation ---- */

void wZoomAnimation(ManagedScreen *scr, int fx, int fy, int fw, int fh, int tx, int ty, int tw,
                    int th)
{
    const int frames = 13;
    double x = fx, y = fy, w = fw, h = fh;
    double dx = (tx - fx) / 16.0, dy = (ty - fy) / 16.0;
    double dw = (tw - fw) / 16.0, dh = (th - fh) / 16.0;
    double angle = 0;
    wGrabServer();
    for (int i = 0; i < frames; i++) {
        double cy = y + h / 2, e = cos(angle) * h / 2;
        double d = w / 10 - sin(angle) * w / 5;
        XPoint points[5];
        points[0].x = (short)(x + d);
        points[0].y = (short)(cy - e);
        points[1].x = (short)(x + w - d);
        points[1].y = (short)(cy - e);
        points[2].x = (short)(x + w + d);
        points[2].y = (short)(cy + e);
        points[3].x = (short)(x - d);
        points[3].y = (short)(cy + e);
        points[4] = points[0];
        XDrawLines(dpy, scr->root_win, scr->frame_gc, points, 5, CoordModeOrigin);
        XFlush(dpy);
        wusleep(1000);
        XDrawLines(dpy, scr->root_win, scr->frame_gc, points, 5, CoordModeOrigin);
        x += dx;
        y += dy;
        w += dw;
        h += dh;
        angle += 0.2617994;
        if (angle > M_PI)
            angle = M_PI;
    }
    wUngrabServer();
    XFlush(dpy);
}

/* The rectangle of a frame and of a miniwindow, for the animation. */
static void frameRect(ClientWindow *wwin, int *x, int *y, int *width, int *height)
{
    *x = wwin->frame_x;
    *y = wwin->frame_y;
    *width = wwin->frame ? wwin->frame->core->width : wwin->client.width;
    *height = wwin->frame ? wwin->frame->core->height : wwin->client.height;
}

static bool iconRect(ClientWindow *wwin, int *x, int *y, int *width, int *height)
{
    CoreWindow *core = wwin->icon ? wIconCore(wwin->icon) : nullptr;
    if (!core)
        return false;
    *x = wwin->icon_x;
    *y = wwin->icon_y;
    *width = core->width;
    *height = core->height;
    return true;
}

/* ---- miniaturizing ---- */

/* The transients of wwin (recursively) that go into its miniwindow with it. */
static void miniaturizeTransients(ClientWindow *wwin, std::vector<ClientWindow *> &seen)
{
    seen.push_back(wwin);
    for (ClientWindow *other : windowList(wwin->screen)) {
        if (!isTransientOf(other, wwin) || other->icon)
            continue;
        bool visited = false;
        for (ClientWindow *seenWindow : seen)
            visited = visited || seenWindow == other;
        if (visited)
            continue;
        if (other->flags & (WFLAG_MAPPED | WFLAG_SHADED)) {
            other->flags |= WFLAG_MINIATURIZED;
            if (!(other->flags & WFLAG_SHADED))
                unmapClientQuietly(other);
            other->flags &= ~WFLAG_MAPPED;
            if (other->frame)
                XUnmapWindow(dpy, other->frame->core->window);
            if (!(other->flags & WFLAG_SHADED))
                wClientSetState(other, IconicState, None);
            wWindowListUpdate(other->screen, other, WLIST_STATE_CHANGED);
        }
        miniaturizeTransients(other, seen);
    }
}

static void deiconifyTransients(ClientWindow *wwin, std::vector<ClientWindow *> &seen)
{
    seen.push_back(wwin);
    for (ClientWindow *other : windowList(wwin->screen)) {
        if (!isTransientOf(other, wwin) || other->icon)
            continue;
        bool visited = false;
        for (ClientWindow *seenWindow : seen)
            visited = visited || seenWindow == other;
        if (visited)
            continue;
        if (other->flags & WFLAG_MINIATURIZED) {
            other->flags &= ~WFLAG_MINIATURIZED;
            if (!(other->flags & WFLAG_SHADED)) {
                other->flags |= WFLAG_MAPPED;
                XMapWindow(dpy, other->client_win);
            }
            if (other->frame)
                XMapWindow(dpy, other->frame->core->window);
            if (!(other->flags & WFLAG_SHADED))
                wClientSetState(other, NormalState, None);
            wWindowListUpdate(other->screen, other, WLIST_STATE_CHANGED);
        }
        deiconifyTransients(other, seen);
    }
}

/* A window that cannot go into a miniwindow stays on the screen: frame and
 * client mapped, WM_STATE Normal, so that it is never lost. */
static void keepShown(ClientWindow *wwin)
{
    wwin->flags &= ~WFLAG_MINIATURIZED;
    if (onCurrentWorkspace(wwin) && wwin->frame) {
        if (!(wwin->flags & WFLAG_SHADED)) {
            XMapWindow(dpy, wwin->client_win);
            wwin->flags |= WFLAG_MAPPED;
            wClientSetState(wwin, NormalState, None);
        }
        XMapWindow(dpy, wwin->frame->core->window);
    }
}

void wIconifyWindow(ClientWindow *wwin)
{
    if (!wwin)
        return;
    ManagedScreen *scr = wwin->screen;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(dpy, wwin->client_win, &attributes))
        return;
    /* A window marked miniaturized without its miniwindow (it started so)
     * is miniaturized now. */
    if ((wwin->flags & WFLAG_MINIATURIZED) && wwin->icon)
        return;
    if (ClientWindow *owner = ownerOf(wwin))
        if (owner->flags & WFLAG_MINIATURIZED)
            return;

    bool here = onCurrentWorkspace(wwin);
    bool wasFocused = (wwin->flags & WFLAG_FOCUSED) != 0;
    if (here)
        XGrabPointer(dpy, scr->root_win, False, ButtonMotionMask | ButtonReleaseMask, GrabModeAsync,
                     GrabModeAsync, None, None, CurrentTime);

    if (!wwin->icon)
        wwin->icon = wIconForWindow(wwin);
    if (!wwin->icon) {
        if (here)
            XUngrabPointer(dpy, CurrentTime);
        wwin->flags3 &= ~WFLAG3_SKIP_ANIMATION;
        keepShown(wwin);
        return;
    }
    wwin->flags |= WFLAG_MINIATURIZED;
    wwin->flags &= ~WFLAG_MAPPED;

    std::vector<ClientWindow *> seen;
    miniaturizeTransients(wwin, seen);

    CoreWindow *iconCore = wIconCore(wwin->icon);
    if (here) {
        XUngrabPointer(dpy, CurrentTime);
        unmapClientQuietly(wwin);
        if (wwin->frame)
            XUnmapWindow(dpy, wwin->frame->core->window);
        XSync(dpy, False);
        wClientSetState(wwin, IconicState, iconCore ? iconCore->window : None);
        serveExposures();
        int fx, fy, fw, fh, ix, iy, iw, ih;
        if (animate(wwin) && iconRect(wwin, &ix, &iy, &iw, &ih)) {
            frameRect(wwin, &fx, &fy, &fw, &fh);
            wZoomAnimation(scr, fx, fy, fw, fh, ix, iy, iw, ih);
        }
    } else {
        /* On another workspace the frame is not shown already. */
        unmapClientQuietly(wwin);
        wClientSetState(wwin, IconicState, iconCore ? iconCore->window : None);
    }
    wwin->flags3 &= ~WFLAG3_SKIP_ANIMATION;

    if (iconCore) {
        if (here || wPreferences.sticky_icons)
            XMapWindow(dpy, iconCore->window);
        if (iconCore->stacking) {
            if (!wIsInStackList(iconCore))
                wAddToStackList(iconCore);
            wLowerFrame(iconCore);
        }
    }

    if (here) {
        /* Asynchronous: a click on a miniwindow is never handed on, and
         * holding the pointer at each press lost the second press of a quick
         * double click on a busy machine. */
        if (iconCore)
            XGrabButton(dpy, AnyButton, AnyModifier, iconCore->window, True,
                        ButtonPressMask | ButtonReleaseMask | ButtonMotionMask, GrabModeAsync,
                        GrabModeAsync, None, None);
        if (wasFocused) {
            ClientWindow *next = nullptr;
            if (wPreferences.focus_mode == WKF_CLICK)
                for (ClientWindow *candidate = wwin->next; candidate; candidate = candidate->next)
                    if (wWindowCanFocus(candidate) &&
                        !(candidate->flags & (WFLAG_MINIATURIZED | WFLAG_HIDDEN))) {
                        next = candidate;
                        break;
                    }
            wSetFocusTo(scr, next);
        } else if (wPreferences.focus_mode != WKF_CLICK) {
            wSetFocusTo(scr, nullptr);
        }
        syncAndServe(scr);
        /* The events served may have taken the window away. */
        if (!stillManaged(scr, wwin))
            return;
    }

    if ((wwin->flags2 & WFLAG2_SELECTED) && !wIconIsSelected(wwin->icon))
        wIconToggleSelection(wwin->icon);
    wWindowListUpdate(scr, wwin, WLIST_STATE_CHANGED);
    if (here)
        wSoundEvent(SOUND_ICONIFY);
}

void wDeiconifyWindow(ClientWindow *wwin)
{
    if (!wwin)
        return;
    ManagedScreen *scr = wwin->screen;
    wWindowChangeWorkspace(wwin, scr->current_workspace);
    if (!(wwin->flags & WFLAG_MINIATURIZED))
        return;

    wwin->flags &= ~WFLAG_MINIATURIZED;
    if (!(wwin->flags & WFLAG_SHADED))
        wwin->flags |= WFLAG_MAPPED;
    CoreWindow *iconCore = wwin->icon ? wIconCore(wwin->icon) : nullptr;
    if (wwin->icon && wIconIsSelected(wwin->icon))
        wIconToggleSelection(wwin->icon);
    if (iconCore)
        XUnmapWindow(dpy, iconCore->window);
    int fx, fy, fw, fh, ix, iy, iw, ih;
    if (animate(wwin) && iconRect(wwin, &ix, &iy, &iw, &ih)) {
        frameRect(wwin, &fx, &fy, &fw, &fh);
        wZoomAnimation(scr, ix, iy, iw, ih, fx, fy, fw, fh);
    }
    wwin->flags3 &= ~WFLAG3_SKIP_ANIMATION;

    wGrabServer();
    if (!(wwin->flags & WFLAG_SHADED))
        XMapWindow(dpy, wwin->client_win);
    if (wwin->frame) {
        XMapWindow(dpy, wwin->frame->core->window);
        wRaiseFrame(wwin->frame->core);
    }
    if (!(wwin->flags & WFLAG_SHADED))
        wClientSetState(wwin, NormalState, None);
    std::vector<ClientWindow *> seen;
    deiconifyTransients(wwin, seen);
    if (wwin->icon) {
        if (iconCore) {
            if (iconCore->stacking && wIsInStackList(iconCore))
                wRemoveFromStackList(iconCore);
            XUngrabButton(dpy, AnyButton, AnyModifier, iconCore->window);
        }
        wIconFree(wwin->icon);
        wwin->icon = nullptr;
    }
    wUngrabServer();

    if (wPreferences.focus_mode == WKF_CLICK || wPreferences.focus_mode == WKF_SLOPPY)
        wSetFocusTo(scr, wwin);
    syncAndServe(scr);
    if (wPreferences.auto_arrange_icons)
        wTidyIcons(scr, false);
    if (!stillManaged(scr, wwin))
        return;
    wWindowListUpdate(scr, wwin, WLIST_STATE_CHANGED);
    wSoundEvent(SOUND_DEICONIFY);
}

/* ---- hiding ---- */

void wHideWindow(ClientWindow *wwin, int ix, int iy, int iw, int ih, bool anim)
{
    if (!wwin)
        return;
    ManagedScreen *scr = wwin->screen;
    if (wwin->flags & WFLAG_MINIATURIZED) {
        if (CoreWindow *iconCore = wwin->icon ? wIconCore(wwin->icon) : nullptr)
            XUnmapWindow(dpy, iconCore->window);
        wwin->flags |= WFLAG_HIDDEN;
        return;
    }
    if (wwin->flags3 & WFLAG3_HAS_INSPECTOR)
        wInspectorHide(wwin);
    wwin->flags |= WFLAG_HIDDEN;
    wwin->flags &= ~WFLAG_MAPPED;
    unmapClientQuietly(wwin);
    if (wwin->frame)
        XUnmapWindow(dpy, wwin->frame->core->window);
    serveExposures();
    if (anim && animate(wwin)) {
        int fx, fy, fw, fh;
        frameRect(wwin, &fx, &fy, &fw, &fh);
        wZoomAnimation(scr, fx, fy, fw, fh, ix, iy, iw, ih);
    }
    wwin->flags3 &= ~WFLAG3_SKIP_ANIMATION;
    wWindowListUpdate(scr, wwin, WLIST_STATE_CHANGED);
    wSoundEvent(SOUND_HIDE);
}

void wUnhideWindow(ClientWindow *wwin, int ix, int iy, int iw, int ih, bool anim, bool bringHere)
{
    if (!wwin)
        return;
    ManagedScreen *scr = wwin->screen;
    if (bringHere)
        wWindowChangeWorkspace(wwin, scr->current_workspace);
    wwin->flags &= ~WFLAG_HIDDEN;
    wwin->flags |= WFLAG_MAPPED;
    if (anim && animate(wwin)) {
        int fx, fy, fw, fh;
        frameRect(wwin, &fx, &fy, &fw, &fh);
        wZoomAnimation(scr, ix, iy, iw, ih, fx, fy, fw, fh);
    }
    wwin->flags3 &= ~WFLAG3_SKIP_ANIMATION;
    if (!(wwin->flags & WFLAG_SHADED))
        XMapWindow(dpy, wwin->client_win);
    else
        wwin->flags &= ~WFLAG_MAPPED;
    if (wwin->frame) {
        XMapWindow(dpy, wwin->frame->core->window);
        wRaiseFrame(wwin->frame->core);
    }
    if (wwin->flags3 & WFLAG3_HAS_INSPECTOR)
        wInspectorShow(wwin);
    wWindowListUpdate(scr, wwin, WLIST_STATE_CHANGED);
    wSoundEvent(SOUND_UNHIDE);
}

void wHideApplication(Application *app)
{
    if (!app) {
        wwarning(_("trying to hide a non grouped window"));
        return;
    }
    /* Hiding the windows of an application goes through the application
     * record and its icon; wAppHide is where it is done. */
    wAppHide(app);
}

void wUnhideApplication(Application *app, bool deiconifyToo, bool bringHere)
{
    if (app)
        wAppUnhide(app, deiconifyToo, bringHere);
}

void wHideOtherApplications(ClientWindow *wwin)
{
    if (!wwin)
        return;
    ManagedScreen *scr = wwin->screen;
    Application *ownApp = wAppLookup(wwin->main_window);
    std::vector<Application *> hidden;
    for (ClientWindow *other : windowList(scr)) {
        if (other == wwin || !stillManaged(scr, other) || !onCurrentWorkspace(other))
            continue;
        if ((other->flags & (WFLAG_MINIATURIZED | WFLAG_HIDDEN)) ||
            (other->flags3 & WFLAG3_INTERNAL_WINDOW) || WATTR(other, WATTR_NO_HIDE_OTHERS))
            continue;
        if (other->main_window == None) {
            if (!WATTR(other, WATTR_NO_MINIATURIZABLE)) {
                other->flags3 |= WFLAG3_SKIP_ANIMATION;
                wIconifyWindow(other);
            }
            continue;
        }
        Application *app = wAppLookup(other->main_window);
        if (other->main_window == wwin->main_window || (app && app == ownApp))
            continue;
        if (app) {
            bool done = false;
            for (Application *h : hidden)
                done = done || h == app;
            if (!done) {
                hidden.push_back(app);
                wAppSetNoAnimation(app);
                wHideApplication(app);
            }
        } else if (!WATTR(other, WATTR_NO_MINIATURIZABLE)) {
            other->flags3 |= WFLAG3_SKIP_ANIMATION;
            wIconifyWindow(other);
        }
    }
}

void wShowAllWindows(ManagedScreen *scr)
{
    if (!scr)
        return;
    for (ClientWindow *wwin : windowList(scr)) {
        if (!stillManaged(scr, wwin) || (wwin->flags3 & WFLAG3_INTERNAL_WINDOW) ||
            !onCurrentWorkspace(wwin))
            continue;
        if (wwin->flags & WFLAG_MINIATURIZED) {
            wwin->flags3 |= WFLAG3_SKIP_ANIMATION;
            wDeiconifyWindow(wwin);
        } else if (wwin->flags & WFLAG_HIDDEN) {
            if (Application *app = wAppLookup(wwin->main_window)) {
                wUnhideApplication(app, false, false);
            } else {
                wwin->flags3 |= WFLAG3_SKIP_ANIMATION;
                wDeiconifyWindow(wwin);
            }
        }
    }
    wSetFocusTo(scr, scr->focused_window);
}

/* ---- closing ---- */

bool wWindowClose(ClientWindow *wwin, Time time)
{
    if (!wwin)
        return false;
    /* A client that does not answer would not close either. */
    if (wPingNotResponding(wwin)) {
        wPingOfferKill(wwin);
        return true;
    }
    if (!(wwin->protocols & WPROTO_DELETE_WINDOW))
        return false;
    wClientSendProtocol(wwin, wAtoms.wm_delete_window, time);
    wPingWindow(wwin);
    return true;
}

void wWindowKill(ClientWindow *wwin)
{
    if (wwin)
        wClientKill(wwin);
}

/* ---- the screen ---- */

void wRefreshDesktop(ManagedScreen *scr)
{
    XSetWindowAttributes attributes;
    attributes.backing_store = NotUseful;
    attributes.save_under = False;
    attributes.override_redirect = True;
    Window w =
        XCreateWindow(dpy, scr->root_win, 0, 0, (unsigned)scr->scr_width, (unsigned)scr->scr_height,
                      0, CopyFromParent, CopyFromParent, CopyFromParent,
                      CWBackingStore | CWSaveUnder | CWOverrideRedirect, &attributes);
    XMapRaised(dpy, w);
    XDestroyWindow(dpy, w);
    XFlush(dpy);
}

/* ---- colormaps ---- */

/* The current and the last requested colormap windows are kept as client
 * window ids and looked up again, so that a window unmanaged meanwhile is
 * never touched; None stands for the root. */
static Colormap installedColormap = None;
static Window currentColormapWindow = None;
static Window lastRequestedColormapWindow = None;
static int colormapBlockCount = 0;

static ClientWindow *colormapWindowRecord(Window id)
{
    if (id == None || !wScreen)
        return nullptr;
    return wWindowForClient(wScreen, id);
}

/* The root window's colormap, read once and then followed through the
 * root's ColormapNotify events. */
static Colormap rootWindowColormap = None;

/* False when the window does not exist (any more). */
static bool installColormapOf(ManagedScreen *scr, Window window)
{
    Colormap colormap = None;
    ClientWindow *wwin = wWindowForClient(scr, window);
    if (wwin && wwin->client_win == window) {
        colormap = wwin->colormap;
    } else if (window == scr->root_win && rootWindowColormap != None) {
        colormap = rootWindowColormap;
    } else {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(dpy, window, &attributes))
            return false;
        colormap = attributes.colormap;
        if (window == scr->root_win)
            rootWindowColormap = colormap;
    }
    if (colormap == None)
        colormap = scr->root_colormap;
    if (colormap != installedColormap) {
        XInstallColormap(dpy, colormap);
        installedColormap = colormap;
    }
    return true;
}

static void installFor(ManagedScreen *scr, ClientWindow *wwin)
{
    if (!wwin) {
        installColormapOf(scr, scr->root_win);
        return;
    }
    /* A listed window found gone leaves the list, so that it costs a
     * failed request once and not at every focus change. */
    bool selfListed = false;
    bool dropped = false;
    for (int i = wwin->cmap_window_no - 1; i >= 0; i--) {
        Window listed = wwin->cmap_windows[i];
        if (listed == wwin->client_win)
            selfListed = true;
        if (!installColormapOf(scr, listed)) {
            wwin->cmap_windows[i] = None;
            dropped = true;
        }
    }
    if (dropped) {
        int kept = 0;
        for (int i = 0; i < wwin->cmap_window_no; i++)
            if (wwin->cmap_windows[i] != None)
                wwin->cmap_windows[kept++] = wwin->cmap_windows[i];
        wwin->cmap_window_no = kept;
    }
    if (!selfListed)
        installColormapOf(scr, wwin->client_win);
}

void wColormapInstallForWindow(ManagedScreen *scr, ClientWindow *wwin)
{
    if (!scr)
        return;
    currentColormapWindow = wwin ? wwin->client_win : None;
    lastRequestedColormapWindow = currentColormapWindow;
    if (colormapBlockCount > 0)
        return;
    installFor(scr, wwin);
}

ClientWindow *wColormapCurrentWindow(void)
{
    return colormapWindowRecord(currentColormapWindow);
}

void wColormapReinstall(void)
{
    if (wScreen)
        wColormapInstallForWindow(wScreen, colormapWindowRecord(currentColormapWindow));
}

void wColormapBlock(void)
{
    if (colormapBlockCount++ == 0 && wScreen) {
        Window requested = lastRequestedColormapWindow;
        currentColormapWindow = None;
        installFor(wScreen, nullptr);
        lastRequestedColormapWindow = requested;
    }
}

void wColormapUnblock(void)
{
    if (colormapBlockCount <= 0)
        return;
    if (--colormapBlockCount == 0 && wScreen)
        wColormapInstallForWindow(wScreen, colormapWindowRecord(lastRequestedColormapWindow));
}

void wColormapRootChanged(Colormap colormap)
{
    rootWindowColormap = colormap;
}

void wColormapHandleNotify(ClientWindow *wwin, XColormapEvent *event)
{
    bool reinstall = false;
    XEvent next;
    for (;;) {
        if (event->c_new && wwin && wwin->client_win == event->window)
            wwin->colormap = event->colormap;
        if (event->c_new) {
            if (wwin && wwin->client_win == currentColormapWindow &&
                currentColormapWindow != None) {
                if (wwin->cmap_window_no == 0)
                    installedColormap = event->colormap;
                reinstall = true;
            }
        } else if (event->colormap == installedColormap) {
            if (event->state == ColormapUninstalled)
                reinstall = true;
            else if (event->state == ColormapInstalled)
                reinstall = false;
        }
        if (!XCheckTypedEvent(dpy, ColormapNotify, &next))
            break;
        event = &next.xcolormap;
        wwin = wWindowFor(event->window);
    }
    if (reinstall && installedColormap != None)
        XInstallColormap(dpy, installedColormap);
}

/* ---- shortcut actions on the focused window ---- */

bool wWindowTakesShortcuts(ClientWindow *wwin)
{
    return wwin && !(wwin->flags & WFLAG_MINIATURIZED) &&
           (wwin->flags & (WFLAG_MAPPED | WFLAG_SHADED)) && (wwin->flags & WFLAG_FOCUSED);
}

void wShortcutMiniaturize(ClientWindow *wwin, Time time)
{
    if (wwin->protocols & WPROTO_MINIATURIZE_WINDOW)
        wClientSendProtocol(wwin, wAtoms.corvane_wm_miniaturize_window, time);
    else if (!WATTR(wwin, WATTR_NO_MINIATURIZABLE))
        wIconifyWindow(wwin);
}

void wShortcutHide(ClientWindow *wwin)
{
    ClientWindow *leader = wWindowForClient(wwin->screen, wwin->main_window);
    if (leader && WATTR(leader, WATTR_NO_APPICON))
        return;
    wHideApplication(wAppLookup(wwin->main_window));
}

void wShortcutMaximize(ClientWindow *wwin, int directions)
{
    if (WATTR(wwin, WATTR_NO_RESIZABLE))
        return;
    if (wwin->flags & WFLAG_MAXIMIZED)
        wUnmaximizeWindow(wwin);
    else
        wMaximizeWindow(wwin, directions);
}

void wShortcutRaise(ClientWindow *wwin)
{
    if (frameCore(wwin))
        wRaiseFrame(frameCore(wwin));
}

void wShortcutLower(ClientWindow *wwin)
{
    if (frameCore(wwin))
        wLowerFrame(frameCore(wwin));
}

void wShortcutRaiseLower(ClientWindow *wwin)
{
    if (frameCore(wwin))
        wRaiseLowerFrame(frameCore(wwin));
}

void wShortcutShade(ClientWindow *wwin)
{
    if (WATTR(wwin, WATTR_NO_SHADEABLE))
        return;
    if (wwin->flags & WFLAG_SHADED)
        wUnshadeWindow(wwin);
    else
        wShadeWindow(wwin);
}

void wShortcutClose(ClientWindow *wwin, Time time)
{
    if (!WATTR(wwin, WATTR_NO_CLOSABLE))
        wWindowClose(wwin, time);
}

void wCloseAllClients(ManagedScreen *scr)
{
    if (!scr)
        return;
    for (ClientWindow *wwin : windowList(scr)) {
        if (wwin->flags3 & WFLAG3_INTERNAL_WINDOW)
            continue;
        if (wwin->protocols & WPROTO_DELETE_WINDOW)
            wClientSendProtocol(wwin, wAtoms.wm_delete_window, LastTimestamp);
        else
            wClientKill(wwin);
    }
}
