/* Client windows: managing a client's top-level window (its properties,
 * attributes, workspace, geometry, frame and initial state), following its
 * requests and property changes, and giving it back when it is withdrawn,
 * destroyed or when the window manager ends. */
#include "client/window.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include <X11/Xutil.h>

#include <X11/Xatom.h>
#include <X11/extensions/shape.h>

#include "client/actions.h"
#include "client/client.h"
#include "client/framewin.h"
#include "client/moveres.h"
#include "client/netping.h"
#include "client/netsync.h"
#include "client/netwm.h"
#include "client/placement.h"
#include "client/stacking.h"
#include "config/keybind.h"
#include "config/options.h"
#include "config/preferences.h"
#include "core/command.h"
#include "core/event.h"
#include "core/globals.h"
#include "core/monitors.h"
#include "core/screen.h"
#include "core/startup.h"
#include "icons/icons.h"
#include "menus/menu.h"
#include "menus/rootmenu.h"
#include "menus/workspace.h"
#include "state/session.h"
#include "state/wdefaults.h"
#include "state/winspector.h"
#include "toolkit/util/wutil.h"

/* ---- the window list ---- */

/* The list's last window is kept so that appending (every new window)
 * does not walk the list; a record that does not look like the last one
 * (a list linked by other hands) is found again by the walk. */
void wWindowListAppend(ManagedScreen *scr, ClientWindow *wwin)
{
    wwin->next = wwin->prev = nullptr;
    if (!scr->focused_window) {
        scr->focused_window = wwin;
        scr->window_list_tail = wwin;
        return;
    }
    ClientWindow *tail = scr->window_list_tail;
    if (!tail || tail->next || (!tail->prev && tail != scr->focused_window)) {
        tail = scr->focused_window;
        while (tail->next)
            tail = tail->next;
    }
    tail->next = wwin;
    wwin->prev = tail;
    scr->window_list_tail = wwin;
}

void wWindowListUnlink(ManagedScreen *scr, ClientWindow *wwin)
{
    if (scr->window_list_tail == wwin)
        scr->window_list_tail = wwin->prev;
    if (wwin->prev)
        wwin->prev->next = wwin->next;
    if (wwin->next)
        wwin->next->prev = wwin->prev;
    if (scr->focused_window == wwin)
        scr->focused_window = wwin->next;
    wwin->next = wwin->prev = nullptr;
}

void wWindowListMoveToHead(ManagedScreen *scr, ClientWindow *wwin)
{
    if (scr->focused_window == wwin)
        return;
    wWindowListUnlink(scr, wwin);
    wwin->next = scr->focused_window;
    if (scr->focused_window)
        scr->focused_window->prev = wwin;
    scr->focused_window = wwin;
    if (!scr->window_list_tail)
        scr->window_list_tail = wwin;
}

ClientWindow *wWindowForClient(ManagedScreen *, Window client_win)
{
    if (client_win == None)
        return nullptr;
    ObjDescriptor *desc = wDescriptorFor(client_win);
    if (!desc || desc->parent_type != WCLASS_WINDOW || !desc->parent)
        return nullptr;
    ClientWindow *wwin = static_cast<ClientWindow *>(desc->parent);
    return wwin->client_win == client_win ? wwin : nullptr;
}

ClientWindow *wWindowTransientOwner(ClientWindow *wwin)
{
    if (!wwin || wwin->transient_for == None || wwin->transient_for == wwin->screen->root_win)
        return nullptr;
    ClientWindow *owner = wWindowForClient(wwin->screen, wwin->transient_for);
    /* A chain of owners that leads back to the window is no owner at all. */
    ClientWindow *ancestor = owner;
    for (int steps = 0; ancestor && steps < 64; steps++) {
        if (ancestor == wwin)
            return nullptr;
        if (ancestor->transient_for == None ||
            ancestor->transient_for == ancestor->screen->root_win)
            break;
        ancestor = wWindowForClient(ancestor->screen, ancestor->transient_for);
    }
    return owner;
}

/* ---- small helpers ---- */

int wWindowWorkspace(ClientWindow *wwin)
{
    return wwin->frame ? wwin->frame->workspace : wwin->screen->current_workspace;
}

int wWindowTitleHeight(ClientWindow *wwin)
{
    return wwin->frame ? wwin->frame->top_width : 0;
}

int wWindowResizebarHeight(ClientWindow *wwin)
{
    return wwin->frame ? wwin->frame->bottom_width : 0;
}

static int workspaceCount(ManagedScreen *scr)
{
    return scr->workspace_count > 0 ? scr->workspace_count : 1;
}

static bool onCurrentWorkspace(ClientWindow *wwin)
{
    return WATTR(wwin, WATTR_OMNIPRESENT) ||
           wWindowWorkspace(wwin) == wwin->screen->current_workspace;
}

static int clampSize(int v)
{
    if (v < 5)
        return 5;
    return v > 32767 ? 32767 : v;
}

void wWindowGravityFactors(int gravity, int *fx, int *fy)
{
    switch (gravity) {
    case NorthWestGravity:
        *fx = -1, *fy = -1;
        break;
    case NorthGravity:
        *fx = 0, *fy = -1;
        break;
    case NorthEastGravity:
        *fx = 1, *fy = -1;
        break;
    case WestGravity:
        *fx = -1, *fy = 0;
        break;
    case EastGravity:
        *fx = 1, *fy = 0;
        break;
    case SouthWestGravity:
        *fx = -1, *fy = 1;
        break;
    case SouthGravity:
        *fx = 0, *fy = 1;
        break;
    case SouthEastGravity:
        *fx = 1, *fy = 1;
        break;
    default:
        *fx = 0, *fy = 0;
        break; /* Center, Static, Forget */
    }
}

/* How far managing moves the frame from the client's own position. */
static void gravityOffset(ClientWindow *wwin, int *dx, int *dy)
{
    int fx, fy;
    wWindowGravityFactors(wwin->normal_hints->win_gravity, &fx, &fy);
    *dx = ((int)wwin->old_border_width - 1) * fx;
    *dy = ((int)wwin->old_border_width - 1) * fy;
    if (fy > 0)
        *dy -= wWindowTitleHeight(wwin) + wWindowResizebarHeight(wwin);
}

/* A frame shows enough of itself on the monitor to be taken with the mouse. */
static bool reachableOn(const MonitorRect &m, int x, int y, int width, int height)
{
    return (long long)x + width > (long long)m.x + 9 &&
           (long long)x < (long long)m.x + m.width - 10 &&
           (long long)y + height > (long long)m.y + 9 &&
           (long long)y < (long long)m.y + m.height - 10;
}

bool wKeepWindowReachable(ManagedScreen *scr, int *x, int *y, int width, int height)
{
    MonitorRect m = {0, 0, scr->scr_width, scr->scr_height};
    if (scr->monitor_count > 0) {
        for (int i = 0; i < scr->monitor_count; i++)
            if (reachableOn(scr->monitors[i], *x, *y, width, height))
                return false;
        m = scr->monitors[wMonitorIndexForRect(scr->monitors, scr->monitor_count, *x, *y, width,
                                               height)];
    }
    /* The rule works in the coordinates of the monitor the frame is nearest. */
    int dx = width <= 20 ? 20 : width / 2;
    int dy = height <= 20 ? 20 : height / 2;
    int nx = *x - m.x, ny = *y - m.y;
    if (nx + width <= 9)
        nx = -dx;
    else if (nx >= m.width - 10)
        nx = m.width - dx - 1;
    if (ny + height <= 9)
        ny = -dy;
    else if (ny >= m.height - 10)
        ny = m.height - dy - 1;
    nx += m.x;
    ny += m.y;
    bool changed = nx != *x || ny != *y;
    *x = nx, *y = ny;
    return changed;
}

/* ---- client protocol ---- */

void wClientSetState(ClientWindow *wwin, int state, Window icon_window)
{
    long data[2] = {state, (long)icon_window};
    wwin->state = state;
    XChangeProperty(dpy, wwin->client_win, wAtoms.wm_state, wAtoms.wm_state, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(data), 2);
}

void wClientSendProtocol(ClientWindow *wwin, Atom protocol, Time time)
{
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = wwin->client_win;
    event.xclient.message_type = wAtoms.wm_protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)protocol;
    event.xclient.data.l[1] = (long)time;
    XSendEvent(dpy, wwin->client_win, False, NoEventMask, &event);
    XFlush(dpy);
}

void wClientKill(ClientWindow *wwin)
{
    /* The process is found while its connection still stands: the server
     * forgets the client once it is killed. A process that is not the
     * client's own is never signalled (wClientLocalPid). */
    pid_t pid = wClientLocalPid(wwin);
    XKillClient(dpy, wwin->client_win);
    XFlush(dpy);
    if (pid > 0)
        kill(pid, SIGTERM);
}

void wClientSendConfigureNotify(ClientWindow *wwin)
{
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xconfigure.type = ConfigureNotify;
    event.xconfigure.display = dpy;
    event.xconfigure.event = wwin->client_win;
    event.xconfigure.window = wwin->client_win;
    event.xconfigure.x = wwin->client.x;
    event.xconfigure.y = wwin->client.y;
    event.xconfigure.width = wwin->client.width;
    event.xconfigure.height = wwin->client.height;
    event.xconfigure.border_width = wwin->old_border_width;
    event.xconfigure.above =
        wwin->frame && wwin->frame->titlebar ? wwin->frame->titlebar->window : None;
    event.xconfigure.override_redirect = False;
    XSendEvent(dpy, wwin->client_win, False, StructureNotifyMask, &event);
}

/* ---- geometry ---- */

