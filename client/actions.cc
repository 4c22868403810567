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

#include "core/corewin.h"
#include "core/event.h"
#include "client/framewin.h"
#include "core/globals.h"
#include "toolkit/ostrel.h"
#include "client/placement.h"
#include "config/preferences.h"
#include "core/screen.h"
#include "icons/icons.h"
#include "menus/menu.h"
#include "state/session.h"
#include "core/sound.h"
#include "core/startup.h"
#include "client/stacking.h"
#include "config/wconfig.h"
#include "client/window.h"
#include "toolkit/util/wutil.h"

/* The events a client window selects (as the lifecycle sets them); shading,
 * miniaturizing and hiding drop StructureNotify for their own unmaps so
 * that the window is not taken as withdrawn. */
#define CLIENT_EVENT_MASK                                                                        \
    (EnterWindowMask | LeaveWindowMask | StructureNotifyMask | FocusChangeMask |                 \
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
    {5, 0, 0},
    {10, 0, 0},
    {15, 0, 0},
    {30, 0, 0},
    {20, 10000, 10 * 2000 / 3},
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

static bool animate(ClientWindow *w)
{
    return !startingUp(w->screen) && !(w->flags3 & WFLAG3_SKIP_ANIMATION) &&
           !wPreferences.disable_animations;
}

/* The managed owner of a transient (never the root, never a cycle). */
static ClientWindow *ownerOf(ClientWindow *w)
{
    return w ? wWindowTransientOwner(w) : nullptr;
}

static bool isTransientOf(ClientWindow *w, ClientWindow *owner)
{
    return w && owner && w != owner && ownerOf(w) == owner;
}

static CoreWindow *frameCore(ClientWindow *w)
{
    return w && w->frame ? w->frame->core : nullptr;
}

static void setFrameState(ClientWindow *w, int state)
{
    if (w->frame)
        wFrameWindowChangeState(w->frame, state);
}

/* Unmaps the client without the window being taken as withdrawn. */
static void unmapClientQuietly(ClientWindow *w)
{
    XSelectInput(dpy, w->client_win, CLIENT_EVENT_MASK & ~StructureNotifyMask);
    XUnmapWindow(dpy, w->client_win);
    XSelectInput(dpy, w->client_win, CLIENT_EVENT_MASK);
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
    for (ClientWindow *w = scr->focused_window; w; w = w->next)
        out.push_back(w);
    return out;
}

static bool stillManaged(ManagedScreen *scr, ClientWindow *target)
{
    for (ClientWindow *w = scr->focused_window; w; w = w->next)
        if (w == target)
            return true;
    return false;
}

static bool onCurrentWorkspace(ClientWindow *w)
{
    return WATTR(w, WATTR_OMNIPRESENT) || wWindowWorkspace(w) == w->screen->current_workspace;
}

/* ---- focus ---- */

void wWindowFocus(ClientWindow *w)
{
    if (!w)
        return;
    setFrameState(w, WS_FOCUSED);
    w->flags |= WFLAG_FOCUSED;
    wWindowGrabButtons(w, true);
    wWindowListUpdate(w->screen, w, WLIST_STATE_CHANGED);
}

void wWindowUnfocus(ClientWindow *w)
{
    if (!w)
        return;
    ManagedScreen *scr = w->screen;
    wCloseWindowMenu(scr);
    setFrameState(w, (w->flags & WFLAG_SEMI_FOCUSED) ? WS_PFOCUSED : WS_UNFOCUSED);
    if (ClientWindow *owner = ownerOf(w)) {
        if (owner->flags & WFLAG_SEMI_FOCUSED) {
            owner->flags &= ~WFLAG_SEMI_FOCUSED;
            if (owner->flags & (WFLAG_MAPPED | WFLAG_SHADED))
                wWindowUnfocus(owner);
        }
    }
    w->flags &= ~WFLAG_FOCUSED;
    wWindowGrabButtons(w, false);
    wWindowListUpdate(scr, w, WLIST_STATE_CHANGED);
}

void wSetFocusTo(ManagedScreen *scr, ClientWindow *w)
{
    if (!scr)
        return;
    Time time = focusTime();
    ClientWindow *old = scr->focused_window;
    Application *oldApp = old ? wAppLookup(old->main_window) : nullptr;

    if (!w) {
        if (scr->no_focus_win)
            XSetInputFocus(dpy, scr->no_focus_win, RevertToParent, time);
        if (old)
            wWindowUnfocus(old);
        if (oldApp)
            wAppMenuHide(oldApp);
        return;
    }

    bool wasFocused = (w->flags & WFLAG_FOCUSED) != 0;
    Application *app = wAppLookup(w->main_window);
    if (app)
        wAppSetLastWorkspace(app, scr->current_workspace);
    if (WATTR(w, WATTR_NO_FOCUSABLE))
        return;

    if (w->flags & WFLAG_MAPPED) {
        if (wPreferences.colormap_mode == WKF_CLICK)
            wColormapInstallForWindow(scr, w);
        switch (w->focus_mode) {
        case WFM_NO_INPUT:
            XSetInputFocus(dpy, scr->no_focus_win, RevertToParent, time);
            break;
        case WFM_PASSIVE:
        case WFM_LOCALLY_ACTIVE:
            XSetInputFocus(dpy, w->client_win, RevertToParent, time);
            break;
        case WFM_GLOBALLY_ACTIVE:
        default:
            break;
        }
        XFlush(dpy);
        if (w->protocols & WPROTO_TAKE_FOCUS)
            wClientSendProtocol(w, wAtoms.wm_take_focus, time);
        XSync(dpy, False);
    } else {
        XSetInputFocus(dpy, scr->no_focus_win, RevertToParent, time);
    }

    if (old != w) {
        ClientWindow *keptOwner = nullptr;
        if (old) {
            if (isTransientOf(old, w))
                w->flags &= ~WFLAG_SEMI_FOCUSED;
            if (isTransientOf(w, old))
                old->flags |= WFLAG_SEMI_FOCUSED;
            /* Focus passing between two transients of one owner keeps the
             * owner marked instead of repainting it twice. */
            ClientWindow *oldOwner = ownerOf(old);
            if (oldOwner && oldOwner == ownerOf(w) && (oldOwner->flags & WFLAG_SEMI_FOCUSED)) {
                keptOwner = oldOwner;
                oldOwner->flags &= ~WFLAG_SEMI_FOCUSED;
            }
            wWindowUnfocus(old);
            if (keptOwner)
                keptOwner->flags |= WFLAG_SEMI_FOCUSED;
        }
        wWindowListMoveToHead(scr, w);
        if (oldApp && oldApp != app)
            wAppMenuHide(oldApp);
    }

    if (ClientWindow *owner = ownerOf(w)) {
        if (!(owner->flags & WFLAG_SEMI_FOCUSED)) {
            owner->flags |= WFLAG_SEMI_FOCUSED;
            setFrameState(owner, WS_PFOCUSED);
        }
    }

    wWindowFocus(w);
    if (!wasFocused && app)
        wAppMenuShow(app, w);
    XFlush(dpy);
}

/* ---- focus cycling ---- */

static bool cycleCandidate(ClientWindow *w)
{
    return wWindowCanFocus(w) &&
           (!WATTR(w, WATTR_SKIP_WINDOW_LIST) || (w->flags3 & WFLAG3_INTERNAL_WINDOW));
}

ClientWindow *wWindowFocusCycleTarget(ManagedScreen *scr, ClientWindow *current, bool next)
{
    ClientWindow *best = nullptr, *wrap = nullptr;
    for (ClientWindow *w = scr->focused_window; w; w = w->next) {
        if (w == current || !cycleCandidate(w))
            continue;
        Window id = w->client_win;
        if (next) {
            if (current && id > current->client_win && (!best || id < best->client_win))
                best = w;
            if (!wrap || id < wrap->client_win)
                wrap = w;
        } else {
            if (current && id < current->client_win && (!best || id > best->client_win))
                best = w;
            if (!wrap || id > wrap->client_win)
                wrap = w;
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

void wClientEnterNotify(ClientWindow *w, XCrossingEvent *event)
{
    ManagedScreen *scr = w->screen;
    if ((wPreferences.focus_mode == WKF_POINTER || wPreferences.focus_mode == WKF_SLOPPY) &&
        frameCore(w) && event->window == frameCore(w)->window && !(w->flags & WFLAG_FOCUSED)) {
        wSetFocusTo(scr, w);
        wCancelAutoRaise(scr);
        if (wPreferences.raise_delay > 0 && !WATTR(w, WATTR_NO_FOCUSABLE))
            wStartAutoRaise(scr, frameCore(w)->window);
    }
    if (wPreferences.colormap_mode == WKF_POINTER) {
        if (event->window == w->client_win)
            wColormapInstallForWindow(scr, w);
        else
            wColormapInstallForWindow(scr, nullptr);
    }
}

void wClientFocusIn(ClientWindow *w)
{
    if (w->flags & WFLAG_FOCUSED)
        return;
    wSetFocusTo(w->screen, (w->flags & WFLAG_MAPPED) ? w : nullptr);
}

void wAutoRaiseWindow(ClientWindow *w)
{
    if (!w || (w->flags3 & WFLAG3_DESTROYED) || !frameCore(w))
        return;
    wRaiseFrame(frameCore(w));
    XSync(dpy, False);
}

Window wFocusedPanelWindow(ManagedScreen *scr)
{
    ClientWindow *w = scr ? scr->focused_window : nullptr;
    if (w && (w->flags & WFLAG_FOCUSED) && (w->flags3 & WFLAG3_INTERNAL_WINDOW))
        return w->client_leader;
    return None;
}

/* ---- shading ---- */

void wShadeWindow(ClientWindow *w)
{
    if (!w || (w->flags & WFLAG_SHADED) || !w->frame)
        return;
    ManagedScreen *scr = w->screen;
    FrameWindow *frame = w->frame;
    int top = frame->top_width;
    /* Without a title bar nothing of a shaded window would show. */
    if (top <= 0)
        return;
    XLowerWindow(dpy, w->client_win);

    if (animate(w)) {
        const WShadeSpeed *speed = wShadeSpeedFor(wPreferences.shade_speed);
        int h = frame->core->height;
        int step = h / speed->steps;
        if (step < 1)
            step = 1;
        int y = top;
        while (top + 1 < h) {
            XMoveWindow(dpy, w->client_win, 0, y);
            XResizeWindow(dpy, frame->core->window, (unsigned)frame->core->width, (unsigned)h);
            XSync(dpy, False);
            if (speed->shade_delay > 0)
                wusleep((uint32_t)speed->shade_delay);
            h -= step;
            y -= step;
        }
        XMoveWindow(dpy, w->client_win, 0, top);
    }
    wSoundEvent(SOUND_SHADE);
    w->flags3 &= ~WFLAG3_SKIP_ANIMATION;

    w->flags |= WFLAG_SHADED;
    w->flags &= ~WFLAG_MAPPED;
    unmapClientQuietly(w);
    wFrameWindowResize(frame, frame->core->width, top > 1 ? top - 1 : top);

    wClientSetState(w, IconicState, None);
    wWindowListUpdate(scr, w, WLIST_STATE_CHANGED);
    syncAndServe(scr);
}

void wUnshadeWindow(ClientWindow *w)
{
    if (!w || !(w->flags & WFLAG_SHADED) || !w->frame)
        return;
    ManagedScreen *scr = w->screen;
    FrameWindow *frame = w->frame;
    int top = frame->top_width, bottom = frame->bottom_width;

    w->flags &= ~WFLAG_SHADED;
    w->flags |= WFLAG_MAPPED;
    XMapWindow(dpy, w->client_win);

    if (animate(w)) {
        const WShadeSpeed *speed = wShadeSpeedFor(wPreferences.shade_speed);
        int full = top + w->client.height + bottom;
        int step = abs(top - w->client.height) / speed->steps;
        if (step < 1)
            step = 1;
        /* The client's bottom shows first: it moves down with the frame. */
        for (int h = top + bottom; h < full; h += step) {
            XMoveWindow(dpy, w->client_win, 0, h - bottom - w->client.height);
            XResizeWindow(dpy, frame->core->window, (unsigned)frame->core->width, (unsigned)h);
            XSync(dpy, False);
            if (speed->unshade_delay > 0)
                wusleep((uint32_t)speed->unshade_delay);
        }
    }
    XMoveWindow(dpy, w->client_win, 0, top);
    wSoundEvent(SOUND_UNSHADE);
    w->flags3 &= ~WFLAG3_SKIP_ANIMATION;
    wFrameWindowResizeInternal(frame, w->client.width, w->client.height);

    wClientSetState(w, NormalState, None);
    if (w->flags & WFLAG_FOCUSED)
        wSetFocusTo(scr, w);
    wWindowListUpdate(scr, w, WLIST_STATE_CHANGED);
}

/* ---- maximizing ---- */

void wMaximizeGeometry(ClientWindow *w, int directions, int *px, int *py, int *pwidth,
                       int *pheight)
{
    ManagedScreen *scr = w->screen;
    int top = wWindowTitleHeight(w), bottom = wWindowResizebarHeight(w);
    int iconSize = wPreferences.icon_size;
    int x, y, width, height; /* frame x, y; client width; frame inner height */

    if (directions & MAX_HORIZONTAL) {
        width = scr->scr_width - 2;
        x = 0;
        if (wPreferences.no_window_over_icons && (wPreferences.icon_position & IY_VERT)) {
            width -= iconSize;
            if (!(wPreferences.icon_position & IY_RIGHT))
                x = iconSize;
        }
        int dock = wPlacementDockSide(scr);
        if (wPreferences.no_window_under_dock && dock != WPLACE_DOCK_NONE) {
            width -= iconSize + 2;
            if (dock == WPLACE_DOCK_LEFT)
                x += iconSize + 2;
        }
    } else {
        width = w->client.width;
        x = w->frame_x;
    }

    if (directions & MAX_VERTICAL) {
        height = scr->scr_height - 2;
        y = 0;
        if (wPreferences.no_window_over_icons && !(wPreferences.icon_position & IY_VERT)) {
            height -= iconSize;
            if (wPreferences.icon_position & IY_TOP)
                y = iconSize;
        }
    } else {
        height = w->client.height + top + bottom;
        y = w->frame_y;
    }

    *px = x;
    *py = y;
    *pwidth = width;
    *pheight = height - top - bottom;
}

void wMaximizeWindow(ClientWindow *w, int directions)
{
    if (!w || !(directions & MAX_BOTH))
        return;
    if (w->flags & WFLAG_SHADED) {
        w->flags3 |= WFLAG3_SKIP_ANIMATION;
        wUnshadeWindow(w);
    }
    w->flags &= ~WFLAG_MAXIMIZED;
    if (directions & MAX_HORIZONTAL)
        w->flags |= WFLAG_MAXIMIZED_HORIZ;
    if (directions & MAX_VERTICAL)
        w->flags |= WFLAG_MAXIMIZED_VERT;
    w->old_geometry.x = w->frame_x;
    w->old_geometry.y = w->frame_y;
    w->old_geometry.width = w->client.width;
    w->old_geometry.height = w->client.height;

    int x, y, width, height;
    wMaximizeGeometry(w, directions, &x, &y, &width, &height);
    wWindowConstrainSize(w, &width, &height);
    wWindowConfigure(w, x, y, width, height);
    wSoundEvent(SOUND_MAXIMIZE);
}

void wUnmaximizeWindow(ClientWindow *w)
{
    if (!w)
        return;
    if (w->flags & WFLAG_SHADED) {
        w->flags3 |= WFLAG3_SKIP_ANIMATION;
        wUnshadeWindow(w);
    }
    int x = (w->flags & WFLAG_MAXIMIZED_HORIZ) ? w->old_geometry.x : w->frame_x;
    int y = (w->flags & WFLAG_MAXIMIZED_VERT) ? w->old_geometry.y : w->frame_y;
    w->flags &= ~WFLAG_MAXIMIZED;
    wWindowConfigure(w, x, y, w->old_geometry.width, w->old_geometry.height);
    wSoundEvent(SOUND_UNMAXIMIZE);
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
static void frameRect(ClientWindow *w, int *x, int *y, int *width, int *height)
{
    *x = w->frame_x;
    *y = w->frame_y;
    *width = w->frame ? w->frame->core->width : w->client.width;
    *height = w->frame ? w->frame->core->height : w->client.height;
}

static bool iconRect(ClientWindow *w, int *x, int *y, int *width, int *height)
{
    CoreWindow *core = w->icon ? wIconCore(w->icon) : nullptr;
    if (!core)
        return false;
    *x = w->icon_x;
    *y = w->icon_y;
    *width = core->width;
    *height = core->height;
    return true;
}

/* ---- miniaturizing ---- */

/* The transients of w (recursively) that go into its miniwindow with it. */
static void miniaturizeTransients(ClientWindow *w, std::vector<ClientWindow *> &seen)
{
    seen.push_back(w);
    for (ClientWindow *t : windowList(w->screen)) {
        if (!isTransientOf(t, w) || t->icon)
            continue;
        bool visited = false;
        for (ClientWindow *s : seen)
            visited = visited || s == t;
        if (visited)
            continue;
        if (t->flags & (WFLAG_MAPPED | WFLAG_SHADED)) {
            t->flags |= WFLAG_MINIATURIZED;
            if (!(t->flags & WFLAG_SHADED))
                unmapClientQuietly(t);
            t->flags &= ~WFLAG_MAPPED;
            if (t->frame)
                XUnmapWindow(dpy, t->frame->core->window);
            if (!(t->flags & WFLAG_SHADED))
                wClientSetState(t, IconicState, None);
            wWindowListUpdate(t->screen, t, WLIST_STATE_CHANGED);
        }
        miniaturizeTransients(t, seen);
    }
}

static void deiconifyTransients(ClientWindow *w, std::vector<ClientWindow *> &seen)
{
    seen.push_back(w);
    for (ClientWindow *t : windowList(w->screen)) {
        if (!isTransientOf(t, w) || t->icon)
            continue;
        bool visited = false;
        for (ClientWindow *s : seen)
            visited = visited || s == t;
        if (visited)
            continue;
        if (t->flags & WFLAG_MINIATURIZED) {
            t->flags &= ~WFLAG_MINIATURIZED;
            if (!(t->flags & WFLAG_SHADED)) {
                t->flags |= WFLAG_MAPPED;
                XMapWindow(dpy, t->client_win);
            }
            if (t->frame)
                XMapWindow(dpy, t->frame->core->window);
            if (!(t->flags & WFLAG_SHADED))
                wClientSetState(t, NormalState, None);
            wWindowListUpdate(t->screen, t, WLIST_STATE_CHANGED);
        }
        deiconifyTransients(t, seen);
    }
}

/* A window that cannot go into a miniwindow stays on the screen: frame and
 * client mapped, WM_STATE Normal, so that it is never lost. */
static void keepShown(ClientWindow *w)
{
    w->flags &= ~WFLAG_MINIATURIZED;
    if (onCurrentWorkspace(w) && w->frame) {
        if (!(w->flags & WFLAG_SHADED)) {
            XMapWindow(dpy, w->client_win);
            w->flags |= WFLAG_MAPPED;
            wClientSetState(w, NormalState, None);
        }
        XMapWindow(dpy, w->frame->core->window);
    }
}

void wIconifyWindow(ClientWindow *w)
{
    if (!w)
        return;
    ManagedScreen *scr = w->screen;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(dpy, w->client_win, &attributes))
        return;
    /* A window marked miniaturized without its miniwindow (it started so)
     * is miniaturized now. */
    if ((w->flags & WFLAG_MINIATURIZED) && w->icon)
        return;
    if (ClientWindow *owner = ownerOf(w))
        if (owner->flags & WFLAG_MINIATURIZED)
            return;

    bool here = onCurrentWorkspace(w);
    bool wasFocused = (w->flags & WFLAG_FOCUSED) != 0;
    if (here)
        XGrabPointer(dpy, scr->root_win, False, ButtonMotionMask | ButtonReleaseMask,
                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime);

    if (!w->icon)
        w->icon = wIconForWindow(w);
    if (!w->icon) {
        if (here)
            XUngrabPointer(dpy, CurrentTime);
        w->flags3 &= ~WFLAG3_SKIP_ANIMATION;
        keepShown(w);
        return;
    }
    w->flags |= WFLAG_MINIATURIZED;
    w->flags &= ~WFLAG_MAPPED;

    std::vector<ClientWindow *> seen;
    miniaturizeTransients(w, seen);

    CoreWindow *iconCore = wIconCore(w->icon);
    if (here) {
        XUngrabPointer(dpy, CurrentTime);
        unmapClientQuietly(w);
        if (w->frame)
            XUnmapWindow(dpy, w->frame->core->window);
        XSync(dpy, False);
        wClientSetState(w, IconicState, iconCore ? iconCore->window : None);
        serveExposures();
        int fx, fy, fw, fh, ix, iy, iw, ih;
        if (animate(w) && iconRect(w, &ix, &iy, &iw, &ih)) {
            frameRect(w, &fx, &fy, &fw, &fh);
            wZoomAnimation(scr, fx, fy, fw, fh, ix, iy, iw, ih);
        }
    } else {
        /* On another workspace the frame is not shown already. */
        unmapClientQuietly(w);
        wClientSetState(w, IconicState, iconCore ? iconCore->window : None);
    }
    w->flags3 &= ~WFLAG3_SKIP_ANIMATION;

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
        if (iconCore)
            XGrabButton(dpy, AnyButton, AnyModifier, iconCore->window, True,
                        ButtonPressMask | ButtonReleaseMask | ButtonMotionMask, GrabModeSync,
                        GrabModeAsync, None, None);
        if (wasFocused) {
            ClientWindow *next = nullptr;
            if (wPreferences.focus_mode == WKF_CLICK)
                for (ClientWindow *c = w->next; c; c = c->next)
                    if (wWindowCanFocus(c) && !(c->flags & (WFLAG_MINIATURIZED | WFLAG_HIDDEN))) {
                        next = c;
                        break;
                    }
            wSetFocusTo(scr, next);
        } else if (wPreferences.focus_mode != WKF_CLICK) {
            wSetFocusTo(scr, nullptr);
        }
        syncAndServe(scr);
        /* The events served may have taken the window away. */
        if (!stillManaged(scr, w))
            return;
    }

    if ((w->flags2 & WFLAG2_SELECTED) && !wIconIsSelected(w->icon))
        wIconToggleSelection(w->icon);
    wWindowListUpdate(scr, w, WLIST_STATE_CHANGED);
    if (here)
        wSoundEvent(SOUND_ICONIFY);
}

void wDeiconifyWindow(ClientWindow *w)
{
    if (!w)
        return;
    ManagedScreen *scr = w->screen;
    wWindowChangeWorkspace(w, scr->current_workspace);
    if (!(w->flags & WFLAG_MINIATURIZED))
        return;

    w->flags &= ~WFLAG_MINIATURIZED;
    if (!(w->flags & WFLAG_SHADED))
        w->flags |= WFLAG_MAPPED;
    CoreWindow *iconCore = w->icon ? wIconCore(w->icon) : nullptr;
    if (w->icon && wIconIsSelected(w->icon))
        wIconToggleSelection(w->icon);
    if (iconCore)
        XUnmapWindow(dpy, iconCore->window);
    int fx, fy, fw, fh, ix, iy, iw, ih;
    if (animate(w) && iconRect(w, &ix, &iy, &iw, &ih)) {
        frameRect(w, &fx, &fy, &fw, &fh);
        wZoomAnimation(scr, ix, iy, iw, ih, fx, fy, fw, fh);
    }
    w->flags3 &= ~WFLAG3_SKIP_ANIMATION;

    wGrabServer();
    if (!(w->flags & WFLAG_SHADED))
        XMapWindow(dpy, w->client_win);
    if (w->frame) {
        XMapWindow(dpy, w->frame->core->window);
        wRaiseFrame(w->frame->core);
    }
    if (!(w->flags & WFLAG_SHADED))
        wClientSetState(w, NormalState, None);
    std::vector<ClientWindow *> seen;
    deiconifyTransients(w, seen);
    if (w->icon) {
        if (iconCore) {
            if (iconCore->stacking && wIsInStackList(iconCore))
                wRemoveFromStackList(iconCore);
            XUngrabButton(dpy, AnyButton, AnyModifier, iconCore->window);
        }
        wIconFree(w->icon);
        w->icon = nullptr;
    }
    wUngrabServer();

    if (wPreferences.focus_mode == WKF_CLICK || wPreferences.focus_mode == WKF_SLOPPY)
        wSetFocusTo(scr, w);
    syncAndServe(scr);
    if (wPreferences.auto_arrange_icons)
        wTidyIcons(scr, false);
    if (!stillManaged(scr, w))
        return;
    wWindowListUpdate(scr, w, WLIST_STATE_CHANGED);
    wSoundEvent(SOUND_DEICONIFY);
}

/* ---- hiding ---- */

void wHideWindow(ClientWindow *w, int ix, int iy, int iw, int ih, bool anim)
{
    if (!w)
        return;
    ManagedScreen *scr = w->screen;
    if (w->flags & WFLAG_MINIATURIZED) {
        if (CoreWindow *iconCore = w->icon ? wIconCore(w->icon) : nullptr)
            XUnmapWindow(dpy, iconCore->window);
        w->flags |= WFLAG_HIDDEN;
        return;
    }
    if (w->flags3 & WFLAG3_HAS_INSPECTOR)
        wInspectorHide(w);
    w->flags |= WFLAG_HIDDEN;
    w->flags &= ~WFLAG_MAPPED;
    unmapClientQuietly(w);
    if (w->frame)
        XUnmapWindow(dpy, w->frame->core->window);
    serveExposures();
    if (anim && animate(w)) {
        int fx, fy, fw, fh;
        frameRect(w, &fx, &fy, &fw, &fh);
        wZoomAnimation(scr, fx, fy, fw, fh, ix, iy, iw, ih);
    }
    w->flags3 &= ~WFLAG3_SKIP_ANIMATION;
    wWindowListUpdate(scr, w, WLIST_STATE_CHANGED);
    wSoundEvent(SOUND_HIDE);
}

void wUnhideWindow(ClientWindow *w, int ix, int iy, int iw, int ih, bool anim, bool bringHere)
{
    if (!w)
        return;
    ManagedScreen *scr = w->screen;
    if (bringHere)
        wWindowChangeWorkspace(w, scr->current_workspace);
    w->flags &= ~WFLAG_HIDDEN;
    w->flags |= WFLAG_MAPPED;
    if (anim && animate(w)) {
        int fx, fy, fw, fh;
        frameRect(w, &fx, &fy, &fw, &fh);
        wZoomAnimation(scr, ix, iy, iw, ih, fx, fy, fw, fh);
    }
    w->flags3 &= ~WFLAG3_SKIP_ANIMATION;
    if (!(w->flags & WFLAG_SHADED))
        XMapWindow(dpy, w->client_win);
    else
        w->flags &= ~WFLAG_MAPPED;
    if (w->frame) {
        XMapWindow(dpy, w->frame->core->window);
        wRaiseFrame(w->frame->core);
    }
    if (w->flags3 & WFLAG3_HAS_INSPECTOR)
        wInspectorShow(w);
    wWindowListUpdate(scr, w, WLIST_STATE_CHANGED);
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

void wHideOtherApplications(ClientWindow *w)
{
    if (!w)
        return;
    ManagedScreen *scr = w->screen;
    Application *ownApp = wAppLookup(w->main_window);
    std::vector<Application *> hidden;
    for (ClientWindow *o : windowList(scr)) {
        if (o == w || !stillManaged(scr, o) || !onCurrentWorkspace(o))
            continue;
        if ((o->flags & (WFLAG_MINIATURIZED | WFLAG_HIDDEN)) ||
            (o->flags3 & WFLAG3_INTERNAL_WINDOW) || WATTR(o, WATTR_NO_HIDE_OTHERS))
            continue;
        if (o->main_window == None) {
            if (!WATTR(o, WATTR_NO_MINIATURIZABLE)) {
                o->flags3 |= WFLAG3_SKIP_ANIMATION;
                wIconifyWindow(o);
            }
            continue;
        }
        Application *app = wAppLookup(o->main_window);
        if (o->main_window == w->main_window || (app && app == ownApp))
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
        } else if (!WATTR(o, WATTR_NO_MINIATURIZABLE)) {
            o->flags3 |= WFLAG3_SKIP_ANIMATION;
            wIconifyWindow(o);
        }
    }
}

void wShowAllWindows(ManagedScreen *scr)
{
    if (!scr)
        return;
    for (ClientWindow *w : windowList(scr)) {
        if (!stillManaged(scr, w) || (w->flags3 & WFLAG3_INTERNAL_WINDOW) || !onCurrentWorkspace(w))
            continue;
        if (w->flags & WFLAG_MINIATURIZED) {
            w->flags3 |= WFLAG3_SKIP_ANIMATION;
            wDeiconifyWindow(w);
        } else if (w->flags & WFLAG_HIDDEN) {
            if (Application *app = wAppLookup(w->main_window)) {
                wUnhideApplication(app, false, false);
            } else {
                w->flags3 |= WFLAG3_SKIP_ANIMATION;
                wDeiconifyWindow(w);
            }
        }
    }
    wSetFocusTo(scr, scr->focused_window);
}

/* ---- closing ---- */

bool wWindowClose(ClientWindow *w, Time time)
{
    if (!w || !(w->protocols & WPROTO_DELETE_WINDOW))
        return false;
    wClientSendProtocol(w, wAtoms.wm_delete_window, time);
    return true;
}

void wWindowKill(ClientWindow *w)
{
    if (w)
        wClientKill(w);
}

/* ---- the screen ---- */

void wRefreshDesktop(ManagedScreen *scr)
{
    XSetWindowAttributes attributes;
    attributes.backing_store = NotUseful;
    attributes.save_under = False;
    attributes.override_redirect = True;
    Window w = XCreateWindow(dpy, scr->root_win, 0, 0, (unsigned)scr->scr_width,
                             (unsigned)scr->scr_height, 0, CopyFromParent, CopyFromParent,
                             CopyFromParent, CWBackingStore | CWSaveUnder | CWOverrideRedirect,
                             &attributes);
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

static void installColormapOf(ManagedScreen *scr, Window window)
{
    Colormap colormap = None;
    ClientWindow *client = wWindowForClient(scr, window);
    if (client && client->client_win == window) {
        colormap = client->colormap;
    } else if (window == scr->root_win && rootWindowColormap != None) {
        colormap = rootWindowColormap;
    } else {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(dpy, window, &attributes))
            return;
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
}

static void installFor(ManagedScreen *scr, ClientWindow *w)
{
    if (!w) {
        installColormapOf(scr, scr->root_win);
        return;
    }
    bool selfListed = false;
    for (int i = w->cmap_window_no - 1; i >= 0; i--) {
        Window cw = w->cmap_windows[i];
        if (cw == w->client_win)
            selfListed = true;
        installColormapOf(scr, cw);
    }
    if (!selfListed)
        installColormapOf(scr, w->client_win);
}

void wColormapInstallForWindow(ManagedScreen *scr, ClientWindow *w)
{
    if (!scr)
        return;
    currentColormapWindow = w ? w->client_win : None;
    lastRequestedColormapWindow = currentColormapWindow;
    if (colormapBlockCount > 0)
        return;
    installFor(scr, w);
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

void wColormapHandleNotify(ClientWindow *w, XColormapEvent *event)
{
    bool reinstall = false;
    XEvent next;
    for (;;) {
        if (event->c_new && w && w->client_win == event->window)
            w->colormap = event->colormap;
        if (event->c_new) {
            if (w && w->client_win == currentColormapWindow && currentColormapWindow != None) {
                if (w->cmap_window_no == 0)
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
        w = wWindowFor(event->window);
    }
    if (reinstall && installedColormap != None)
        XInstallColormap(dpy, installedColormap);
}

/* ---- shortcut actions on the focused window ---- */

bool wWindowTakesShortcuts(ClientWindow *w)
{
    return w && !(w->flags & WFLAG_MINIATURIZED) && (w->flags & (WFLAG_MAPPED | WFLAG_SHADED)) &&
           (w->flags & WFLAG_FOCUSED);
}

void wShortcutMiniaturize(ClientWindow *w, Time time)
{
    if (w->protocols & WPROTO_MINIATURIZE_WINDOW)
        wClientSendProtocol(w, wAtoms.corvane_wm_miniaturize_window, time);
    else if (!WATTR(w, WATTR_NO_MINIATURIZABLE))
        wIconifyWindow(w);
}

void wShortcutHide(ClientWindow *w)
{
    ClientWindow *leader = wWindowForClient(w->screen, w->main_window);
    if (leader && WATTR(leader, WATTR_NO_APPICON))
        return;
    wHideApplication(wAppLookup(w->main_window));
}

void wShortcutMaximize(ClientWindow *w, int directions)
{
    if (WATTR(w, WATTR_NO_RESIZABLE))
        return;
    if (w->flags & WFLAG_MAXIMIZED)
        wUnmaximizeWindow(w);
    else
        wMaximizeWindow(w, directions);
}

void wShortcutRaise(ClientWindow *w)
{
    if (frameCore(w))
        wRaiseFrame(frameCore(w));
}

void wShortcutLower(ClientWindow *w)
{
    if (frameCore(w))
        wLowerFrame(frameCore(w));
}

void wShortcutRaiseLower(ClientWindow *w)
{
    if (frameCore(w))
        wRaiseLowerFrame(frameCore(w));
}

void wShortcutShade(ClientWindow *w)
{
    if (WATTR(w, WATTR_NO_SHADEABLE))
        return;
    if (w->flags & WFLAG_SHADED)
        wUnshadeWindow(w);
    else
        wShadeWindow(w);
}

void wShortcutClose(ClientWindow *w, Time time)
{
    if (!WATTR(w, WATTR_NO_CLOSABLE))
        wWindowClose(w, time);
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
