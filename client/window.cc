/* Client windows: managing a client's top-level window (its properties,
 * attributes, workspace, geometry, frame and initial state), following its
 * requests and property changes, and giving it back when it is withdrawn,
 * destroyed or when the window manager ends. */
#include "client/window.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include <X11/Xatom.h>
#include <X11/extensions/shape.h>

#include "client/actions.h"
#include "client/client.h"
#include "core/event.h"
#include "client/framewin.h"
#include "core/globals.h"
#include "config/keybind.h"
#include "client/moveres.h"
#include "client/placement.h"
#include "config/options.h"
#include "config/preferences.h"
#include "core/screen.h"
#include "client/stacking.h"
#include "core/startup.h"
#include "state/wdefaults.h"
#include "menus/workspace.h"
#include "toolkit/util/wutil.h"

/* The window stays where it is while the client asks to start iconic or
 * hidden: there is no miniwindow to bring an iconic window back from and no
 * application to unhide a hidden one, so either would lose the window. The
 * icon and application modules turn these on. */
static bool miniwindowsAvailable()
{
    return false;
}
static bool applicationsAvailable()
{
    return false;
}

/* ---- the window list ---- */

/* The list's last window is kept so that appending (every new window)
 * does not walk the list; a record that does not look like the last one
 * (a list linked by other hands) is found again by the walk. */
void wWindowListAppend(ManagedScreen *scr, ClientWindow *window)
{
    window->next = window->prev = nullptr;
    if (!scr->focused_window) {
        scr->focused_window = window;
        scr->window_list_tail = window;
        return;
    }
    ClientWindow *tail = scr->window_list_tail;
    if (!tail || tail->next || (!tail->prev && tail != scr->focused_window)) {
        tail = scr->focused_window;
        while (tail->next)
            tail = tail->next;
    }
    tail->next = window;
    window->prev = tail;
    scr->window_list_tail = window;
}

void wWindowListUnlink(ManagedScreen *scr, ClientWindow *window)
{
    if (scr->window_list_tail == window)
        scr->window_list_tail = window->prev;
    if (window->prev)
        window->prev->next = window->next;
    if (window->next)
        window->next->prev = window->prev;
    if (scr->focused_window == window)
        scr->focused_window = window->next;
    window->next = window->prev = nullptr;
}

void wWindowListMoveToHead(ManagedScreen *scr, ClientWindow *window)
{
    if (scr->focused_window == window)
        return;
    wWindowListUnlink(scr, window);
    window->next = scr->focused_window;
    if (scr->focused_window)
        scr->focused_window->prev = window;
    scr->focused_window = window;
    if (!scr->window_list_tail)
        scr->window_list_tail = window;
}

ClientWindow *wWindowForClient(ManagedScreen *, Window client_win)
{
    if (client_win == None)
        return nullptr;
    ObjDescriptor *desc = wDescriptorFor(client_win);
    if (!desc || desc->parent_type != WCLASS_WINDOW || !desc->parent)
        return nullptr;
    ClientWindow *cw = static_cast<ClientWindow *>(desc->parent);
    return cw->client_win == client_win ? cw : nullptr;
}

ClientWindow *wWindowTransientOwner(ClientWindow *window)
{
    if (!window || window->transient_for == None ||
        window->transient_for == window->screen->root_win)
        return nullptr;
    ClientWindow *owner = wWindowForClient(window->screen, window->transient_for);
    /* A chain of owners that leads back to the window is no owner at all. */
    ClientWindow *w = owner;
    for (int steps = 0; w && steps < 64; steps++) {
        if (w == window)
            return nullptr;
        if (w->transient_for == None || w->transient_for == w->screen->root_win)
            break;
        w = wWindowForClient(w->screen, w->transient_for);
    }
    return owner;
}

/* ---- small helpers ---- */

int wWindowWorkspace(ClientWindow *window)
{
    return window->frame ? window->frame->workspace : window->screen->current_workspace;
}

int wWindowTitleHeight(ClientWindow *window)
{
    return window->frame ? window->frame->top_width : 0;
}

int wWindowResizebarHeight(ClientWindow *window)
{
    return window->frame ? window->frame->bottom_width : 0;
}

static int workspaceCount(ManagedScreen *scr)
{
    return scr->workspace_count > 0 ? scr->workspace_count : 1;
}

static bool onCurrentWorkspace(ClientWindow *window)
{
    return WATTR(window, WATTR_OMNIPRESENT) ||
           wWindowWorkspace(window) == window->screen->current_workspace;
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
    case NorthWestGravity: *fx = -1, *fy = -1; break;
    case NorthGravity: *fx = 0, *fy = -1; break;
    case NorthEastGravity: *fx = 1, *fy = -1; break;
    case WestGravity: *fx = -1, *fy = 0; break;
    case EastGravity: *fx = 1, *fy = 0; break;
    case SouthWestGravity: *fx = -1, *fy = 1; break;
    case SouthGravity: *fx = 0, *fy = 1; break;
    case SouthEastGravity: *fx = 1, *fy = 1; break;
    default: *fx = 0, *fy = 0; break; /* Center, Static, Forget */
    }
}

/* How far managing moves the frame from the client's own position. */
static void gravityOffset(ClientWindow *window, int *dx, int *dy)
{
    int fx, fy;
    wWindowGravityFactors(window->normal_hints->win_gravity, &fx, &fy);
    *dx = ((int)window->old_border_width - 1) * fx;
    *dy = ((int)window->old_border_width - 1) * fy;
    if (fy > 0)
        *dy -= wWindowTitleHeight(window) + wWindowResizebarHeight(window);
}

bool wKeepWindowReachable(ManagedScreen *scr, int *x, int *y, int width, int height)
{
    int dx = width <= 20 ? 20 : width / 2;
    int dy = height <= 20 ? 20 : height / 2;
    int nx = *x, ny = *y;
    if (nx + width <= 9)
        nx = -dx;
    else if (nx >= scr->scr_width - 10)
        nx = scr->scr_width - dx - 1;
    if (ny + height <= 9)
        ny = -dy;
    else if (ny >= scr->scr_height - 10)
        ny = scr->scr_height - dy - 1;
    bool changed = nx != *x || ny != *y;
    *x = nx, *y = ny;
    return changed;
}

/* ---- client protocol ---- */

void wClientSetState(ClientWindow *window, int state, Window icon_window)
{
    long data[2] = {state, (long)icon_window};
    window->state = state;
    XChangeProperty(dpy, window->client_win, wAtoms.wm_state, wAtoms.wm_state, 32,
                    PropModeReplace, reinterpret_cast<unsigned char *>(data), 2);
}