void wWindowConstrainSize(ClientWindow *wwin, int *nwidth, int *nheight)
{
    XSizeHints *h = wwin->normal_hints;
    /* 64-bit arithmetic: hints are the client's, products must not wrap. */
    long long width = *nwidth, height = *nheight;
    long long minW = h->min_width, minH = h->min_height;
    long long maxW = h->max_width, maxH = h->max_height;
    long long baseW = h->base_width, baseH = h->base_height;
    long long incW = h->width_inc > 0 ? h->width_inc : 1;
    long long incH = h->height_inc > 0 ? h->height_inc : 1;

    if (width < minW)
        width = minW;
    if (height < minH)
        height = minH;
    if (width > maxW)
        width = maxW;
    if (height > maxH)
        height = maxH;

    if (h->flags & PAspect) {
        long long minAx = h->min_aspect.x, minAy = h->min_aspect.y;
        long long maxAx = h->max_aspect.x, maxAy = h->max_aspect.y;
        if (minAx < 1)
            minAx = 1;
        if (minAy < 1)
            minAy = 1;
        if (maxAx < 1)
            maxAx = 1;
        if (maxAy < 1)
            maxAy = 1;
        if (maxAx != maxAy && width * maxAy > height * maxAx) {
            /* Wider than the largest ratio allows. */
            if (maxAx > maxAy) {
                height = width * maxAy / maxAx;
                if (height > maxH) {
                    height = maxH;
                    width = height * maxAx / maxAy;
                }
            } else {
                width = height * maxAx / maxAy;
                if (width < minW) {
                    width = minW;
                    height = width * maxAy / maxAx;
                }
            }
        }
        if (minAx != minAy && width * minAy < height * minAx) {
            /* Narrower than the smallest ratio allows. */
            if (minAx > minAy) {
                height = width * minAy / minAx;
                if (height < minH) {
                    height = minH;
                    width = height * minAx / minAy;
                }
            } else {
                width = height * minAx / minAy;
                if (width > maxW) {
                    width = maxW;
                    height = width * minAy / minAx;
                }
            }
        }
    }

    long long bw = baseW != 0 ? baseW : minW;
    long long bh = (baseW != 0 || baseH != 0) ? baseH : minH;
    width = bw + incW * ((width - bw) / incW);
    height = bh + incH * ((height - bh) / incH);

    if (width < 1)
        width = 1;
    if (height < 1)
        height = 1;
    if (width > 32767)
        width = 32767;
    if (height > 32767)
        height = 32767;
    *nwidth = (int)width;
    *nheight = (int)height;
}

void wWindowSetShape(ClientWindow *wwin)
{
    if (!wShapeSupported || !wwin->frame)
        return;
    FrameWindow *frame = wwin->frame;
    Window fw = frame->core->window;
    if (!(wwin->flags2 & WFLAG2_SHAPED)) {
        XShapeCombineMask(dpy, fw, ShapeBounding, 0, 0, None, ShapeSet);
        return;
    }
    XRectangle rect[2];
    int count = 0;
    int width = frame->core->width;
    if (frame->top_width > 0) {
        rect[count].x = -1;
        rect[count].y = -1;
        rect[count].width = (unsigned short)(width + 2);
        rect[count].height = (unsigned short)(frame->top_width + 1);
        count++;
    }
    if (frame->bottom_width > 0) {
        rect[count].x = -1;
        rect[count].y = (short)(frame->core->height - frame->bottom_width);
        rect[count].width = (unsigned short)(width + 2);
        rect[count].height = (unsigned short)(frame->bottom_width + 1);
        count++;
    }
    XShapeCombineShape(dpy, fw, ShapeBounding, 0, frame->top_width, wwin->client_win, ShapeBounding,
                       ShapeSet);
    if (count)
        XShapeCombineRectangles(dpy, fw, ShapeBounding, 0, 0, rect, count, ShapeUnion, Unsorted);
}

void wWindowConfigure(ClientWindow *wwin, int x, int y, int width, int height)
{
    bool resize = width != wwin->client.width || height != wwin->client.height;
    bool moved = x != wwin->frame_x || y != wwin->frame_y;

    if (WATTR(wwin, WATTR_DONT_MOVE_OFF))
        wKeepWindowReachable(wwin->screen, &x, &y, width, height);

    if (resize) {
        width = clampSize(width);
        height = clampSize(height);
        XResizeWindow(dpy, wwin->client_win, (unsigned)width, (unsigned)height);
        if (wwin->frame) {
            if (wwin->flags & WFLAG_SHADED)
                wFrameWindowResize(wwin->frame, width, wwin->frame->core->height);
            else
                wFrameWindowResizeInternal(wwin->frame, width, height);
        }
        wwin->client.width = width;
        wwin->client.height = height;
    }
    wwin->client.x = x;
    wwin->client.y = y + wWindowTitleHeight(wwin);
    wwin->frame_x = x;
    wwin->frame_y = y;
    if (wwin->frame)
        XMoveWindow(dpy, wwin->frame->core->window, x, y);

    if ((wwin->flags2 & WFLAG2_SHAPED) && resize) {
        XSync(dpy, False);
        wusleep(1000);
        wWindowSetShape(wwin);
    }
    if (moved && !resize)
        wClientSendConfigureNotify(wwin);
}

void wWindowMove(ClientWindow *wwin, int x, int y)
{
    if (WATTR(wwin, WATTR_DONT_MOVE_OFF) && wwin->frame)
        wKeepWindowReachable(wwin->screen, &x, &y, wwin->frame->core->width,
                             wwin->frame->core->height);
    wwin->client.x = x;
    wwin->client.y = y + wWindowTitleHeight(wwin);
    wwin->frame_x = x;
    wwin->frame_y = y;
    if (wwin->frame)
        XMoveWindow(dpy, wwin->frame->core->window, x, y);
}

/* ---- grabs ---- */

void wWindowGrabButtons(ClientWindow *wwin, bool focused)
{
    Window w = wwin->client_win;
    XUngrabButton(dpy, AnyButton, AnyModifier, w);
    unsigned mod = wPreferences.modifier_mask;
    /* A drag with the modifier may be over before the loop it starts grabs
     * the pointer, the events after the press waiting meanwhile under one
     * of these grabs (the click-to-focus grab, on any modifier, takes the
     * place of the modifier's): they report its motion and release. */
    const unsigned drag = ButtonPressMask | ButtonReleaseMask | ButtonMotionMask;
    if (!WATTR(wwin, WATTR_NO_MOUSE_BINDINGS) && mod) {
        for (unsigned m : {mod, mod | LockMask})
            XGrabButton(dpy, AnyButton, m, w, True, drag, GrabModeSync, GrabModeAsync, None,
                        wCursor[WCUR_ROOT]);
        wGrabButtonAllLocks(AnyButton, mod, w, True, drag, GrabModeSync, GrabModeAsync, None,
                            wCursor[WCUR_ROOT]);
    }
    if (!focused && wPreferences.focus_mode == WKF_CLICK)
        XGrabButton(dpy, AnyButton, AnyModifier, w, True, drag, GrabModeSync, GrabModeAsync, None,
                    None);
}

void wWindowGrabShortcutKeys(ClientWindow *wwin)
{
    if (WATTR(wwin, WATTR_NO_KEY_BINDINGS) || !wwin->frame)
        return;
    Window fw = wwin->frame->core->window;
    for (int i = 0; i < WKBD_LAST; i++) {
        ShortcutKey *key = &wKeyBindings[i];
        if (key->keycode == 0)
            continue;
        XGrabKey(dpy, key->keycode, key->modifier, fw, True, GrabModeAsync, GrabModeAsync);
        if (key->modifier != AnyModifier) {
            XGrabKey(dpy, key->keycode, key->modifier | LockMask, fw, True, GrabModeAsync,
                     GrabModeAsync);
            wGrabKeyAllLocks(key->keycode, key->modifier, fw, True, GrabModeAsync, GrabModeAsync);
        }
    }
    wGrabMenuShortcuts(fw);
}

/* ---- the window list menu ---- */

void wWindowListUpdate(ManagedScreen *scr, ClientWindow *wwin, int change)
{
    wUpdateWindowListMenu(scr, wwin, change);
    /* Pagers and panels follow the same changes through the window's hints. */
    wNetWindowChanged(wwin, change);
}

/* ---- attributes ---- */

/* The decoration bits that the client's GNUstep and Motif hints decide. */
static const uint32_t kDecorationBits = WATTR_NO_TITLEBAR | WATTR_NO_RESIZABLE | WATTR_NO_CLOSABLE |
                                        WATTR_NO_MINIATURIZABLE | WATTR_NO_RESIZEBAR |
                                        WATTR_NO_CLOSE_BUTTON | WATTR_NO_MINIATURIZE_BUTTON;

/* A level a client names is any 16-bit number (the stacking slots take the
 * ones they know, every other counts as normal). */
static int clampLevel(long level)
{
    if (level < INT16_MIN)
        return INT16_MIN;
    return level > INT16_MAX ? INT16_MAX : (int)level;
}

/* The attribute set from the database and the client's hints; returns the
 * window level. */
static int decideAttributes(ClientWindow *wwin, bool has_motif, const long motif[3])
{
    ManagedScreen *scr = wwin->screen;
    uint32_t &f = wwin->window_flags;
    wDefaultFillAttributes(scr, wwin->wm_instance, wwin->wm_class, &f, true);
    f &= ~WATTR_DOCUMENT_EDITED;
    if (!(wwin->protocols & WPROTO_DELETE_WINDOW))
        f |= WATTR_KILL_CLOSE;
    if (wwin->transient_for != None && wwin->transient_for != scr->root_win)
        f |= WATTR_NO_MINIATURIZABLE | WATTR_NO_MINIATURIZE_BUTTON;
    XSizeHints *h = wwin->normal_hints;
    if ((h->flags & PMinSize) && (h->flags & PMaxSize) && h->min_width == h->max_width &&
        h->min_height == h->max_height)
        f |= WATTR_NO_RESIZABLE | WATTR_NO_RESIZEBAR;

    int level = 0;
    bool levelGiven = false;
    if (GNUstepWMAttributes *gs = wwin->wm_gnustep_attr) {
        if (gs->flags & GSWindowStyleAttr) {
            uint32_t style = gs->window_style;
            if (!(style & GSTitledWindowMask))
                f |= WATTR_NO_TITLEBAR;
            if (!(style & GSClosableWindowMask))
                f |= WATTR_NO_CLOSABLE | WATTR_NO_CLOSE_BUTTON;
            if (!(style & GSMiniaturizableWindowMask))
                f |= WATTR_NO_MINIATURIZABLE | WATTR_NO_MINIATURIZE_BUTTON;
            if (!(style & GSResizableWindowMask))
                f |= WATTR_NO_RESIZABLE | WATTR_NO_RESIZEBAR;
        } else {
            f &= ~kDecorationBits;
        }
        if ((gs->flags & GSExtraFlagsAttr) && (gs->extra_flags & GSNoApplicationIconFlag))
            f |= WATTR_NO_APPICON;
        if (gs->flags & GSWindowLevelAttr) {
            level = clampLevel((int32_t)gs->window_level);
            levelGiven = true;
        }
    } else if (has_motif) {
        long flags = motif[0], functions = motif[1], decorations = motif[2];
        if (flags & MWM_HINTS_DECORATIONS) {
            f |= WATTR_NO_TITLEBAR | WATTR_NO_RESIZEBAR | WATTR_NO_CLOSE_BUTTON |
                 WATTR_NO_MINIATURIZE_BUTTON;
            if (decorations & MWM_DECOR_ALL)
                f &= ~kDecorationBits;
            if (decorations & MWM_DECOR_RESIZEH)
                f &= ~WATTR_NO_RESIZEBAR;
            if (decorations & MWM_DECOR_TITLE)
                f &= ~(WATTR_NO_TITLEBAR | WATTR_NO_CLOSE_BUTTON | WATTR_NO_CLOSABLE);
            if (decorations & MWM_DECOR_MINIMIZE)
                f &= ~(WATTR_NO_MINIATURIZABLE | WATTR_NO_MINIATURIZE_BUTTON);
        }
        if (flags & MWM_HINTS_FUNCTIONS) {
            f |= WATTR_NO_RESIZABLE | WATTR_NO_CLOSABLE | WATTR_NO_MINIATURIZABLE;
            if (functions & MWM_FUNC_ALL)
                f &= ~(WATTR_NO_RESIZABLE | WATTR_NO_CLOSABLE | WATTR_NO_MINIATURIZABLE);
            if (functions & MWM_FUNC_RESIZE)
                f &= ~WATTR_NO_RESIZABLE;
            if (functions & MWM_FUNC_MINIMIZE)
                f &= ~WATTR_NO_MINIATURIZABLE;
            if (functions & MWM_FUNC_CLOSE)
                f &= ~WATTR_NO_CLOSABLE;
        }
    }

    /* Explicit attributes of this window win over the client's hints. */
    wDefaultFillAttributes(scr, wwin->wm_instance, wwin->wm_class, &f, false);

    if (!levelGiven)
        level = 0;
    if ((f & WATTR_FLOATING) && level < 3)
        level = 3;

    if ((f & WATTR_NO_APPICON) ||
        (wwin->transient_for != None && wwin->transient_for != scr->root_win))
        f &= ~WATTR_EMULATE_APPICON;
    /* An existing application that is not emulating its icon also clears
     * it; applications come with the application module. */
    if (f & WATTR_NO_TITLEBAR)
        f |= WATTR_NO_SHADEABLE;
    else
        f &= ~WATTR_NO_SHADEABLE;
    if (f & WATTR_EMULATE_APPICON)
        wwin->main_window = wwin->client_win;
    return level;
}

/* ---- managing ---- */

static int frameParts(ClientWindow *wwin)
{
    int parts = WFF_LEFT_BUTTON | WFF_RIGHT_BUTTON;
    if (!WATTR(wwin, WATTR_NO_TITLEBAR))
        parts |= WFF_TITLEBAR;
    if (!WATTR(wwin, WATTR_NO_RESIZEBAR))
        parts |= WFF_RESIZEBAR;
    return parts;
}

static void updateButtons(ClientWindow *wwin)
{
    FrameWindow *frame = wwin->frame;
    if (!frame)
        return;
    if (WATTR(wwin, WATTR_NO_CLOSE_BUTTON))
        wFrameWindowHideButton(frame, WFF_RIGHT_BUTTON);
    else
        wFrameWindowShowButton(frame, WFF_RIGHT_BUTTON);
    if (WATTR(wwin, WATTR_NO_MINIATURIZE_BUTTON))
        wFrameWindowHideButton(frame, WFF_LEFT_BUTTON);
    else
        wFrameWindowShowButton(frame, WFF_LEFT_BUTTON);
}

static FrameWindow *makeFrame(ManagedScreen *scr, int level, int parts, int x, int y, int width,
                              int height)
{
    FrameWindow *frame = wFrameWindowCreate(
        scr, level, x, y, width, height, parts, scr->window_title_texture, &scr->resizebar_texture,
        scr->window_title_pixel, &scr->window_title_gc, &scr->title_font);
    if (frame) {
        frame->flags.justification = wPreferences.title_justify & 3;
        wFrameWindowResizeInternal(frame, width, height);
    }
    return frame;
}

void wWindowUpdateFrameParts(ClientWindow *wwin)
{
    FrameWindow *frame = wwin->frame;
    if (!frame)
        return;
    int parts = (wwin->flags3 & WFLAG3_INTERNAL_WINDOW) ? (WFF_TITLEBAR | WFF_RIGHT_BUTTON)
                                                        : frameParts(wwin);
    wFrameWindowUpdateParts(frame, parts);
    if (!(wwin->flags3 & WFLAG3_INTERNAL_WINDOW))
        updateButtons(wwin);
    /* A title bar of another height moves the client inside its frame. */
    XMoveWindow(dpy, wwin->client_win, 0, frame->top_width);
    wwin->client.y = wwin->frame_y + frame->top_width;
    wFrameWindowPaint(frame);
    wClientSendConfigureNotify(wwin);
}

static void registerClient(ClientWindow *wwin)
{
    wwin->client_descriptor.self = wwin;
    wwin->client_descriptor.parent_type = WCLASS_WINDOW;
    wwin->client_descriptor.parent = wwin;
    XSaveContext(dpy, wwin->client_win, window_context,
                 reinterpret_cast<XPointer>(&wwin->client_descriptor));
}

namespace {

/* A manage runs under a server grab and, until the client's properties are
 * read, on the batch prefetched of them. Leaving ends the batch first and
 * then lets the grab go. A step that must let the grab go earlier (to place
 * by hand, or to map a window it could not frame) does so with ungrab(),
 * and leaving then has nothing more to undo. */
struct ManageGrab {
    bool prefetching = false;
    bool grabbed = false;

    ManageGrab()
    {
        wGrabServer();
        grabbed = true;
    }
    ~ManageGrab()
    {
        endPrefetch();
        ungrab();
    }
    ManageGrab(const ManageGrab &) = delete;
    ManageGrab &operator=(const ManageGrab &) = delete;