void wClientSendProtocol(ClientWindow *window, Atom protocol, Time time)
{
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window->client_win;
    event.xclient.message_type = wAtoms.wm_protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)protocol;
    event.xclient.data.l[1] = (long)time;
    XSendEvent(dpy, window->client_win, False, NoEventMask, &event);
    XFlush(dpy);
}

void wClientKill(ClientWindow *window)
{
    XKillClient(dpy, window->client_win);
    XFlush(dpy);
}

void wClientSendConfigureNotify(ClientWindow *window)
{
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xconfigure.type = ConfigureNotify;
    event.xconfigure.display = dpy;
    event.xconfigure.event = window->client_win;
    event.xconfigure.window = window->client_win;
    event.xconfigure.x = window->client.x;
    event.xconfigure.y = window->client.y;
    event.xconfigure.width = window->client.width;
    event.xconfigure.height = window->client.height;
    event.xconfigure.border_width = window->old_border_width;
    event.xconfigure.above =
        window->frame && window->frame->titlebar ? window->frame->titlebar->window : None;
    event.xconfigure.override_redirect = False;
    XSendEvent(dpy, window->client_win, False, StructureNotifyMask, &event);
}

/* ---- geometry ---- */

void wWindowConstrainSize(ClientWindow *window, int *nwidth, int *nheight)
{
    XSizeHints *h = window->normal_hints;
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
        if (minAx < 1) minAx = 1;
        if (minAy < 1) minAy = 1;
        if (maxAx < 1) maxAx = 1;
        if (maxAy < 1) maxAy = 1;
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

void wWindowSetShape(ClientWindow *window)
{
    if (!wShapeSupported || !window->frame)
        return;
    FrameWindow *frame = window->frame;
    Window fw = frame->core->window;
    if (!(window->flags2 & WFLAG2_SHAPED)) {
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
    XShapeCombineShape(dpy, fw, ShapeBounding, 0, frame->top_width, window->client_win,
                       ShapeBounding, ShapeSet);
    if (count)
        XShapeCombineRectangles(dpy, fw, ShapeBounding, 0, 0, rect, count, ShapeUnion, Unsorted);
}

void wWindowConfigure(ClientWindow *window, int x, int y, int width, int height)
{
    bool resize = width != window->client.width || height != window->client.height;
    bool moved = x != window->frame_x || y != window->frame_y;

    if (WATTR(window, WATTR_DONT_MOVE_OFF))
        wKeepWindowReachable(window->screen, &x, &y, width, height);

    if (resize) {
        width = clampSize(width);
        height = clampSize(height);
        XResizeWindow(dpy, window->client_win, (unsigned)width, (unsigned)height);
        if (window->frame) {
            if (window->flags & WFLAG_SHADED)
                wFrameWindowResize(window->frame, width, window->frame->core->height);
            else
                wFrameWindowResizeInternal(window->frame, width, height);
        }
        window->client.width = width;
        window->client.height = height;
    }
    window->client.x = x;
    window->client.y = y + wWindowTitleHeight(window);
    window->frame_x = x;
    window->frame_y = y;
    if (window->frame)
        XMoveWindow(dpy, window->frame->core->window, x, y);

    if ((window->flags2 & WFLAG2_SHAPED) && resize) {
        XSync(dpy, False);
        wusleep(1000);
        wWindowSetShape(window);
    }
    if (moved && !resize)
        wClientSendConfigureNotify(window);
}

void wWindowMove(ClientWindow *window, int x, int y)
{
    if (WATTR(window, WATTR_DONT_MOVE_OFF) && window->frame)
        wKeepWindowReachable(window->screen, &x, &y, window->frame->core->width,
                             window->frame->core->height);
    window->client.x = x;
    window->client.y = y + wWindowTitleHeight(window);
    window->frame_x = x;
    window->frame_y = y;
    if (window->frame)
        XMoveWindow(dpy, window->frame->core->window, x, y);
}

/* ---- grabs ---- */

void wWindowGrabButtons(ClientWindow *window, bool focused)
{
    Window w = window->client_win;
    XUngrabButton(dpy, AnyButton, AnyModifier, w);
    unsigned mod = wPreferences.modifier_mask;
    if (!WATTR(window, WATTR_NO_MOUSE_BINDINGS) && mod) {
        for (unsigned m : {mod, mod | LockMask})
            XGrabButton(dpy, AnyButton, m, w, True, ButtonPressMask, GrabModeSync, GrabModeAsync,
                        None, wCursor[WCUR_ROOT]);
        wGrabButtonAllLocks(AnyButton, mod, w, True, ButtonPressMask, GrabModeSync,
                            GrabModeAsync, None, wCursor[WCUR_ROOT]);
    }
    if (!focused && wPreferences.focus_mode == WKF_CLICK)
        XGrabButton(dpy, AnyButton, AnyModifier, w, True, ButtonPressMask, GrabModeSync,
                    GrabModeAsync, None, None);
}

void wWindowGrabShortcutKeys(ClientWindow *window)
{
    if (WATTR(window, WATTR_NO_KEY_BINDINGS) || !window->frame)
        return;
    Window fw = window->frame->core->window;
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
    /* The root menu's shortcuts join here once the menu module grabs them
     * on frames. */
}

/* ---- the window list menu ---- */

void wWindowListUpdate(ManagedScreen *scr, ClientWindow *window, int change)
{
    /* The window list menu keeps an entry per window; nothing to keep in
     * step while the screen has none (the menu module builds it). */
    (void)scr, (void)window, (void)change;
}

/* ---- attributes ---- */

/* The decoration bits that the client's GNUstep and Motif hints decide. */
static const uint32_t kDecorationBits = WATTR_NO_TITLEBAR | WATTR_NO_RESIZABLE |
                                        WATTR_NO_CLOSABLE | WATTR_NO_MINIATURIZABLE |
                                        WATTR_NO_RESIZEBAR | WATTR_NO_CLOSE_BUTTON |
                                        WATTR_NO_MINIATURIZE_BUTTON;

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
static int decideAttributes(ClientWindow *cw, bool has_motif, const long motif[3])
{
    ManagedScreen *scr = cw->screen;
    uint32_t &f = cw->window_flags;
    wDefaultFillAttributes(scr, cw->wm_instance, cw->wm_class, &f, true);
    f &= ~WATTR_DOCUMENT_EDITED;
    if (!(cw->protocols & WPROTO_DELETE_WINDOW))
        f |= WATTR_KILL_CLOSE;
    if (cw->transient_for != None && cw->transient_for != scr->root_win)
        f |= WATTR_NO_MINIATURIZABLE | WATTR_NO_MINIATURIZE_BUTTON;
    XSizeHints *h = cw->normal_hints;
    if ((h->flags & PMinSize) && (h->flags & PMaxSize) && h->min_width == h->max_width &&
        h->min_height == h->max_height)
        f |= WATTR_NO_RESIZABLE | WATTR_NO_RESIZEBAR;

    int level = 0;
    bool levelGiven = false;
    if (GNUstepWMAttributes *gs = cw->wm_gnustep_attr) {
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
    wDefaultFillAttributes(scr, cw->wm_instance, cw->wm_class, &f, false);

    if (!levelGiven)
        level = 0;
    if ((f & WATTR_FLOATING) && level < 3)
        level = 3;

    if ((f & WATTR_NO_APPICON) ||
        (cw->transient_for != None && cw->transient_for != scr->root_win))
        f &= ~WATTR_EMULATE_APPICON;
    /* An existing application that is not emulating its icon also clears
     * it; applications come with the application module. */
    if (f & WATTR_NO_TITLEBAR)
        f |= WATTR_NO_SHADEABLE;
    else
        f &= ~WATTR_NO_SHADEABLE;
    if (f & WATTR_EMULATE_APPICON)
        cw->main_window = cw->client_win;
    return level;
}

/* ---- managing ---- */

static int frameParts(ClientWindow *cw)
{
    int parts = WFF_LEFT_BUTTON | WFF_RIGHT_BUTTON;
    if (!WATTR(cw, WATTR_NO_TITLEBAR))
        parts |= WFF_TITLEBAR;
    if (!WATTR(cw, WATTR_NO_RESIZEBAR))
        parts |= WFF_RESIZEBAR;
    return parts;
}

static void updateButtons(ClientWindow *cw)
{
    FrameWindow *frame = cw->frame;
    if (!frame)
        return;
    if (WATTR(cw, WATTR_NO_CLOSE_BUTTON))
        wFrameWindowHideButton(frame, WFF_RIGHT_BUTTON);
    else
        wFrameWindowShowButton(frame, WFF_RIGHT_BUTTON);
    if (WATTR(cw, WATTR_NO_MINIATURIZE_BUTTON))
        wFrameWindowHideButton(frame, WFF_LEFT_BUTTON);
    else
        wFrameWindowShowButton(frame, WFF_LEFT_BUTTON);
}

static FrameWindow *makeFrame(ManagedScreen *scr, int level, int parts, int x, int y, int width,
                              int height)
{
    FrameWindow *frame = wFrameWindowCreate(scr, level, x, y, width, height, parts,
                                            scr->window_title_texture, &scr->resizebar_texture,
                                            scr->window_title_pixel, &scr->window_title_gc,
                                            &scr->title_font);
    if (frame) {
        frame->flags.justification = wPreferences.title_justify & 3;
        wFrameWindowResizeInternal(frame, width, height);
    }
    return frame;
}

void wWindowUpdateFrameParts(ClientWindow *cw)
{
    FrameWindow *frame = cw->frame;
    if (!frame)
        return;
    int parts = (cw->flags3 & WFLAG3_INTERNAL_WINDOW) ? (WFF_TITLEBAR | WFF_RIGHT_BUTTON) : frameParts(cw);
    wFrameWindowUpdateParts(frame, parts);
    if (!(cw->flags3 & WFLAG3_INTERNAL_WINDOW))
        updateButtons(cw);
    /* A title bar of another height moves the client inside its frame. */
    XMoveWindow(dpy, cw->client_win, 0, frame->top_width);
    cw->client.y = cw->frame_y + frame->top_width;
    wFrameWindowPaint(frame);
    wClientSendConfigureNotify(cw);
}

static void registerClient(ClientWindow *cw)
{
    cw->client_descriptor.self = cw;
    cw->client_descriptor.parent_type = WCLASS_WINDOW;
    cw->client_descriptor.parent = cw;
    XSaveContext(dpy, cw->client_win, window_context,
                 reinterpret_cast<XPointer>(&cw->client_descriptor));
}

ClientWindow *wManageWindow(ManagedScreen *scr, Window window)
{
    if (!scr || window == None || window == scr->root_win)
        return nullptr;
    /* Our own windows are never clients. */
    if (ObjDescriptor *desc = wDescriptorFor(window))
        if (desc->parent_type != WCLASS_WINDOW)
            return nullptr;
    if (wWindowForClient(scr, window))
        return nullptr;

    /* The requests below reach the server after the grab: no need to wait
     * for it. The properties are read in one batch under the grab. */
    wGrabServer();
    XWindowAttributes attr;
    bool boundingShaped = false;
    if (!wClientPrefetch(window, &attr, wShapeSupported ? &boundingShaped : nullptr) ||
        attr.override_redirect) {
        wClientPrefetchEnd();
        wUngrabServer();
        return nullptr;
    }
    if (attr.c_class == InputOnly) {
        /* Nothing to frame: it is mapped as the client asked. */
        wClientPrefetchEnd();
        XMapWindow(dpy, window);
        wUngrabServer();
        return nullptr;
    }

    ClientWindow *cw = static_cast<ClientWindow *>(calloc(1, sizeof(ClientWindow)));
    if (!cw) {
        wClientPrefetchEnd();
        wUngrabServer();
        return nullptr;
    }
    cw->colormap = attr.colormap;
    cw->screen = scr;
    cw->client_win = window;
    registerClient(cw);

    if (wShapeSupported) {
        /* The batch's shape query needs no order with this: the server is
         * grabbed. */
        XShapeSelectInput(dpy, window, ShapeNotifyMask);
        if (boundingShaped)
            cw->flags2 |= WFLAG2_SHAPED;
    }

    /* The WM_HINTS kept are read below, after the other properties: one
     * read suffices, the server being grabbed. */
    wClientGetClass(window, &cw->wm_instance, &cw->wm_class);
    cw->old_border_width = (uint16_t)attr.border_width;

    XSetWindowAttributes set;
    set.save_under = False;
    set.event_mask = EnterWindowMask | LeaveWindowMask | StructureNotifyMask | FocusChangeMask |
                     PropertyChangeMask | ColormapChangeMask;
    set.do_not_propagate_mask = ButtonPressMask | ButtonReleaseMask;
    XChangeWindowAttributes(dpy, window, CWSaveUnder | CWEventMask | CWDontPropagate, &set);
    XSetWindowBorderWidth(dpy, window, 0);

    char *title = wClientGetTextProperty(window, XA_WM_NAME);
    cw->wm_gnustep_attr = wClientGetGNUstepAttributes(window);
    long motif[3] = {0, 0, 0};
    bool hasMotif = wClientGetMotifHints(window, motif);
    cw->client_leader = wClientGetLeader(window);
    cw->main_window = cw->client_leader;

    bool startIconic = false;
    cw->wm_hints = wClientGetWMHints(window);
    if (XWMHints *h = cw->wm_hints) {
        if ((h->flags & StateHint) && h->initial_state == IconicState) {
            startIconic = true;
            cw->flags3 |= WFLAG3_SKIP_ANIMATION;
        }
        if ((h->flags & WindowGroupHint) && h->window_group != None) {
            cw->group_id = h->window_group;
            cw->main_window = h->window_group;
        }
        if (h->flags & XUrgencyHint)
            cw->flags2 |= WFLAG2_URGENT;
    }

    cw->protocols = wClientGetProtocols(window);

    Window owner = None;
    if (wClientGetTransientFor(window, &owner)) {
        if (owner == None || owner == window)
            owner = scr->root_win;
        cw->transient_for = owner;
        if (ClientWindow *ownerWin = wWindowTransientOwner(cw)) {
            if (ownerWin->main_window != None)
                cw->main_window = ownerWin->main_window;
            if (startIconic && !(ownerWin->flags & WFLAG_MINIATURIZED)) {
                startIconic = false;
                if (cw->wm_hints)
                    cw->wm_hints->initial_state = NormalState;
            }
        } else if (owner != scr->root_win && wWindowForClient(scr, owner)) {
            /* The owner leads back to this window: a transient of the root. */
            cw->transient_for = scr->root_win;
        }
    }

    bool inputHint = !(cw->wm_hints && (cw->wm_hints->flags & InputHint) && !cw->wm_hints->input);
    bool takeFocus = cw->protocols & WPROTO_TAKE_FOCUS;
    cw->focus_mode = inputHint ? (takeFocus ? WFM_LOCALLY_ACTIVE : WFM_PASSIVE)
                               : (takeFocus ? WFM_GLOBALLY_ACTIVE : WFM_NO_INPUT);

    cw->normal_hints = static_cast<XSizeHints *>(wmalloc(sizeof(XSizeHints)));
    bool preIcccm = false;
    wClientGetNormalHints(scr, window, cw->normal_hints, &preIcccm);
    int clientX = attr.x, clientY = attr.y;
    int clientW = attr.width, clientH = attr.height;
    if (preIcccm && !(scr->flags & SCREEN_STARTING_UP)) {
        XSizeHints *h = cw->normal_hints;
        if (h->flags & (USPosition | PPosition))
            clientX = h->x, clientY = h->y;
        if ((h->flags & (USSize | PSize)) && h->width > 0 && h->height > 0)
            clientW = h->width, clientH = h->height;
    }

    cw->cmap_window_no = wClientGetColormapWindows(window, &cw->cmap_windows);

    int level = decideAttributes(cw, hasMotif, motif);
    if ((cw->window_flags & WATTR_START_MINIATURIZED) &&
        !(cw->window_flags & WATTR_NO_MINIATURIZABLE)) {
        cw->flags |= WFLAG_MINIATURIZED;
        startIconic = true;
    }
    if (!miniwindowsAvailable() && startIconic) {
        startIconic = false;
        cw->flags &= ~WFLAG_MINIATURIZED;
    }

    /* Launch records of the dock and the session come with those modules. */
    int workspace = -1;
    long saved[CORVANE_STATE_ITEMS];
    if (wClientTakeSavedState(window, saved)) {
        /* A window without a title bar shaded would show nothing at all. */
        if (saved[CSTATE_SHADED] && !WATTR(cw, WATTR_NO_SHADEABLE))
            cw->flags |= WFLAG_SHADED;
        if (saved[CSTATE_HIDDEN] && applicationsAvailable())
            cw->flags |= WFLAG_HIDDEN;
        cw->flags &= ~WFLAG_MINIATURIZED;
        if (saved[CSTATE_WORKSPACE] >= 0 && saved[CSTATE_WORKSPACE] < MAX_WORKSPACES)
            workspace = (int)saved[CSTATE_WORKSPACE];
    }
    if (workspace >= workspaceCount(scr)) {
        while (scr->workspace_count <= workspace && scr->workspace_count < MAX_WORKSPACES)
            if (wCreateWorkspace(scr) < 0)
                break;
        workspace = workspaceCount(scr) - 1;
    }
    if (workspace < 0) {
        int start = wDefaultGetStartWorkspace(scr, cw->wm_instance, cw->wm_class);
        if (start >= 0 && start < workspaceCount(scr) && !WATTR(cw, WATTR_OMNIPRESENT))
            workspace = start;
        else
            workspace = scr->current_workspace;
    }

    wClientPrefetchEnd();

    int width = clientW, height = clientH;
    wWindowConstrainSize(cw, &width, &height);

    bool transient = cw->transient_for != None && cw->transient_for != scr->root_win;
    int x = clientX, y = clientY;
    if (!(transient || (scr->flags & SCREEN_STARTING_UP) || workspace != scr->current_workspace ||
          startIconic || (cw->normal_hints->flags & (USPosition | PPosition)))) {
        cw->client.width = width;
        cw->client.height = height;
        /* Placing by hand waits for the user: other clients (and the
         * pointer requests of test drivers) must not wait behind a server
         * grab meanwhile. */
        bool manual = wPreferences.window_placement == WPM_MANUAL;
        if (manual) {
            /* Events dispatched meanwhile must not find the half-made
             * record. */
            XDeleteContext(dpy, window, window_context);
            wUngrabServer();
        }
        wPlaceWindow(cw, &x, &y);
        if (manual) {
            wGrabServer();
            registerClient(cw);
            XWindowAttributes again;
            if (!XGetWindowAttributes(dpy, window, &again)) {
                free(title);
                wUngrabServer();
                wWindowDestroy(cw);
                return nullptr;
            }
        }
    }
    if (WATTR(cw, WATTR_DONT_MOVE_OFF))
        wKeepWindowReachable(scr, &x, &y, width, height);

    cw->frame = makeFrame(scr, level, frameParts(cw), x, y, width, height);
    if (!cw->frame) {
        /* Without a frame the window is shown as it asked. */
        free(title);
        XDeleteContext(dpy, window, window_context);
        XSetWindowBorderWidth(dpy, window, cw->old_border_width);
        wUngrabServer();
        XMapWindow(dpy, window);
        wWindowDestroy(cw);
        return nullptr;
    }
    FrameWindow *frame = cw->frame;
    wFrameWindowSetClientBindings(frame, cw);
    if (scr->button_images[WBUT_ICONIFY])
        wFrameWindowChangeButtonImage(frame, WFF_LEFT_BUTTON, scr->button_images[WBUT_ICONIFY]);
    wFrameUpdateCloseButton(cw);
    updateButtons(cw);
    wFrameWindowChangeTitle(frame, title ? title : "Untitled");
    free(title);
    frame->workspace = (int16_t)workspace;

    XReparentWindow(dpy, window, frame->core->window, 0, frame->top_width);
    int dx, dy;
    gravityOffset(cw, &dx, &dy);
    x += dx;
    y += dy;
    cw->frame_x = x - 1; /* so that the first configure counts as a move */
    cw->frame_y = y;
    cw->client.width = attr.width;
    cw->client.height = attr.height;
    wWindowConfigure(cw, x, y, width, height);
    cw->old_geometry = {cw->frame_x, cw->frame_y, cw->client.width, cw->client.height};
    if (cw->flags2 & WFLAG2_SHAPED)
        wWindowSetShape(cw);

    if (cw->main_window != None)
        if (ClientWindow *leader = wWindowForClient(scr, cw->main_window))
            if (leader->main_window == None)
                leader->main_window = leader->client_win;
    /* Joining or creating the application of the main window comes with the
     * application module. */

    frame->core->descriptor.parent_type = WCLASS_WINDOW;
    frame->core->descriptor.parent = cw;
    XAddToSaveSet(dpy, window);
    XLowerWindow(dpy, window);
    /* The frame's parts are mapped as they are made; mapping every child
     * of the frame would also show a hidden button of the new style. */
    XMapWindow(dpy, window);

    bool shown = !startIconic && !(cw->flags & WFLAG_HIDDEN) &&
                 (WATTR(cw, WATTR_OMNIPRESENT) || workspace == scr->current_workspace);
    if (shown) {
        /* An initial state of Withdrawn (or Iconic without miniwindows) is
         * shown as Normal: the client mapped the window to see it, and
         * leaving it unmapped would lose it. */
        wClientSetState(cw, NormalState, None);
        XMapWindow(dpy, frame->core->window);
    }

    ClientWindow *ownerWin = wWindowTransientOwner(cw);
    if (wPreferences.on_top_transients && ownerWin && ownerWin->frame &&
        ownerWin->frame->window_level == frame->window_level)
        wStackAbove(ownerWin->frame->core, frame->core);

    wWindowListAppend(scr, cw);
    wFrameWindowChangeState(frame, WS_UNFOCUSED);

    if (startIconic || !shown) {
        cw->flags2 |= WFLAG2_SKIP_NEXT_MAP;
    } else if ((ownerWin && (ownerWin->flags & WFLAG_FOCUSED)) || wPreferences.auto_focus) {
        /* The frame and client are mapped by the requests above, so the
         * focus may go to the client now rather than to nowhere; the flag
         * itself waits for the client's MapNotify. */
        cw->flags |= WFLAG_MAPPED;
        wSetFocusTo(scr, cw);
    }

    wWindowGrabButtons(cw, cw->flags & WFLAG_FOCUSED);
    wWindowGrabShortcutKeys(cw);

    cw->flags &= ~WFLAG_MAPPED;
    wUngrabServer();
    wColormapReinstall();
    wWindowListUpdate(scr, cw, WLIST_ADDED);
    return cw;
}

ClientWindow *wManageInternalWindow(ManagedScreen *scr, Window window, Window owner,
                                    const char *title, int x, int y, int width, int height)
{
    ClientWindow *cw = static_cast<ClientWindow *>(calloc(1, sizeof(ClientWindow)));
    if (!cw)
        return nullptr;
    cw->screen = scr;
    cw->client_win = window;
    cw->client_leader = owner;
    cw->flags3 |= WFLAG3_INTERNAL_WINDOW;
    cw->window_flags |= WATTR_NO_SHADEABLE | WATTR_OMNIPRESENT | WATTR_NO_RESIZABLE;
    cw->protocols = WPROTO_DELETE_WINDOW;
    cw->normal_hints = static_cast<XSizeHints *>(wmalloc(sizeof(XSizeHints)));
    bool preIcccm;
    wClientGetNormalHints(scr, window, cw->normal_hints, &preIcccm);
    registerClient(cw);

    XSetWindowAttributes set;
    set.event_mask = EnterWindowMask | LeaveWindowMask | StructureNotifyMask | FocusChangeMask |
                     PropertyChangeMask | ColormapChangeMask;
    XChangeWindowAttributes(dpy, window, CWEventMask, &set);
    XSetWindowBorderWidth(dpy, window, 0);

    cw->frame = makeFrame(scr, 3, WFF_TITLEBAR | WFF_RIGHT_BUTTON, x, y, width, height);
    if (!cw->frame) {
        XDeleteContext(dpy, window, window_context);
        wWindowDestroy(cw);
        return nullptr;
    }
    FrameWindow *frame = cw->frame;
    wFrameWindowSetClientBindings(frame, cw);
    wFrameWindowHideButton(frame, WFF_RIGHT_BUTTON);
    wFrameWindowChangeTitle(frame, title ? title : "Untitled");
    frame->workspace = (int16_t)scr->current_workspace;
    frame->core->descriptor.parent_type = WCLASS_WINDOW;
    frame->core->descriptor.parent = cw;

    XReparentWindow(dpy, window, frame->core->window, 0, frame->top_width);
    cw->frame_x = x - 1;
    cw->client.width = width;
    cw->client.height = height;
    wWindowConfigure(cw, x, y, width, height);
    XMapWindow(dpy, window);

    wWindowListAppend(scr, cw);
    wSetFocusTo(scr, cw);
    wWindowGrabButtons(cw, cw->flags & WFLAG_FOCUSED);
    wWindowGrabShortcutKeys(cw);
    wWindowListUpdate(scr, cw, WLIST_ADDED);
    return cw;
}

/* ---- giving windows back ---- */

void wWindowDestroy(ClientWindow *cw)
{
    cw->flags3 |= WFLAG3_DESTROYED;
    if (cw->screen && cw->screen->window_list_tail == cw)
        cw->screen->window_list_tail = nullptr;
    if (cw->normal_hints)
        free(cw->normal_hints);
    if (cw->wm_hints)
        XFree(cw->wm_hints);
    free(cw->wm_instance);
    free(cw->wm_class);
    free(cw->wm_gnustep_attr);
    free(cw->cmap_windows);
    XPointer data = nullptr;
    if (XFindContext(dpy, cw->client_win, window_context, &data) == 0 &&
        data == reinterpret_cast<XPointer>(&cw->client_descriptor))
        XDeleteContext(dpy, cw->client_win, window_context);
    if (cw->frame) {
        wFrameWindowDestroy(cw->frame);
        cw->frame = nullptr;
    }
    /* The miniwindow goes with the icon module (and the icons are tidied
     * with AutoArrangeIcons). */
    free(cw);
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
        for (ClientWindow *w = scr->focused_window; w; w = w->next)
            if (w != gone && !WATTR(w, WATTR_NO_FOCUSABLE) &&
                (w->flags & (WFLAG_MAPPED | WFLAG_SHADED)) && onCurrentWorkspace(w))
                return w;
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

void wUnmanageWindow(ClientWindow *cw, bool restore, bool destroyed)
{
    if (!cw || (cw->flags3 & WFLAG3_DESTROYED))
        return;
    ManagedScreen *scr = cw->screen;
    bool wasFocused = cw->flags & WFLAG_FOCUSED;
    /* An open inspector closes with its window (inspector module). */
    if (cw->frame)
        XUnmapWindow(dpy, cw->frame->core->window);
    if (cw->flags2 & WFLAG2_SELECTED)
        wSelectWindow(cw);
    cw->flags2 &= ~WFLAG2_SELECTED;
    if (cw->frame && scr->autoraise_window == cw->frame->core->window) {
        wCancelAutoRaise(scr);
        scr->autoraise_window = None;
    }
    XFlush(dpy);
    wWindowListUpdate(scr, cw, WLIST_REMOVED);

    bool internal = cw->flags3 & WFLAG3_INTERNAL_WINDOW;
    if (!destroyed && cw->frame) {
        /* A client still alive never goes down with its frame: without
         * restore it is still put back on the root, unmapped. */
        int dx, dy;
        gravityOffset(cw, &dx, &dy);
        int x = cw->frame_x - dx, y = cw->frame_y - dy;
        if (!restore && !internal) {
            x = cw->frame_x;
            y = cw->frame_y;
        }
        XUnmapWindow(dpy, cw->client_win);
        if (!internal)
            XSetWindowBorderWidth(dpy, cw->client_win, cw->old_border_width);
        XReparentWindow(dpy, cw->client_win, scr->root_win, x, y);
        if (restore && (cw->flags & WFLAG_MAPPED))
            XMapWindow(dpy, cw->client_win);
        if (restore && (cw->flags & WFLAG_SHADED))
            wClientSetState(cw, NormalState, None);
        if (!internal)
            XShapeSelectInput(dpy, cw->client_win, NoEventMask);
    }

    if (ClientWindow *owner = wWindowTransientOwner(cw)) {
        if (owner->flags & WFLAG_SEMI_FOCUSED) {
            owner->flags &= ~WFLAG_SEMI_FOCUSED;
            if (owner->frame)
                wFrameWindowChangeState(owner->frame, WS_UNFOCUSED);
        }
    }

    ClientWindow *next = wasFocused ? nextFocus(cw) : nullptr;
    wWindowListUnlink(scr, cw);
    cw->flags3 |= WFLAG3_DESTROYED;
    if (wasFocused)
        wSetFocusTo(scr, next);
    wWindowDestroy(cw);
}

void wClientWithdraw(ClientWindow *cw)
{
    XSelectInput(dpy, cw->client_win, NoEventMask);
    XRemoveFromSaveSet(dpy, cw->client_win);
    wClientSetState(cw, WithdrawnState, None);
    wUnmanageWindow(cw, true, false);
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
        ClientWindow *cw = wWindowFor(children[i]);
        if (!cw || !cw->frame || cw->frame->core->window != children[i] ||
            (cw->flags3 & WFLAG3_DESTROYED))
            continue;
        if (cw->flags3 & WFLAG3_INTERNAL_WINDOW) {
            wUnmanageWindow(cw, false, false);
            continue;
        }
        wWindowSaveState(cw);
        cw->flags |= WFLAG_MAPPED;
        wUnmanageWindow(cw, true, false);
    }
    if (children)
        XFree(children);
    /* Anything not found among the frames is given back too. */
    while (ClientWindow *cw = scr->focused_window) {
        if (cw->flags3 & WFLAG3_INTERNAL_WINDOW) {
            wUnmanageWindow(cw, false, false);
        } else {
            wWindowSaveState(cw);
            cw->flags |= WFLAG_MAPPED;
            wUnmanageWindow(cw, true, false);
        }
    }
}

/* ---- start-up and map handling ---- */

void wClientApplyStartState(ClientWindow *cw, bool had_wm_state)
{
    if (cw->flags & WFLAG_SHADED) {
        /* The client's own MapNotify is still queued: it must not map the
         * client into the shaded frame. */
        cw->flags &= ~WFLAG_SHADED;
        cw->flags2 |= WFLAG2_SKIP_NEXT_MAP;
        cw->flags3 |= WFLAG3_SKIP_ANIMATION;
        wClientSetState(cw, NormalState, None);
        wShadeWindow(cw);
    } else if (cw->flags & WFLAG_HIDDEN) {
        /* Hiding needs the window's application (application module). */
        cw->flags &= ~WFLAG_HIDDEN;
        wClientSetState(cw, NormalState, None);
    } else if (!had_wm_state && cw->wm_hints && (cw->wm_hints->flags & StateHint) &&
               cw->wm_hints->initial_state == IconicState && miniwindowsAvailable()) {
        wIconifyWindow(cw);
        cw->flags2 |= WFLAG2_SKIP_NEXT_MAP;
    } else {
        wClientSetState(cw, NormalState, None);
        /* Normal now, whatever its hints asked at map time: it shows. */
        if (cw->frame && onCurrentWorkspace(cw) &&
            !(cw->flags & (WFLAG_MINIATURIZED | WFLAG_HIDDEN))) {
            XMapWindow(dpy, cw->frame->core->window);
            cw->flags2 &= ~WFLAG2_SKIP_NEXT_MAP;
        }
    }
}

void wClientApplyInitialState(ClientWindow *cw)
{
    int state = NormalState;
    if (cw->wm_hints && (cw->wm_hints->flags & StateHint))
        state = cw->wm_hints->initial_state;
    if (state == IconicState && miniwindowsAvailable()) {
        cw->flags |= WFLAG_MINIATURIZED;
        return;
    }
    /* A window mapped with the initial state Withdrawn stays shown as a
     * Normal one (see wManageWindow): withdrawing it here would leave the
     * client's mapped window unmapped on the root. */
    wClientSetState(cw, NormalState, None);
    if (cw->flags & WFLAG_SHADED) {
        cw->flags &= ~WFLAG_SHADED;
        cw->flags3 |= WFLAG3_SKIP_ANIMATION;
        cw->flags2 |= WFLAG2_SKIP_NEXT_MAP;
        wShadeWindow(cw);
    } else if (cw->flags & WFLAG_MINIATURIZED) {
        cw->flags &= ~(WFLAG_MINIATURIZED | WFLAG_HIDDEN);
        cw->flags3 |= WFLAG3_SKIP_ANIMATION;
        cw->flags2 |= WFLAG2_SKIP_NEXT_MAP;
        wIconifyWindow(cw);
    } else if (cw->flags & WFLAG_HIDDEN) {
        /* Hiding the application comes with the application module. */
        cw->flags &= ~WFLAG_HIDDEN;
    }
}

void wClientMapRequestManaged(ClientWindow *cw)
{
    if (cw->flags & WFLAG_SHADED)
        wUnshadeWindow(cw);
    if (cw->flags & WFLAG_MINIATURIZED) {
        wDeiconifyWindow(cw);
    } else if (cw->flags & WFLAG_HIDDEN) {
        /* Unhiding the application comes with the application module; the
         * window is shown here meanwhile. */
        cw->flags &= ~WFLAG_HIDDEN;
        wWindowChangeWorkspace(cw, cw->screen->current_workspace);
        if (cw->frame)
            XMapWindow(dpy, cw->frame->core->window);
        XMapWindow(dpy, cw->client_win);
        cw->flags |= WFLAG_MAPPED;
        wClientSetState(cw, NormalState, None);
    }
}

Window wClientGroupLeader(ClientWindow *cw)
{
    return cw ? cw->main_window : None;
}

bool wClientIsClientWindow(ClientWindow *cw, Window x_window)
{
    return cw && cw->client_win == x_window;
}

void wClientMapNotify(ClientWindow *cw, XMapEvent *)
{
    if (cw->flags2 & WFLAG2_SKIP_NEXT_MAP) {
        cw->flags2 &= ~WFLAG2_SKIP_NEXT_MAP;
        return;
    }
    if (cw->flags & WFLAG_MINIATURIZED) {
        wDeiconifyWindow(cw);
        return;
    }
    wGrabServer();
    XMapWindow(dpy, cw->client_win);
    if (cw->frame && onCurrentWorkspace(cw))
        XMapWindow(dpy, cw->frame->core->window);
    cw->flags |= WFLAG_MAPPED;
    wClientSetState(cw, NormalState, None);
    wUngrabServer();
}

void wClientUnmapNotify(ClientWindow *cw, XUnmapEvent *)
{
    if (!(cw->flags & WFLAG_MAPPED) && onCurrentWorkspace(cw) &&
        !(cw->flags & (WFLAG_MINIATURIZED | WFLAG_HIDDEN)))
        return;
    if (cw->flags2 & WFLAG2_SKIP_NEXT_MAP)
        return;
    wGrabServer();
    if (cw->frame)
        XUnmapWindow(dpy, cw->frame->core->window);
    cw->flags &= ~WFLAG_MAPPED;
    XSync(dpy, False);
    XEvent ev;
    if (XCheckTypedWindowEvent(dpy, cw->client_win, DestroyNotify, &ev)) {
        wDispatchEvent(&ev);
    } else {
        wClientWithdraw(cw);
    }
    wUngrabServer();
}

/* ---- requests ---- */

void wClientConfigureRequest(ClientWindow *cw, XConfigureRequestEvent *req)
{
    if (!cw || (cw->flags3 & WFLAG3_DESTROYED) || !cw->frame) {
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
    ManagedScreen *scr = cw->screen;

    if (wShapeSupported) {
        int xws, yws, xbs, ybs;
        unsigned wws, hws, wbs, hbs;
        int boundingShaped = 0, clipShaped = 0;
        if (XShapeQueryExtents(dpy, cw->client_win, &boundingShaped, &xws, &yws, &wws, &hws,
                               &clipShaped, &xbs, &ybs, &wbs, &hbs)) {
            if (boundingShaped)
                cw->flags2 |= WFLAG2_SHAPED;
            else
                cw->flags2 &= ~WFLAG2_SHAPED;
        }
    }

    if (req->value_mask & CWStackMode) {
        XWindowChanges changes;
        unsigned mask = CWStackMode;
        changes.stack_mode = req->detail;
        changes.sibling = None;
        if (req->value_mask & CWSibling) {
            /* Only a managed client's frame is a sibling of our frame. */
            ClientWindow *sibling = wWindowForClient(scr, req->above);
            if (sibling && sibling != cw && sibling->frame) {
                changes.sibling = sibling->frame->core->window;
                mask |= CWSibling;
            }
        }
        XConfigureWindow(dpy, cw->frame->core->window, mask, &changes);
        wRebuildStackingList(scr);
    }

    if (req->value_mask & CWBorderWidth)
        cw->old_border_width = (uint16_t)(req->border_width < 0 ? 0 : req->border_width);

    if (cw->flags & WFLAG_SHADED)
        return;

    int fx, fy;
    wWindowGravityFactors(cw->normal_hints->win_gravity, &fx, &fy);
    int x = (req->value_mask & CWX) ? req->x - 1 : cw->frame_x;
    int y = cw->frame_y;
    if (req->value_mask & CWY) {
        y = req->y - 1;
        if (fy != -1)
            y -= wWindowTitleHeight(cw);
    }
    int width = (req->value_mask & CWWidth) ? req->width : cw->client.width;
    int height = (req->value_mask & CWHeight) ? req->height : cw->client.height;
    wWindowConfigure(cw, x, y, width, height);
    cw->old_geometry = {cw->frame_x, cw->frame_y, cw->client.width, cw->client.height};
}

/* ---- property changes ---- */

static void updateTransient(ClientWindow *cw)
{
    ManagedScreen *scr = cw->screen;
    ClientWindow *oldOwner = wWindowTransientOwner(cw);
    Window owner = None;
    if (wClientGetTransientFor(cw->client_win, &owner)) {
        if (owner == None || owner == cw->client_win)
            owner = scr->root_win;
    }
    if (owner == cw->transient_for)
        return;
    cw->transient_for = owner;
    ClientWindow *newOwner = wWindowTransientOwner(cw);
    if (owner != None && owner != scr->root_win && !newOwner && wWindowForClient(scr, owner))
        cw->transient_for = scr->root_win; /* a cycle: no owner */
    bool focused = cw->flags & WFLAG_FOCUSED;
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
    if (cw->transient_for != None && cw->transient_for != scr->root_win)
        cw->window_flags |= WATTR_NO_MINIATURIZABLE | WATTR_NO_MINIATURIZE_BUTTON;
    else
        cw->window_flags &= ~(WATTR_NO_MINIATURIZABLE | WATTR_NO_MINIATURIZE_BUTTON);
    updateButtons(cw);
}

bool wClientPropertyMatters(Atom a)
{
    return a == XA_WM_NAME || a == XA_WM_ICON_NAME || a == XA_WM_COMMAND || a == XA_WM_HINTS ||
           a == XA_WM_NORMAL_HINTS || a == XA_WM_TRANSIENT_FOR || a == wAtoms.wm_protocols ||
           a == wAtoms.wm_colormap_windows || a == wAtoms.corvane_menu ||
           a == wAtoms.gnustep_wm_attr;
}

void wClientCheckProperty(ClientWindow *cw, XPropertyEvent *event)
{
    if (!cw || (cw->flags3 & WFLAG3_DESTROYED))
        return;
    ManagedScreen *scr = cw->screen;
    Atom a = event->atom;
    if (a == XA_WM_NAME) {
        char *title = wClientGetTextProperty(cw->client_win, XA_WM_NAME);
        if (cw->frame && wFrameWindowChangeTitle(cw->frame, title ? title : "Untitled"))
            wWindowListUpdate(scr, cw, WLIST_TITLE_CHANGED);
        free(title);
    } else if (a == XA_WM_ICON_NAME) {
        /* The miniwindow takes the new name (icon module). */
    } else if (a == XA_WM_COMMAND) {
        /* The application icon takes the new command (application module). */
    } else if (a == XA_WM_HINTS) {
        XWMHints *hints = wClientGetWMHints(cw->client_win);
        if (cw->wm_hints)
            XFree(cw->wm_hints);
        cw->wm_hints = hints;
        Window group = hints && (hints->flags & WindowGroupHint) ? hints->window_group : None;
        if (group != cw->group_id) {
            /* The application is rebuilt around the new leader once
             * applications exist; the leader is followed already. */
            cw->group_id = group;
            if (!WATTR(cw, WATTR_EMULATE_APPICON))
                cw->main_window = group != None ? group : cw->client_leader;
        }
        if (hints && (hints->flags & XUrgencyHint))
            cw->flags2 |= WFLAG2_URGENT;
        else
            cw->flags2 &= ~WFLAG2_URGENT;
        if (hints) {
            bool inputHint = !((hints->flags & InputHint) && !hints->input);
            bool takeFocus = cw->protocols & WPROTO_TAKE_FOCUS;
            cw->focus_mode = inputHint ? (takeFocus ? WFM_LOCALLY_ACTIVE : WFM_PASSIVE)
                                       : (takeFocus ? WFM_GLOBALLY_ACTIVE : WFM_NO_INPUT);
        }
    } else if (a == XA_WM_NORMAL_HINTS) {
        bool preIcccm;
        wClientGetNormalHints(scr, cw->client_win, cw->normal_hints, &preIcccm);
    } else if (a == XA_WM_TRANSIENT_FOR) {
        updateTransient(cw);
    } else if (a == wAtoms.wm_protocols) {
        cw->protocols = wClientGetProtocols(cw->client_win);
        if (cw->protocols & WPROTO_DELETE_WINDOW)
            cw->window_flags &= ~WATTR_KILL_CLOSE;
        else
            cw->window_flags |= WATTR_KILL_CLOSE;
        wFrameUpdateCloseButton(cw);
    } else if (a == wAtoms.wm_colormap_windows) {
        free(cw->cmap_windows);
        cw->cmap_window_no = wClientGetColormapWindows(cw->client_win, &cw->cmap_windows);
        wColormapReinstall();
    } else if (a == wAtoms.corvane_menu) {
        /* The application menu is rebuilt by the application module. */
    } else if (a == wAtoms.gnustep_wm_attr) {
        GNUstepWMAttributes *attr = wClientGetGNUstepAttributes(cw->client_win);
        bool wasEdited = WATTR(cw, WATTR_DOCUMENT_EDITED);
        bool edited = attr && (attr->flags & GSExtraFlagsAttr) &&
                      (attr->extra_flags & GSDocumentEditedFlag);
        free(cw->wm_gnustep_attr);
        cw->wm_gnustep_attr = attr;
        if (edited != wasEdited) {
            cw->window_flags ^= WATTR_DOCUMENT_EDITED;
            wFrameUpdateCloseButton(cw);
        }
    }
}

void wClientShapeNotify(ClientWindow *cw, XEvent *event)
{
    XShapeEvent *shape = reinterpret_cast<XShapeEvent *>(event);
    if (shape->shaped)
        cw->flags2 |= WFLAG2_SHAPED;
    else
        cw->flags2 &= ~WFLAG2_SHAPED;
    wWindowSetShape(cw);
}

/* ---- workspaces and state ---- */

void wWindowChangeWorkspace(ClientWindow *cw, int workspace)
{
    ManagedScreen *scr = cw->screen;
    if (workspace < 0 || workspace >= workspaceCount(scr) || !cw->frame ||
        workspace == cw->frame->workspace)
        return;
    if (workspace == scr->current_workspace) {
        if (!(cw->flags & (WFLAG_MAPPED | WFLAG_MINIATURIZED | WFLAG_HIDDEN))) {
            XMapWindow(dpy, cw->frame->core->window);
            if (!(cw->flags & WFLAG_SHADED))
                cw->flags |= WFLAG_MAPPED;
        }
    } else if ((cw->flags & (WFLAG_MAPPED | WFLAG_SHADED)) && !WATTR(cw, WATTR_OMNIPRESENT) &&
               !(cw->flags3 & WFLAG3_CHANGING_WORKSPACE)) {
        /* The application's last workspace is kept by the application
         * module. */
        bool focused = cw->flags & WFLAG_FOCUSED;
        XUnmapWindow(dpy, cw->frame->core->window);
        cw->flags &= ~WFLAG_MAPPED;
        if (focused)
            wSetFocusTo(scr, nullptr);
    }
    if (!WATTR(cw, WATTR_OMNIPRESENT))
        cw->frame->workspace = (int16_t)workspace;
    wWindowListUpdate(scr, cw, WLIST_WORKSPACE_CHANGED);
}

void wWindowSaveState(ClientWindow *cw)
{
    long data[CORVANE_STATE_ITEMS];
    memset(data, 0, sizeof data);
    data[CSTATE_WORKSPACE] = wWindowWorkspace(cw);
    data[CSTATE_SHADED] = (cw->flags & WFLAG_SHADED) ? 1 : 0;
    data[CSTATE_HIDDEN] = (cw->flags & WFLAG_HIDDEN) ? 1 : 0;
    XChangeProperty(dpy, cw->client_win, wAtoms.corvane_state, wAtoms.corvane_state, 32,
                    PropModeReplace, reinterpret_cast<unsigned char *>(data), CORVANE_STATE_ITEMS);
}

bool wWindowCanFocus(ClientWindow *cw)
{
    return cw && (cw->flags & (WFLAG_MAPPED | WFLAG_SHADED)) &&
           !WATTR(cw, WATTR_NO_FOCUSABLE) && !(cw->flags & WFLAG_MINIATURIZED) &&
           onCurrentWorkspace(cw);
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
    /* Miniwindows join here once they exist (WREFRESH_TITLE_TEXTURE and
     * WREFRESH_ICON_TILE repaint them). */
    for (ClientWindow *wwin = scr->focused_window; wwin; wwin = wwin->next) {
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