    /* The batch is ended even when it could not be read. */
    bool prefetch(Window window, XWindowAttributes *attr, bool *bounding_shaped)
    {
        prefetching = true;
        return wClientPrefetch(window, attr, bounding_shaped);
    }
    void endPrefetch()
    {
        if (prefetching) {
            prefetching = false;
            wClientPrefetchEnd();
        }
    }
    void grab()
    {
        wGrabServer();
        grabbed = true;
    }
    void ungrab()
    {
        if (grabbed) {
            grabbed = false;
            wUngrabServer();
        }
    }
};

/* What the steps of one manage share: the window, what was read of it and
 * what was decided from that. */
struct ManageRecord {
    ManagedScreen *scr;
    Window window;
    unsigned long serial; /* the manage's first request */
    ClientWindow *wwin;
    XWindowAttributes attr; /* from the batch */
    char *title;            /* WM_NAME, or null */
    bool has_motif;
    long motif[3];
    bool start_iconic;
    int client_x, client_y, client_width, client_height; /* as the client asks */
    int level;
    int workspace;
    int x, y, width, height; /* where the frame goes, and the client's size */
    bool saved_state;        /* given back by an instance that exited */
    LaunchRecord *launch;    /* the dock's or the session's start it answers */
    bool keep_place;         /* the client stays where it is on the screen */
};

/* Only a top-level window that no record manages yet; our own windows are
 * never clients. */
bool isNewClient(ManagedScreen *scr, Window window)
{
    if (!scr || window == None || window == scr->root_win)
        return false;
    if (ObjDescriptor *desc = wDescriptorFor(window))
        if (desc->parent_type != WCLASS_WINDOW)
            return false;
    return !wWindowForClient(scr, window);
}

/* The batch of the window's attributes and properties, then the record and
 * the events selected on the window. False for a window that is gone,
 * redirects itself or has nothing to frame. */
bool takeWindow(ManageRecord &m, ManageGrab &grab)
{
    Window window = m.window;
    bool boundingShaped = false;
    if (!grab.prefetch(window, &m.attr, wShapeSupported ? &boundingShaped : nullptr) ||
        m.attr.override_redirect)
        return false;
    if (m.attr.c_class == InputOnly) {
        /* Nothing to frame: it is mapped as the client asked. */
        grab.endPrefetch();
        XMapWindow(dpy, window);
        return false;
    }

    ClientWindow *wwin = wnew<ClientWindow>();
    m.wwin = wwin;
    wwin->colormap = m.attr.colormap;
    wwin->screen = m.scr;
    wwin->client_win = window;
    wwin->manage_serial = m.serial;
    registerClient(wwin);

    if (wShapeSupported) {
        /* The batch's shape query needs no order with this: the server is
         * grabbed. */
        XShapeSelectInput(dpy, window, ShapeNotifyMask);
        if (boundingShaped)
            wwin->flags2 |= WFLAG2_SHAPED;
    }

    /* The WM_HINTS kept are read with the other properties: one read
     * suffices, the server being grabbed. */
    wClientGetClass(window, &wwin->wm_instance, &wwin->wm_class);
    wwin->old_border_width = (uint16_t)m.attr.border_width;

    XSetWindowAttributes set;
    set.save_under = False;
    set.event_mask = EnterWindowMask | LeaveWindowMask | StructureNotifyMask | FocusChangeMask |
                     PropertyChangeMask | ColormapChangeMask;
    set.do_not_propagate_mask = ButtonPressMask | ButtonReleaseMask;
    XChangeWindowAttributes(dpy, window, CWSaveUnder | CWEventMask | CWDontPropagate, &set);
    XSetWindowBorderWidth(dpy, window, 0);
    return true;
}

/* The owner of a transient. An owner that is not miniaturized keeps its
 * transient from starting iconic. */
void readTransientFor(ManageRecord &m)
{
    ManagedScreen *scr = m.scr;
    Window window = m.window;
    ClientWindow *wwin = m.wwin;
    Window owner = None;
    if (!wClientGetTransientFor(window, &owner))
        return;
    if (owner == None || owner == window)
        owner = scr->root_win;
    wwin->transient_for = owner;
    if (ClientWindow *ownerWin = wWindowTransientOwner(wwin)) {
        if (ownerWin->main_window != None)
            wwin->main_window = ownerWin->main_window;
        if (m.start_iconic && !(ownerWin->flags & WFLAG_MINIATURIZED)) {
            m.start_iconic = false;
            if (wwin->wm_hints)
                wwin->wm_hints->initial_state = NormalState;
        }
    } else if (owner != scr->root_win && wWindowForClient(scr, owner)) {
        /* The owner leads back to this window: a transient of the root. */
        wwin->transient_for = scr->root_win;
    }
}

/* The client's properties, from the batch: its title, hints, leader,
 * protocols, owner, size hints and colormap windows. */
void readProperties(ManageRecord &m)
{
    ManagedScreen *scr = m.scr;
    Window window = m.window;
    ClientWindow *wwin = m.wwin;
    m.title = wNetGetName(window);
    if (!m.title)
        m.title = wClientGetTextProperty(window, XA_WM_NAME);
    wwin->wm_gnustep_attr = wClientGetGNUstepAttributes(window);
    m.has_motif = wClientGetMotifHints(window, m.motif);
    wwin->client_leader = wClientGetLeader(window);
    wwin->main_window = wwin->client_leader;

    wwin->wm_hints = wClientGetWMHints(window);
    if (XWMHints *h = wwin->wm_hints) {
        if ((h->flags & StateHint) && h->initial_state == IconicState) {
            m.start_iconic = true;
            wwin->flags3 |= WFLAG3_SKIP_ANIMATION;
        }
        if ((h->flags & WindowGroupHint) && h->window_group != None) {
            wwin->group_id = h->window_group;
            wwin->main_window = h->window_group;
        }
        if (h->flags & XUrgencyHint)
            wwin->flags2 |= WFLAG2_URGENT;
    }

    wwin->protocols = wClientGetProtocols(window);
    readTransientFor(m);

    bool inputHint =
        !(wwin->wm_hints && (wwin->wm_hints->flags & InputHint) && !wwin->wm_hints->input);
    bool takeFocus = wwin->protocols & WPROTO_TAKE_FOCUS;
    wwin->focus_mode = inputHint ? (takeFocus ? WFM_LOCALLY_ACTIVE : WFM_PASSIVE)
                                 : (takeFocus ? WFM_GLOBALLY_ACTIVE : WFM_NO_INPUT);

    wwin->normal_hints = static_cast<XSizeHints *>(wmalloc(sizeof(XSizeHints)));
    bool preIcccm = false;
    wClientGetNormalHints(scr, window, wwin->normal_hints, &preIcccm);
    m.client_x = m.attr.x, m.client_y = m.attr.y;
    m.client_width = m.attr.width, m.client_height = m.attr.height;
    if (preIcccm && !(scr->flags & SCREEN_STARTING_UP)) {
        XSizeHints *h = wwin->normal_hints;
        if (h->flags & (USPosition | PPosition))
            m.client_x = h->x, m.client_y = h->y;
        if ((h->flags & (USSize | PSize)) && h->width > 0 && h->height > 0)
            m.client_width = h->width, m.client_height = h->height;
    }

    wwin->cmap_window_no = wClientGetColormapWindows(window, &wwin->cmap_windows);
}

/* The attribute set and the level. A window set to start miniaturized
 * starts iconic, where there are miniwindows to start as. */
void chooseAttributes(ManageRecord &m)
{
    ClientWindow *wwin = m.wwin;
    m.level = decideAttributes(wwin, m.has_motif, m.motif);
    wNetReadWindowHints(wwin, &m.level, m.client_x, m.client_y);
    if ((wwin->window_flags & WATTR_START_MINIATURIZED) &&
        !(wwin->window_flags & WATTR_NO_MINIATURIZABLE)) {
        wwin->flags |= WFLAG_MINIATURIZED;
        m.start_iconic = true;
    }
}

/* The launch record of the dock or the session that the window answers, by
 * the command of its application (the main window's, else its own), its
 * instance and its class. */
LaunchRecord *takeLaunch(ManageRecord &m)
{
    if (!wLaunchRecordsPending())
        return nullptr;
    ClientWindow *wwin = m.wwin;
    Window commandWin = wwin->main_window != None ? wwin->main_window : m.window;
    char **argv = nullptr;
    int argc = 0;
    if ((!XGetCommand(dpy, commandWin, &argv, &argc) || argc <= 0) && commandWin != m.window) {
        if (argv)
            XFreeStringList(argv);
        argv = nullptr;
        argc = 0;
        XGetCommand(dpy, m.window, &argv, &argc);
    }
    if (!argv || argc <= 0) {
        if (argv)
            XFreeStringList(argv);
        return nullptr;
    }
    char *command = wJoinWords(argv, argc);
    XFreeStringList(argv);
    LaunchRecord *record = wLaunchRecordTake(command, wwin->wm_instance, wwin->wm_class);
    free(command);
    return record;
}

/* The state that the window manager saved on the window when it last gave
 * it back, then its workspace: the saved one (made with those before it when
 * missing, up to the last there can be), else the start workspace of its
 * attributes, else the current one. */
void chooseWorkspace(ManageRecord &m)
{
    ManagedScreen *scr = m.scr;
    ClientWindow *wwin = m.wwin;
    int workspace = -1;
    m.launch = takeLaunch(m);
    if (const SavedWindowState *state = wLaunchRecordState(m.launch)) {
        bool withdrawn = m.wwin->wm_hints && (m.wwin->wm_hints->flags & StateHint) &&
                         m.wwin->wm_hints->initial_state == WithdrawnState;
        if (!withdrawn) {
            if (state->hidden > 0 && wHaveApplications)
                wwin->flags |= WFLAG_HIDDEN;
            if (state->shaded > 0 && !WATTR(wwin, WATTR_NO_SHADEABLE))
                wwin->flags |= WFLAG_SHADED;
            if (state->miniaturized > 0 && !WATTR(wwin, WATTR_NO_MINIATURIZABLE) &&
                wHaveMiniwindows) {
                wwin->flags |= WFLAG_MINIATURIZED;
                m.start_iconic = true;
            }
            int start = wDefaultGetStartWorkspace(scr, wwin->wm_instance, wwin->wm_class);
            if (start >= 0 && start < workspaceCount(scr) && !WATTR(wwin, WATTR_OMNIPRESENT))
                workspace = start;
            else if (state->workspace >= 0 && state->workspace < workspaceCount(scr))
                workspace = state->workspace;
            else
                workspace = scr->current_workspace;
        }
    }
    long saved[CORVANE_STATE_ITEMS];
    m.saved_state = wClientTakeSavedState(m.window, saved);
    if (m.saved_state) {
        /* A window without a title bar shaded would show nothing at all. */
        if (saved[CSTATE_SHADED] && !WATTR(wwin, WATTR_NO_SHADEABLE))
            wwin->flags |= WFLAG_SHADED;
        if (saved[CSTATE_HIDDEN] && wHaveApplications)
            wwin->flags |= WFLAG_HIDDEN;
        wwin->flags &= ~WFLAG_MINIATURIZED;
        /* A workspace past the limit is the last one there can be: the
         * window stays apart from those of the lower workspaces. */
        if (saved[CSTATE_WORKSPACE] >= 0)
            workspace = saved[CSTATE_WORKSPACE] < MAX_WORKSPACES ? (int)saved[CSTATE_WORKSPACE]
                                                                 : MAX_WORKSPACES - 1;
    }
    if (workspace < 0) {
        /* The workspace the client (or a window manager before this one)
         * put on the window: only one that exists, never made for it. */
        int requested = wNetRequestedWorkspace(wwin);
        if (requested == -2)
            wwin->window_flags |= WATTR_OMNIPRESENT;
        else if (requested >= 0)
            workspace = requested;
    }
    if (workspace >= workspaceCount(scr)) {
        while (scr->workspace_count <= workspace && scr->workspace_count < MAX_WORKSPACES)
            if (wCreateWorkspace(scr) < 0)
                break;
        workspace = workspaceCount(scr) - 1;
    }
    if (workspace < 0) {
        int start = wDefaultGetStartWorkspace(scr, wwin->wm_instance, wwin->wm_class);
        if (start >= 0 && start < workspaceCount(scr) && !WATTR(wwin, WATTR_OMNIPRESENT))
            workspace = start;
        else
            workspace = scr->current_workspace;
    }
    m.workspace = workspace;
}

/* A window with WM_STATE and no saved state was in a frame of an instance
 * that ended without giving it back (killed, say): the server left the
 * client where it was on the screen, and the frame goes around it there. An
 * instance that gave it back put it where its gravity says, and it is framed
 * from there. Read from the batch: nothing before the frame changes
 * WM_STATE, and the server is held. */
void readLeftInPlace(ManageRecord &m)
{
    if (!(m.scr->flags & SCREEN_STARTING_UP) || m.saved_state)
        return;
    unsigned long count = 0;
    if (unsigned char *state =
            wClientGetProperty(m.window, wAtoms.wm_state, wAtoms.wm_state, 32, 2, &count)) {
        m.keep_place = true;
        XFree(state);
    }
}

/* The client's size within its hints and the frame's place: the client's
 * own, or one the placement finds for a window shown now that asked for
 * none. False when the window went away while it was placed by hand (the
 * record is destroyed then). */
bool choosePlacement(ManageRecord &m, ManageGrab &grab)
{
    ManagedScreen *scr = m.scr;
    Window window = m.window;
    ClientWindow *wwin = m.wwin;
    int width = m.client_width, height = m.client_height;
    wWindowConstrainSize(wwin, &width, &height);

    bool transient = wwin->transient_for != None && wwin->transient_for != scr->root_win;
    int x = m.client_x, y = m.client_y;
    /* Windows shown bare (docks, splash screens) go where their type says
     * once they are framed. */
    bool bare = wwin->net && wwin->net->unframed;
    if (!(transient || bare || (scr->flags & SCREEN_STARTING_UP) ||
          m.workspace != scr->current_workspace || m.start_iconic ||
          (wwin->normal_hints->flags & (USPosition | PPosition)))) {
        wwin->client.width = width;
        wwin->client.height = height;
        /* Placing by hand waits for the user: other clients (and the
         * pointer requests of test drivers) must not wait behind a server
         * grab meanwhile. */
        bool manual = wPreferences.window_placement == WPM_MANUAL;
        if (manual) {
            /* Events dispatched meanwhile must not find the half-made
             * record. */
            XDeleteContext(dpy, window, window_context);
            grab.ungrab();
        }
        wPlaceWindow(wwin, &x, &y);
        if (manual) {
            grab.grab();
            registerClient(wwin);
            XWindowAttributes again;
            if (!XGetWindowAttributes(dpy, window, &again)) {
                grab.ungrab();
                wWindowDestroy(wwin);
                return false;
            }
        }
    }
    /* A start of the session puts the window where it was saved, brought
     * back onto the screen when the saved place lies off it. */
    const SavedWindowState *launched = wLaunchRecordState(m.launch);
    if (launched && launched->has_geometry) {
        width = launched->width, height = launched->height;
        wWindowConstrainSize(wwin, &width, &height);
        x = launched->x, y = launched->y;
        wKeepWindowReachable(scr, &x, &y, width, height);
    }
    if (WATTR(wwin, WATTR_DONT_MOVE_OFF))
        wKeepWindowReachable(scr, &x, &y, width, height);
    m.x = x, m.y = y;
    m.width = width, m.height = height;
    return true;
}

/* The frame, and the client reparented into it where its gravity puts it,
 * in the save set and mapped. False when no frame could be made: the window
 * is then shown as it asked and the record destroyed. */
bool frameClient(ManageRecord &m, ManageGrab &grab)
{
    ManagedScreen *scr = m.scr;
    Window window = m.window;
    ClientWindow *wwin = m.wwin;
    wwin->frame = makeFrame(scr, m.level, frameParts(wwin), m.x, m.y, m.width, m.height);
    if (!wwin->frame) {
        XDeleteContext(dpy, window, window_context);
        XSetWindowBorderWidth(dpy, window, wwin->old_border_width);
        grab.ungrab();
        XMapWindow(dpy, window);
        wWindowDestroy(wwin);
        return false;
    }
    FrameWindow *frame = wwin->frame;
    wFrameWindowSetClientBindings(frame, wwin);
    if (scr->button_images[WBUT_ICONIFY])
        wFrameWindowChangeButtonImage(frame, WFF_LEFT_BUTTON, scr->button_images[WBUT_ICONIFY]);
    wFrameUpdateCloseButton(wwin);
    updateButtons(wwin);
    wFrameWindowChangeTitle(frame, m.title ? m.title : "Untitled");
    frame->workspace = (int16_t)m.workspace;

    XReparentWindow(dpy, window, frame->core->window, 0, frame->top_width);
    int dx, dy;
    gravityOffset(wwin, &dx, &dy);
    if (m.keep_place) {
        /* The client's inside keeps its place: the frame's border and title
         * bar go above and left of it. */
        dx = (int)wwin->old_border_width - 1;
        dy = (int)wwin->old_border_width - 1 - frame->top_width;
    }
    int x = m.x + dx, y = m.y + dy;
    wwin->frame_x = x - 1; /* so that the first configure counts as a move */
    wwin->frame_y = y;
    wwin->client.width = m.attr.width;
    wwin->client.height = m.attr.height;
    wWindowConfigure(wwin, x, y, m.width, m.height);
    wwin->old_geometry = {wwin->frame_x, wwin->frame_y, wwin->client.width, wwin->client.height};
    if (wwin->flags2 & WFLAG2_SHAPED)
        wWindowSetShape(wwin);

    if (wwin->main_window != None) {
        /* A managed leader that was alone becomes a window of the
         * application it leads. */
        if (ClientWindow *leader = wWindowForClient(scr, wwin->main_window))
            if (leader->main_window == None) {
                leader->main_window = leader->client_win;
                wAppJoin(leader, leader->frame ? leader->frame->workspace : m.workspace);
            }
        wAppJoin(wwin, m.workspace);
    }

    frame->core->descriptor.parent_type = WCLASS_WINDOW;
    frame->core->descriptor.parent = wwin;
    XAddToSaveSet(dpy, window);
    XLowerWindow(dpy, window);
    /* The frame's parts are mapped as they are made; mapping every child
     * of the frame would also show a hidden button of the new style. */
    XMapWindow(dpy, window);
    return true;
}

/* The frame mapped with WM_STATE Normal when the window shows now, stacked
 * above its owner, in the window list, focused where it should be, and the
 * window's grabs. */
void mapAndSetState(ManageRecord &m)
{
    ManagedScreen *scr = m.scr;
    ClientWindow *wwin = m.wwin;
    FrameWindow *frame = wwin->frame;
    bool shown = !m.start_iconic && !(wwin->flags & WFLAG_HIDDEN) &&
                 (WATTR(wwin, WATTR_OMNIPRESENT) || m.workspace == scr->current_workspace);
    if (shown) {
        /* An initial state of Withdrawn (or Iconic without miniwindows) is
         * shown as Normal: the client mapped the window to see it, and
         * leaving it unmapped would lose it. */
        wClientSetState(wwin, NormalState, None);
        XMapWindow(dpy, frame->core->window);
    }

    ClientWindow *ownerWin = wWindowTransientOwner(wwin);
    if (wPreferences.on_top_transients && ownerWin && ownerWin->frame &&
        ownerWin->frame->window_level == frame->window_level)
        wStackAbove(ownerWin->frame->core, frame->core);

    wWindowListAppend(scr, wwin);
    wFrameWindowChangeState(frame, WS_UNFOCUSED);

    if (m.start_iconic || !shown) {
        wwin->flags2 |= WFLAG2_SKIP_NEXT_MAP;
    } else if ((ownerWin && (ownerWin->flags & WFLAG_FOCUSED)) || wPreferences.auto_focus) {
        /* The frame and client are mapped by the requests above, so the
         * focus may go to the client now rather than to nowhere; the flag
         * itself waits for the client's MapNotify. */
        wwin->flags |= WFLAG_MAPPED;
        wSetFocusTo(scr, wwin);
    }

    wWindowGrabButtons(wwin, wwin->flags & WFLAG_FOCUSED);
    wWindowGrabShortcutKeys(wwin);

    wwin->flags &= ~WFLAG_MAPPED;
}

} // namespace

ClientWindow *wManageWindow(ManagedScreen *scr, Window window)
{
    if (!isNewClient(scr, window))
        return nullptr;

    /* The requests below reach the server after the grab: no need to wait
     * for it. The properties are read in one batch under the grab. */
    unsigned long serial = NextRequest(dpy);
    ManageGrab grab;
    ManageRecord m = {};
    m.scr = scr;
    m.window = window;
    m.serial = serial;
    if (!takeWindow(m, grab))
        return nullptr;
    readProperties(m);
    chooseAttributes(m);
    chooseWorkspace(m);
    readLeftInPlace(m);
    grab.endPrefetch();

    bool framed = choosePlacement(m, grab) && frameClient(m, grab);
    free(m.title);
    wLaunchRecordFree(m.launch);
    m.launch = nullptr;
    if (!framed)
        return nullptr;
    mapAndSetState(m);
    wNetWindowManaged(m.wwin);

    grab.ungrab();
    wColormapReinstall();
    wWindowListUpdate(scr, m.wwin, WLIST_ADDED);
    return m.wwin;
}

ClientWindow *wManageInternalWindow(ManagedScreen *scr, Window window, Window owner,
                                    const char *title, int x, int y, int width, int height)
{
    ClientWindow *wwin = wnew<ClientWindow>();
    wwin->screen = scr;
    wwin->client_win = window;
    wwin->manage_serial = NextRequest(dpy);
    wwin->client_leader = owner;
    wwin->flags3 |= WFLAG3_INTERNAL_WINDOW;
    wwin->window_flags |= WATTR_NO_SHADEABLE | WATTR_OMNIPRESENT | WATTR_NO_RESIZABLE;
    wwin->protocols = WPROTO_DELETE_WINDOW;
    wwin->normal_hints = static_cast<XSizeHints *>(wmalloc(sizeof(XSizeHints)));
    bool preIcccm;
    wClientGetNormalHints(scr, window, wwin->normal_hints, &preIcccm);
    registerClient(wwin);

    XSetWindowAttributes set;
    set.event_mask = EnterWindowMask | LeaveWindowMask | StructureNotifyMask | FocusChangeMask |
                     PropertyChangeMask | ColormapChangeMask;
    XChangeWindowAttributes(dpy, window, CWEventMask, &set);
    XSetWindowBorderWidth(dpy, window, 0);

    wwin->frame = makeFrame(scr, 3, WFF_TITLEBAR | WFF_RIGHT_BUTTON, x, y, width, height);
    if (!wwin->frame) {
        XDeleteContext(dpy, window, window_context);
        wWindowDestroy(wwin);
        return nullptr;
    }
    FrameWindow *frame = wwin->frame;
    wFrameWindowSetClientBindings(frame, wwin);
    wFrameWindowHideButton(frame, WFF_RIGHT_BUTTON);
    wFrameWindowChangeTitle(frame, title ? title : "Untitled");
    frame->workspace = (int16_t)scr->current_workspace;
    frame->core->descriptor.parent_type = WCLASS_WINDOW;
    frame->core->descriptor.parent = wwin;

    XReparentWindow(dpy, window, frame->core->window, 0, frame->top_width);
    wwin->frame_x = x - 1;
    wwin->client.width = width;
    wwin->client.height = height;
    wWindowConfigure(wwin, x, y, width, height);
    XMapWindow(dpy, window);

    wWindowListAppend(scr, wwin);
    wSetFocusTo(scr, wwin);
    wWindowGrabButtons(wwin, wwin->flags & WFLAG_FOCUSED);
    wWindowGrabShortcutKeys(wwin);
    wWindowListUpdate(scr, wwin, WLIST_ADDED);
    return wwin;
}

/* ---- giving windows back ---- */

void wWindowDestroy(ClientWindow *wwin)
{
    wwin->flags3 |= WFLAG3_DESTROYED;
    if (wwin->screen && wwin->screen->window_list_tail == wwin)
        wwin->screen->window_list_tail = nullptr;
    if (wwin->normal_hints)
        free(wwin->normal_hints);
    if (wwin->wm_hints)
        XFree(wwin->wm_hints);
    free(wwin->wm_instance);
    free(wwin->wm_class);
    free(wwin->wm_gnustep_attr);
    free(wwin->cmap_windows);
    wNetWindowFree(wwin);
    wPingFree(wwin);
    wSyncFree(wwin);
    XPointer data = nullptr;
    if (XFindContext(dpy, wwin->client_win, window_context, &data) == 0 &&
        data == reinterpret_cast<XPointer>(&wwin->client_descriptor))
        XDeleteContext(dpy, wwin->client_win, window_context);
    if (wwin->frame) {
        wFrameWindowDestroy(wwin->frame);
        wwin->frame = nullptr;
    }
    if (wwin->icon) {
        wIconFree(wwin->icon);
        wwin->icon = nullptr;
        if (wPreferences.auto_arrange_icons && wwin->screen)
            wTidyIcons(wwin->screen, false);
    }
    wdelete(wwin);
    XFlush(dpy);
}

/* The window that takes the focus after a focused window goes. */
static ClientWindow *nextFocus(ClientWindow *gone)
{
    ManagedScreen *scr = gone->screen;
    if (wPreferences.focus_mode == WKF_CLICK) {
        ClientWindow *owner = wWindowTransientOwner(gone);
        if (owner && (owner->flags & WFLAG_MAPPED) && !WATTR(owner, WATTR_NO_FOCUSABLE))
            return owner;
        for (ClientWindow *other = scr->focused_window; other; other = other->next)
            if (other != gone && !WATTR(other, WATTR_NO_FOCUSABLE) &&
                (other->flags & (WFLAG_MAPPED | WFLAG_SHADED)) && onCurrentWorkspace(other))
                return other;
        return nullptr;
    }
    Window root, child;
    int rx, ry, wx, wy;
    unsigned mask;
    if (!XQueryPointer(dpy, scr->root_win, &root, &child, &rx, &ry, &wx, &wy, &mask) ||
        child == None)
        return nullptr;
    ClientWindow *under = wWindowFor(child);
    return under && under != gone && !(under->flags3 & WFLAG3_DESTROYED) ? under : nullptr;
}

void wUnmanageWindow(ClientWindow *wwin, bool restore, bool destroyed)
{
    if (!wwin || (wwin->flags3 & WFLAG3_DESTROYED))
        return;
    ManagedScreen *scr = wwin->screen;
    bool wasFocused = wwin->flags & WFLAG_FOCUSED;
    if (void (*unmanaged)(ClientWindow *, void *) = wwin->unmanaged) {
        wwin->unmanaged = nullptr;
        unmanaged(wwin, wwin->unmanaged_data);
    }
    /* An open inspector closes with its window. */
    if (wwin->flags3 & WFLAG3_HAS_INSPECTOR)
        wCloseInspectorOfWindow(wwin);
    if (wwin->frame)
        XUnmapWindow(dpy, wwin->frame->core->window);
    if (wwin->flags2 & WFLAG2_SELECTED)
        wSelectWindow(wwin);
    wwin->flags2 &= ~WFLAG2_SELECTED;
    if (wwin->frame && scr->autoraise_window == wwin->frame->core->window) {
        wCancelAutoRaise(scr);
        scr->autoraise_window = None;
    }
    XFlush(dpy);
    wNetWindowUnmanaged(wwin, false);
    wWindowListUpdate(scr, wwin, WLIST_REMOVED);

    bool internal = wwin->flags3 & WFLAG3_INTERNAL_WINDOW;
    if (!destroyed && wwin->frame) {
        /* A client still alive never goes down with its frame: without
         * restore it is still put back on the root, unmapped. */
        int dx, dy;
        gravityOffset(wwin, &dx, &dy);
        int x = wwin->frame_x - dx, y = wwin->frame_y - dy;
        if (!restore && !internal) {
            x = wwin->frame_x;
            y = wwin->frame_y;
        }
        XUnmapWindow(dpy, wwin->client_win);
        if (!internal)
            XSetWindowBorderWidth(dpy, wwin->client_win, wwin->old_border_width);
        XReparentWindow(dpy, wwin->client_win, scr->root_win, x, y);
        if (restore && (wwin->flags & WFLAG_MAPPED))
            XMapWindow(dpy, wwin->client_win);
        if (restore && (wwin->flags & WFLAG_SHADED))
            wClientSetState(wwin, NormalState, None);
        if (!internal)
            XShapeSelectInput(dpy, wwin->client_win, NoEventMask);
    }

    if (ClientWindow *owner = wWindowTransientOwner(wwin)) {
        if (owner->flags & WFLAG_SEMI_FOCUSED) {
            owner->flags &= ~WFLAG_SEMI_FOCUSED;
            if (owner->frame)
                wFrameWindowChangeState(owner->frame, WS_UNFOCUSED);
        }
    }

    ClientWindow *next = wasFocused ? nextFocus(wwin) : nullptr;
    wWindowListUnlink(scr, wwin);
    wAppLeave(wwin);
    wwin->flags3 |= WFLAG3_DESTROYED;
    if (wasFocused)
        wSetFocusTo(scr, next);
    wWindowDestroy(wwin);
}

void wClientWithdraw(ClientWindow *wwin)
{
    XSelectInput(dpy, wwin->client_win, NoEventMask);
    /* The manager's own windows are in no save set: the server refuses
     * the request for them. */
    if (!(wwin->flags3 & WFLAG3_INTERNAL_WINDOW))
        XRemoveFromSaveSet(dpy, wwin->client_win);
    wClientSetState(wwin, WithdrawnState, None);
    wNetWindowUnmanaged(wwin, true);
    wUnmanageWindow(wwin, true, false);
}

void wUnmanageAllFrames(ManagedScreen *scr)
{
    if (!scr)
        return;
    /* The server's order from the bottom, so that the windows keep their
     * stacking order on the root. */
    Window r, p, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy, scr->root_win, &r, &p, &children, &n))
        n = 0;
    for (unsigned i = 0; i < n; i++) {
        ClientWindow *wwin = wWindowFor(children[i]);
        if (!wwin || !wwin->frame || wwin->frame->core->window != children[i] ||
            (wwin->flags3 & WFLAG3_DESTROYED))
            continue;
        if (wwin->flags3 & WFLAG3_INTERNAL_WINDOW) {
            wUnmanageWindow(wwin, false, false);
            continue;
        }
        wWindowSaveState(wwin);
        wwin->flags |= WFLAG_MAPPED;
        wUnmanageWindow(wwin, true, false);
    }
    if (children)
        XFree(children);
    /* Anything not found among the frames is given back too. */
    while (ClientWindow *wwin = scr->focused_window) {
        if (wwin->flags3 & WFLAG3_INTERNAL_WINDOW) {
            wUnmanageWindow(wwin, false, false);
        } else {
            wWindowSaveState(wwin);
            wwin->flags |= WFLAG_MAPPED;
            wUnmanageWindow(wwin, true, false);
        }
    }
}

/* ---- start-up and map handling ---- */

/* Miniaturizes a window found at start-up; false when it could not be (a
 * transient of a miniaturized window, a client gone), and it is then shown. */
static bool startIconic(ClientWindow *wwin)
{
    /* A transient goes with its miniaturized owner, without a miniwindow
     * of its own, and comes back with it. */
    ClientWindow *owner = wWindowTransientOwner(wwin);
    if (owner && (owner->flags & WFLAG_MINIATURIZED)) {
        wwin->flags |= WFLAG_MINIATURIZED;
        wwin->flags &= ~WFLAG_MAPPED;
        wClientSetState(wwin, IconicState, None);
        return true;
    }
    wIconifyWindow(wwin);
    return (wwin->flags & WFLAG_MINIATURIZED) != 0;
}

/* Hides a window that is to start hidden with its application; false when
 * it has none to be shown back from (the flag is then dropped). */
static bool startHidden(ClientWindow *wwin)
{
    wwin->flags &= ~WFLAG_HIDDEN;
    Application *app = wAppHolds(wwin) ? wAppLookup(wwin->main_window) : nullptr;
    if (!app)
        return false;
    wClientSetState(wwin, NormalState, None);
    wwin->flags2 |= WFLAG2_SKIP_NEXT_MAP;
    wwin->flags3 |= WFLAG3_SKIP_ANIMATION;
    wHideWindow(wwin, 0, 0, 0, 0, false);
    app->flags |= WAPP_HIDDEN;
    return true;
}

void wClientApplyStartState(ClientWindow *wwin, long wm_state)
{
    bool had_wm_state = wm_state >= 0;
    if (wwin->flags & WFLAG_SHADED) {
        /* The client's own MapNotify is still queued: it must not map the
         * client into the shaded frame. */
        wwin->flags &= ~WFLAG_SHADED;
        wwin->flags2 |= WFLAG2_SKIP_NEXT_MAP;
        wwin->flags3 |= WFLAG3_SKIP_ANIMATION;
        wClientSetState(wwin, NormalState, None);
        wShadeWindow(wwin);
    } else if ((wwin->flags & WFLAG_HIDDEN) && startHidden(wwin)) {
        /* Left hidden by the instance before a restart, or a window of a
         * hidden application: it waits with its application. */
    } else if ((wm_state == IconicState ||
                (!had_wm_state && wwin->wm_hints && (wwin->wm_hints->flags & StateHint) &&
                 wwin->wm_hints->initial_state == IconicState)) &&
               startIconic(wwin)) {
        /* Iconic by its hints, or left iconic by the instance before a
         * restart: it goes on as a miniwindow. */
        wwin->flags2 |= WFLAG2_SKIP_NEXT_MAP;
    } else {
        wClientSetState(wwin, NormalState, None);
        /* Normal now, whatever its hints asked at map time: it shows. */
        if (wwin->frame && onCurrentWorkspace(wwin) &&
            !(wwin->flags & (WFLAG_MINIATURIZED | WFLAG_HIDDEN))) {
            XMapWindow(dpy, wwin->frame->core->window);
            wwin->flags2 &= ~WFLAG2_SKIP_NEXT_MAP;
        }
    }
}

void wClientApplyInitialState(ClientWindow *wwin)
{
    int state = NormalState;
    if (wwin->wm_hints && (wwin->wm_hints->flags & StateHint))
        state = wwin->wm_hints->initial_state;
    if (state == IconicState) {
        /* The flag alone would leave the window unmapped with nothing to
         * bring it back from: it goes into its miniwindow now. */
        wwin->flags &= ~(WFLAG_MINIATURIZED | WFLAG_HIDDEN);
        wwin->flags3 |= WFLAG3_SKIP_ANIMATION;
        wwin->flags2 |= WFLAG2_SKIP_NEXT_MAP;
        wIconifyWindow(wwin);
        return;
    }
    /* A window mapped with the initial state Withdrawn stays shown as a
     * Normal one (see wManageWindow): withdrawing it here would leave the
     * client's mapped window unmapped on the root. */
    wClientSetState(wwin, NormalState, None);
    if (wwin->flags & WFLAG_SHADED) {
        wwin->flags &= ~WFLAG_SHADED;
        wwin->flags3 |= WFLAG3_SKIP_ANIMATION;
        wwin->flags2 |= WFLAG2_SKIP_NEXT_MAP;
        wShadeWindow(wwin);
    } else if (wwin->flags & WFLAG_MINIATURIZED) {
        wwin->flags &= ~(WFLAG_MINIATURIZED | WFLAG_HIDDEN);
        wwin->flags3 |= WFLAG3_SKIP_ANIMATION;
        wwin->flags2 |= WFLAG2_SKIP_NEXT_MAP;
        wIconifyWindow(wwin);
    } else if ((wwin->flags & WFLAG_HIDDEN) && !startHidden(wwin)) {
        if (wwin->frame && onCurrentWorkspace(wwin)) {
            XMapWindow(dpy, wwin->frame->core->window);
            wwin->flags2 &= ~WFLAG2_SKIP_NEXT_MAP;
        }
    }
}

ClientWindow *wManageWindowOnMapRequest(ManagedScreen *scr, Window window)
{
    ClientWindow *wwin = wManageWindow(scr, window);
    if (!wwin)
        return nullptr;
    if (scr->last_dock) {
        /* A docked icon knows its application by the group leader, or by
         * the window itself when that leads its own group. */
        Window leader = wClientGroupLeader(wwin);
        wDockBindWindow(scr->last_dock, leader != None && leader != window ? leader : window);
    }
    wClientApplyInitialState(wwin);
    return wwin;
}

void wClientMapRequestManaged(ClientWindow *wwin)
{
    if (wwin->flags & WFLAG_SHADED)
        wUnshadeWindow(wwin);
    if (wwin->flags & WFLAG_MINIATURIZED) {
        wDeiconifyWindow(wwin);
    } else if (Application *app = (wwin->flags & WFLAG_HIDDEN) && wAppHolds(wwin)
                                      ? wAppLookup(wwin->main_window)
                                      : nullptr) {
        /* A hidden window mapped by its client brings its application back. */
        wUnhideApplication(app, false, false);
    } else if (wwin->flags & WFLAG_HIDDEN) {
        /* Nothing to unhide it with: the window is shown on its own. */
        wwin->flags &= ~WFLAG_HIDDEN;
        wWindowChangeWorkspace(wwin, wwin->screen->current_workspace);
        if (wwin->frame)
            XMapWindow(dpy, wwin->frame->core->window);
        XMapWindow(dpy, wwin->client_win);
        wwin->flags |= WFLAG_MAPPED;
        wClientSetState(wwin, NormalState, None);
    }
}

Window wClientGroupLeader(ClientWindow *wwin)
{
    return wwin ? wwin->main_window : None;
}

bool wClientIsClientWindow(ClientWindow *wwin, Window x_window)
{
    return wwin && wwin->client_win == x_window;
}

/* Serials grow without end in Xlib's widened form; the difference keeps
 * the order across a wrap. */
static bool predatesManage(ClientWindow *wwin, unsigned long serial)
{
    return (long)(serial - wwin->manage_serial) < 0;
}

void wClientMapNotify(ClientWindow *wwin, XMapEvent *)
{
    if (wwin->flags2 & WFLAG2_SKIP_NEXT_MAP) {
        wwin->flags2 &= ~WFLAG2_SKIP_NEXT_MAP;
        return;
    }
    if (wwin->flags & WFLAG_MINIATURIZED) {
        wDeiconifyWindow(wwin);
        return;
    }
    wGrabServer();
    XMapWindow(dpy, wwin->client_win);
    if (wwin->frame && onCurrentWorkspace(wwin))
        XMapWindow(dpy, wwin->frame->core->window);
    wwin->flags |= WFLAG_MAPPED;
    wClientSetState(wwin, NormalState, None);
    wUngrabServer();
}

void wClientUnmapNotify(ClientWindow *wwin, XUnmapEvent *event)
{
    /* An unmap from before this manage was meant for the earlier frame (the
     * window manager's own unmap when it gave that frame back, or the
     * client's that was answered then): it must not withdraw this one. */
    if (event && predatesManage(wwin, event->serial))
        return;
    if (!(wwin->flags & WFLAG_MAPPED) && onCurrentWorkspace(wwin) &&
        !(wwin->flags & (WFLAG_MINIATURIZED | WFLAG_HIDDEN)))
        return;
    if (wwin->flags2 & WFLAG2_SKIP_NEXT_MAP)
        return;
    wGrabServer();
    if (wwin->frame)
        XUnmapWindow(dpy, wwin->frame->core->window);
    wwin->flags &= ~WFLAG_MAPPED;
    XSync(dpy, False);
    XEvent ev;
    if (XCheckTypedWindowEvent(dpy, wwin->client_win, DestroyNotify, &ev)) {
        wDispatchEvent(&ev);
    } else {
        wClientWithdraw(wwin);
    }
    wUngrabServer();
}

/* ---- requests ---- */

void wClientConfigureRequest(ClientWindow *wwin, XConfigureRequestEvent *req)
{
    if (!wwin || (wwin->flags3 & WFLAG3_DESTROYED) || !wwin->frame) {
        XWindowChanges changes;
        changes.x = req->x;
        changes.y = req->y;
        changes.width = req->width > 0 ? req->width : 1;
        changes.height = req->height > 0 ? req->height : 1;
        changes.border_width = req->border_width;
        changes.sibling = req->above;
        changes.stack_mode = req->detail;
        XConfigureWindow(dpy, req->window, (unsigned)req->value_mask, &changes);
        return;
    }
    ManagedScreen *scr = wwin->screen;

    if (wShapeSupported) {
        int xws, yws, xbs, ybs;
        unsigned wws, hws, wbs, hbs;
        int boundingShaped = 0, clipShaped = 0;
        if (XShapeQueryExtents(dpy, wwin->client_win, &boundingShaped, &xws, &yws, &wws, &hws,
                               &clipShaped, &xbs, &ybs, &wbs, &hbs)) {
            if (boundingShaped)
                wwin->flags2 |= WFLAG2_SHAPED;
            else
                wwin->flags2 &= ~WFLAG2_SHAPED;
        }
    }

    if (req->value_mask & CWStackMode) {
        /* Only a managed client's frame is a sibling of our frame. */
        CoreWindow *sibling = nullptr;
        if (req->value_mask & CWSibling) {
            ClientWindow *other = wWindowForClient(scr, req->above);
            if (other && other != wwin && other->frame)
                sibling = other->frame->core;
        }
        wStackAsRequested(wwin->frame->core, sibling, req->detail);
    }

    if (req->value_mask & CWBorderWidth)
        wwin->old_border_width = (uint16_t)(req->border_width < 0 ? 0 : req->border_width);

    if (wwin->flags & WFLAG_SHADED)
        return;
    /* A full-screen window keeps covering its monitor. */
    if (wwin->net && (wwin->net->state & WNET_STATE_FULLSCREEN)) {
        wClientSendConfigureNotify(wwin);
        return;
    }

    int fx, fy;
    wWindowGravityFactors(wwin->normal_hints->win_gravity, &fx, &fy);
    int border = wNetFrameBorder(wwin);
    int x = (req->value_mask & CWX) ? req->x - border : wwin->frame_x;
    int y = wwin->frame_y;
    if (req->value_mask & CWY) {
        y = req->y - border;
        if (fy != -1)
            y -= wWindowTitleHeight(wwin);
    }
    int width = (req->value_mask & CWWidth) ? req->width : wwin->client.width;
    int height = (req->value_mask & CWHeight) ? req->height : wwin->client.height;
    wWindowConfigure(wwin, x, y, width, height);
    wwin->old_geometry = {wwin->frame_x, wwin->frame_y, wwin->client.width, wwin->client.height};
}

/* ---- property changes ---- */

static void updateTransient(ClientWindow *wwin)
{
    ManagedScreen *scr = wwin->screen;
    ClientWindow *oldOwner = wWindowTransientOwner(wwin);
    Window owner = None;
    if (wClientGetTransientFor(wwin->client_win, &owner)) {
        if (owner == None || owner == wwin->client_win)
            owner = scr->root_win;
    }
    if (owner == wwin->transient_for)
        return;
    wwin->transient_for = owner;
    ClientWindow *newOwner = wWindowTransientOwner(wwin);
    if (owner != None && owner != scr->root_win && !newOwner && wWindowForClient(scr, owner))
        wwin->transient_for = scr->root_win; /* a cycle: no owner */
    bool focused = wwin->flags & WFLAG_FOCUSED;
    if (oldOwner && oldOwner != newOwner && (oldOwner->flags & WFLAG_SEMI_FOCUSED)) {
        oldOwner->flags &= ~WFLAG_SEMI_FOCUSED;
        if (oldOwner->frame)
            wFrameWindowChangeState(oldOwner->frame, WS_UNFOCUSED);
    }
    if (newOwner && focused) {
        newOwner->flags |= WFLAG_SEMI_FOCUSED;
        if (newOwner->frame)
            wFrameWindowChangeState(newOwner->frame, WS_PFOCUSED);
    }
    if (wwin->transient_for != None && wwin->transient_for != scr->root_win)
        wwin->window_flags |= WATTR_NO_MINIATURIZABLE | WATTR_NO_MINIATURIZE_BUTTON;
    else
        wwin->window_flags &= ~(WATTR_NO_MINIATURIZABLE | WATTR_NO_MINIATURIZE_BUTTON);
    updateButtons(wwin);
}

bool wClientPropertyMatters(Atom a)
{
    return wNetPropertyMatters(a) || a == XA_WM_NAME || a == XA_WM_ICON_NAME ||
           a == XA_WM_COMMAND || a == XA_WM_HINTS || a == XA_WM_NORMAL_HINTS ||
           a == XA_WM_TRANSIENT_FOR || a == wAtoms.wm_protocols ||
           a == wAtoms.wm_colormap_windows || a == wAtoms.corvane_menu ||
           a == wAtoms.wm_client_leader || a == wAtoms.gnustep_wm_attr;
}

void wClientCheckProperty(ClientWindow *wwin, XPropertyEvent *event)
{
    if (!wwin || (wwin->flags3 & WFLAG3_DESTROYED))
        return;
    ManagedScreen *scr = wwin->screen;
    Atom a = event->atom;
    if (wNetPropertyMatters(a)) {
        wNetClientCheckProperty(wwin, event);
        /* A new title of a client that does not answer keeps the mark. */
        wPingRefreshTitle(wwin);
        return;
    }
    if (a == XA_WM_NAME) {
        /* A UTF-8 title, where there is one, is the title. */
        char *title = wNetGetName(wwin->client_win);
        if (!title)
            title = wClientGetTextProperty(wwin->client_win, XA_WM_NAME);
        if (wwin->frame && wFrameWindowChangeTitle(wwin->frame, title ? title : "Untitled"))
            wWindowListUpdate(scr, wwin, WLIST_TITLE_CHANGED);
        free(title);
        wPingRefreshTitle(wwin);
    } else if (a == XA_WM_ICON_NAME) {
        wIconUpdateTitle(wwin->icon);
    } else if (a == XA_WM_COMMAND) {
        /* The leader's own change reaches its application directly. */
        if (wwin->main_window != None && wwin->main_window != wwin->client_win)
            wAppCommandChanged(wAppLookup(wwin->main_window), wwin->client_win);
    } else if (a == wAtoms.wm_client_leader) {
        /* A window led by its client leader (no group, no icon of its own)
         * moves to the application of the new one. */
        Window old = wwin->client_leader;
        wwin->client_leader = wClientGetLeader(wwin->client_win);
        if (wwin->client_leader != old && wwin->group_id == None && wwin->main_window == old &&
            !WATTR(wwin, WATTR_EMULATE_APPICON)) {
            wAppLeave(wwin);
            wwin->main_window = wwin->client_leader;
            if (wwin->main_window != None)
                wAppJoin(wwin, wwin->frame ? wwin->frame->workspace : scr->current_workspace);
        }
    } else if (a == XA_WM_HINTS) {
        XWMHints *hints = wClientGetWMHints(wwin->client_win);
        if (wwin->wm_hints)
            XFree(wwin->wm_hints);
        wwin->wm_hints = hints;
        Window group = hints && (hints->flags & WindowGroupHint) ? hints->window_group : None;
        if (group != wwin->group_id) {
            /* The application is rebuilt around the new leader once
             * applications exist; the leader is followed already. */
            wwin->group_id = group;
            if (!WATTR(wwin, WATTR_EMULATE_APPICON)) {
                Window leader = group != None ? group : wwin->client_leader;
                if (leader != wwin->main_window) {
                    wAppLeave(wwin);
                    wwin->main_window = leader;
                    wAppJoin(wwin, wwin->frame ? wwin->frame->workspace : scr->current_workspace);
                }
            }
        }
        /* The application icon drawn from this window, then the
         * miniwindow, follow a new, changed or dropped icon; an icon window
         * goes to the application icon first. */
        if (Application *app = wAppLookup(wwin->main_window))
            if (app->app_icon && app->app_icon->icon && app->app_icon->icon->owner == wwin)
                wIconUpdateFromHints(app->app_icon->icon);
        if (wwin->icon)
            wIconUpdateFromHints(wwin->icon);
        if (hints && (hints->flags & XUrgencyHint))
            wwin->flags2 |= WFLAG2_URGENT;
        else
            wwin->flags2 &= ~WFLAG2_URGENT;
        if (hints) {
            bool inputHint = !((hints->flags & InputHint) && !hints->input);
            bool takeFocus = wwin->protocols & WPROTO_TAKE_FOCUS;
            wwin->focus_mode = inputHint ? (takeFocus ? WFM_LOCALLY_ACTIVE : WFM_PASSIVE)
                                         : (takeFocus ? WFM_GLOBALLY_ACTIVE : WFM_NO_INPUT);
        }
    } else if (a == XA_WM_NORMAL_HINTS) {
        bool preIcccm;
        wClientGetNormalHints(scr, wwin->client_win, wwin->normal_hints, &preIcccm);
    } else if (a == XA_WM_TRANSIENT_FOR) {
        updateTransient(wwin);
    } else if (a == wAtoms.wm_protocols) {
        wwin->protocols = wClientGetProtocols(wwin->client_win);
        if (wwin->protocols & WPROTO_DELETE_WINDOW)
            wwin->window_flags &= ~WATTR_KILL_CLOSE;
        else
            wwin->window_flags |= WATTR_KILL_CLOSE;
        wFrameUpdateCloseButton(wwin);
    } else if (a == wAtoms.wm_colormap_windows) {
        free(wwin->cmap_windows);
        wwin->cmap_window_no = wClientGetColormapWindows(wwin->client_win, &wwin->cmap_windows);
        wColormapReinstall();
    } else if (a == wAtoms.corvane_menu) {
        /* The application menu is rebuilt by the application module. */
    } else if (a == wAtoms.gnustep_wm_attr) {
        GNUstepWMAttributes *attr = wClientGetGNUstepAttributes(wwin->client_win);
        bool wasEdited = WATTR(wwin, WATTR_DOCUMENT_EDITED);
        bool edited =
            attr && (attr->flags & GSExtraFlagsAttr) && (attr->extra_flags & GSDocumentEditedFlag);
        free(wwin->wm_gnustep_attr);
        wwin->wm_gnustep_attr = attr;
        if (edited != wasEdited) {
            wwin->window_flags ^= WATTR_DOCUMENT_EDITED;
            wFrameUpdateCloseButton(wwin);
        }
    }
}

void wClientShapeNotify(ClientWindow *wwin, XEvent *event)
{
    XShapeEvent *shape = reinterpret_cast<XShapeEvent *>(event);
    if (shape->shaped)
        wwin->flags2 |= WFLAG2_SHAPED;
    else
        wwin->flags2 &= ~WFLAG2_SHAPED;
    wWindowSetShape(wwin);
}

/* ---- workspaces and state ---- */

void wWindowChangeWorkspace(ClientWindow *wwin, int workspace)
{
    ManagedScreen *scr = wwin->screen;
    if (workspace < 0 || workspace >= workspaceCount(scr) || !wwin->frame ||
        workspace == wwin->frame->workspace)
        return;
    if (workspace == scr->current_workspace) {
        if (!(wwin->flags & (WFLAG_MAPPED | WFLAG_MINIATURIZED | WFLAG_HIDDEN))) {
            XMapWindow(dpy, wwin->frame->core->window);
            if (!(wwin->flags & WFLAG_SHADED))
                wwin->flags |= WFLAG_MAPPED;
        }
    } else if ((wwin->flags & (WFLAG_MAPPED | WFLAG_SHADED)) && !WATTR(wwin, WATTR_OMNIPRESENT) &&
               !(wwin->flags3 & WFLAG3_CHANGING_WORKSPACE)) {
        /* The application's last workspace is kept by the application
         * module. */
        bool focused = wwin->flags & WFLAG_FOCUSED;
        XUnmapWindow(dpy, wwin->frame->core->window);
        wwin->flags &= ~WFLAG_MAPPED;
        if (focused)
            wSetFocusTo(scr, nullptr);
    }
    if (!WATTR(wwin, WATTR_OMNIPRESENT))
        wwin->frame->workspace = (int16_t)workspace;
    wWindowListUpdate(scr, wwin, WLIST_WORKSPACE_CHANGED);
}

void wWindowSaveState(ClientWindow *wwin)
{
    long data[CORVANE_STATE_ITEMS];
    memset(data, 0, sizeof data);
    data[CSTATE_WORKSPACE] = wWindowWorkspace(wwin);
    data[CSTATE_SHADED] = (wwin->flags & WFLAG_SHADED) ? 1 : 0;
    data[CSTATE_HIDDEN] = (wwin->flags & WFLAG_HIDDEN) ? 1 : 0;
    XChangeProperty(dpy, wwin->client_win, wAtoms.corvane_state, wAtoms.corvane_state, 32,
                    PropModeReplace, reinterpret_cast<unsigned char *>(data), CORVANE_STATE_ITEMS);
}

bool wWindowCanFocus(ClientWindow *wwin)
{
    return wwin && (wwin->flags & (WFLAG_MAPPED | WFLAG_SHADED)) &&
           !WATTR(wwin, WATTR_NO_FOCUSABLE) && !(wwin->flags & WFLAG_MINIATURIZED) &&
           onCurrentWorkspace(wwin);
}

void wClientIconifyRequest(ClientWindow *wwin)
{
    if (wwin && !(wwin->flags & WFLAG_MINIATURIZED))
        wIconifyWindow(wwin);
}

void wRegrabWindowShortcuts(ManagedScreen *scr)
{
    for (ClientWindow *wwin = scr->focused_window; wwin; wwin = wwin->next) {
        if (!wwin->frame)
            continue;
        XUngrabKey(dpy, AnyKey, AnyModifier, wwin->frame->core->window);
        wWindowGrabShortcutKeys(wwin);
    }
}

void wRefreshWindowFrames(ManagedScreen *scr, unsigned bits)
{
    for (ClientWindow *wwin = scr->focused_window; wwin; wwin = wwin->next) {
        /* A miniwindow's picture is drawn on the icon tile, with a title
         * strip of the title texture. */
        if (wwin->icon && (bits & (WREFRESH_TITLE_TEXTURE | WREFRESH_ICON_TILE)))
            wIconRebuild(wwin->icon);
        FrameWindow *frame = wwin->frame;
        if (!frame)
            continue;
        if (bits & WREFRESH_TITLE_TEXTURE)
            frame->flags2.repaint_textures = 1;
        if (bits & WREFRESH_WINDOW_FONT)
            wWindowUpdateFrameParts(wwin);
        else if (bits & (WREFRESH_TITLE_TEXTURE | WREFRESH_COLORS))
            wFrameWindowPaint(frame);
    }
}
