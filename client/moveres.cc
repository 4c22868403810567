/* Interactive move and resize: the move loop (opaque or outline, with the
 * selection, with workspace switches at the screen's side edges), the
 * resize loop by edges and corners within the size hints, the geometry
 * display in its four modes, the selection marks and the rubber band on the
 * root, and the interactive placement of a new window's outline. */
#include "client/moveres.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <X11/keysym.h>

#include <vector>

#include "client/actions.h"
#include "client/framewin.h"
#include "client/netsync.h"
#include "client/netwm.h"
#include "client/window.h"
#include "config/font.h"
#include "config/preferences.h"
#include "core/globals.h"
#include "core/monitors.h"
#include "core/screen.h"
#include "core/startup.h"
#include "icons/icons.h"
#include "menus/workspace.h"
#include "toolkit/ostrel.h"
#include "toolkit/util/wutil.h"

/* ---- arithmetic ---- */

void wGeometryDisplayPlace(int mode, int scr_width, int scr_height, int disp_width, int disp_height,
                           int fx, int fy, int fw, int fh, int *x, int *y)
{
    int px, py;
    switch (mode) {
    case WDIS_CENTER:
        px = (scr_width - disp_width) / 2;
        py = (scr_height - disp_height) / 2;
        break;
    case WDIS_FLOATING:
        px = fx + (fw - disp_width) / 2;
        py = fy + (fh - disp_height) / 2;
        break;
    case WDIS_CORNER:
    default:
        px = 1;
        py = 1;
        break;
    }
    if (px > scr_width - disp_width - 3)
        px = scr_width - disp_width - 3;
    if (py > scr_height - disp_height - 3)
        py = scr_height - disp_height - 3;
    if (px < 1)
        px = 1;
    if (py < 1)
        py = 1;
    *x = px;
    *y = py;
}

void wMoveDisplayText(char *buffer, size_t size, int x, int y)
{
    snprintf(buffer, size, "%+i  %-+i", x, y);
}

void wResizeDisplayText(char *buffer, size_t size, int width_count, int height_count)
{
    snprintf(buffer, size, "%i x %-i", width_count, height_count);
}

void wResizeDisplayCounts(const XSizeHints *hints, int width, int inner_height, int *width_count,
                          int *height_count)
{
    int base_w = 0, base_h = 0, inc_w = 1, inc_h = 1;
    if (hints) {
        base_w = hints->base_width;
        base_h = hints->base_height;
        inc_w = hints->width_inc > 0 ? hints->width_inc : 1;
        inc_h = hints->height_inc > 0 ? hints->height_inc : 1;
    }
    *width_count = (int)(((long long)width - base_w) / inc_w);
    *height_count = (int)(((long long)inner_height - base_h) / inc_h);
}

int wResizeEdgesOnResizebar(int press_x, int frame_width, int corner_width, int dy, bool shift)
{
    int c = corner_width;
    int w = frame_width - 1;
    int horizontal = press_x < c ? RESIZE_LEFT : RESIZE_RIGHT;
    bool vertical_ok = !shift && abs(dy) > 2;
    if (2 * c >= w)
        return horizontal | (vertical_ok ? RESIZE_BOTTOM : 0);
    if (press_x > c && press_x < w - c)
        return RESIZE_BOTTOM;
    return horizontal | (vertical_ok ? RESIZE_BOTTOM : 0);
}

int wResizeEdgesOnClient(int press_x, int press_y, int width, int height, int dx, int dy)
{
    int horizontal = press_x < width / 2 ? RESIZE_LEFT : RESIZE_RIGHT;
    int vertical = press_y < height / 2 ? RESIZE_TOP : RESIZE_BOTTOM;
    if (abs(dx) > 1 && abs(dy) > 1)
        return horizontal | vertical;
    if (abs(dy) > abs(dx))
        return vertical;
    return horizontal;
}

void wMoveKeepVisible(int scr_width, int scr_height, int fw, int fh, int *x, int *y)
{
    if (*x + fw < MOVE_KEEP_VISIBLE)
        *x = MOVE_KEEP_VISIBLE - fw;
    if (*x > scr_width - MOVE_KEEP_VISIBLE)
        *x = scr_width - MOVE_KEEP_VISIBLE;
    if (*y + fh < MOVE_KEEP_VISIBLE)
        *y = MOVE_KEEP_VISIBLE - fh;
    if (*y > scr_height - MOVE_KEEP_VISIBLE)
        *y = scr_height - MOVE_KEEP_VISIBLE;
}

int wMoveEdgeWorkspace(int current, int count, int dir, bool cycle, bool advance)
{
    if (dir < 0) {
        if (current > 0)
            return current - 1;
        return cycle && count > 1 ? count - 1 : -1;
    }
    if (current < count - 1)
        return current + 1;
    if (count >= MAX_WORKSPACES || (cycle && !advance))
        return current == 0 ? -1 : 0;
    if (advance)
        return count;
    return -1;
}

/* ---- the screen's windows ---- */

namespace {

/* Every managed window of the screen; the list runs both ways from its
 * head. The selection is the windows carrying the selected mark, so that
 * it can never hold a window that is gone. */
template <typename F> void forEachWindow(ManagedScreen *scr, F f)
{
    if (!scr)
        return;
    std::vector<ClientWindow *> all;
    for (ClientWindow *wwin = scr->focused_window; wwin; wwin = wwin->next)
        all.push_back(wwin);
    for (ClientWindow *wwin = scr->focused_window ? scr->focused_window->prev : nullptr; wwin;
         wwin = wwin->prev)
        all.push_back(wwin);
    for (ClientWindow *wwin : all)
        f(wwin);
}

bool hasFrame(ClientWindow *wwin)
{
    return wwin && wwin->frame && wwin->frame->core;
}

int frameWidth(ClientWindow *wwin)
{
    return hasFrame(wwin) ? wwin->frame->core->width : wwin->client.width;
}

int frameHeight(ClientWindow *wwin)
{
    return hasFrame(wwin) ? wwin->frame->core->height : wwin->client.height;
}

/* A selected window's miniwindow carries the mark too. */
void markMiniwindow(ClientWindow *wwin, bool select)
{
    if (wwin->icon && wIconIsSelected(wwin->icon) != select)
        wIconToggleSelection(wwin->icon);
}

long eventMaskFor(bool pointer_motion)
{
    return KeyPressMask | ButtonPressMask | ButtonReleaseMask | ButtonMotionMask | ExposureMask |
           (pointer_motion ? PointerMotionMask : 0);
}

/* The latest of the motion events queued right behind ev replaces it. The
 * search stops at the first button or key event: motion after a release
 * belongs to whatever the release starts, not to this loop. */
struct MotionScan {
    bool blocked;
};

Bool queuedMotion(Display *, XEvent *ev, XPointer arg)
{
    MotionScan *scan = reinterpret_cast<MotionScan *>(arg);
    if (scan->blocked)
        return False;
    switch (ev->type) {
    case MotionNotify:
        return True;
    case ButtonPress:
    case ButtonRelease:
    case KeyPress:
    case KeyRelease:
        scan->blocked = true;
        return False;
    default:
        return False;
    }
}

void compressMotion(XEvent *ev)
{
    for (;;) {
        MotionScan scan = {false};
        XEvent next;
        if (!XCheckIfEvent(dpy, &next, queuedMotion, reinterpret_cast<XPointer>(&scan)))
            return;
        *ev = next;
    }
}

bool isShiftKey(XEvent *ev, KeyCode shift_l, KeyCode shift_r)
{
    KeyCode code = (KeyCode)ev->xkey.keycode;
    return code != 0 && (code == shift_l || code == shift_r);
}

unsigned buttonMask(unsigned button)
{
    return button >= Button1 && button <= Button5 ? Button1Mask << (button - Button1) : 0;
}

/* A client that started the loop itself may call it off (it saw its
 * button go up before the loop did): the message ends the loop as the
 * release would. Client messages are never among the loop's masked
 * events, so the queue is looked at for one on each pass. */
Bool isCancelOf(Display *, XEvent *ev, XPointer arg)
{
    const ClientWindow *wwin = reinterpret_cast<const ClientWindow *>(arg);
    return ev->type == ClientMessage && ev->xclient.window == wwin->client_win &&
           ev->xclient.message_type != None &&
           ev->xclient.message_type == wNetAtoms.net_wm_moveresize && ev->xclient.format == 32 &&
           ev->xclient.data.l[2] == WNET_MOVERESIZE_CANCEL;
}

bool cancelQueued(ClientWindow *wwin)
{
    XEvent ev;
    return XCheckIfEvent(dpy, &ev, isCancelOf, reinterpret_cast<XPointer>(wwin));
}

/* A loop waits only for its own kinds of event: while it runs, a timer
 * looks for the client's cancel and puts the event that ends the loop
 * (the release of its button, or a press for the keyboard loop) at the
 * head of the queue. */
struct CancelWatch {
    ClientWindow *wwin;
    int end_type; /* ButtonRelease or ButtonPress */
    unsigned button;
    KVHandlerID timer = nullptr;

    CancelWatch(ClientWindow *w, int type, unsigned b) : wwin(w), end_type(type), button(b)
    {
        arm();
    }
    ~CancelWatch()
    {
        if (timer)
            KVDeleteTimerHandler(timer);
    }
    CancelWatch(const CancelWatch &) = delete;
    CancelWatch &operator=(const CancelWatch &) = delete;

    void arm() { timer = KVAddTimerHandler(50, tick, this); }
    static void tick(void *data)
    {
        CancelWatch *watch = static_cast<CancelWatch *>(data);
        watch->timer = nullptr;
        if (!cancelQueued(watch->wwin)) {
            watch->arm();
            return;
        }
        ManagedScreen *scr = watch->wwin->screen;
        XEvent end = {};
        end.xbutton.type = watch->end_type;
        end.xbutton.display = dpy;
        end.xbutton.window = scr->root_win;
        end.xbutton.root = scr->root_win;
        end.xbutton.button = watch->button;
        end.xbutton.time = LastTimestamp;
        end.xbutton.same_screen = True;
        Window r, c;
        int wx, wy;
        unsigned mask;
        XQueryPointer(dpy, scr->root_win, &r, &c, &end.xbutton.x_root, &end.xbutton.y_root, &wx,
                      &wy, &mask);
        end.xbutton.x = end.xbutton.x_root;
        end.xbutton.y = end.xbutton.y_root;
        XPutBackEvent(dpy, &end);
    }
};

/* Where a loop takes its events: when the button is already up, the loop
 * gets a motion to the pointer's place before the release there, so that
 * the window follows the pointer to where it was let go. */
struct LoopEvents {
    Window root = None;
    unsigned button = 0;
    bool release_due = false;
    XEvent release = {};

    LoopEvents(Window root_win, unsigned loop_button) : root(root_win), button(loop_button) {}

    void next(long mask, XEvent *ev)
    {
        if (release_due) {
            release_due = false;
            *ev = release;
            return;
        }
        if (wLoopNextEvent(root, button, mask, ev))
            return;
        release = *ev;
        release_due = true;
        XEvent made = {};
        made.xmotion.type = MotionNotify;
        made.xmotion.display = release.xbutton.display;
        made.xmotion.window = release.xbutton.window;
        made.xmotion.root = release.xbutton.root;
        made.xmotion.time = release.xbutton.time;
        made.xmotion.x = made.xmotion.x_root = release.xbutton.x_root;
        made.xmotion.y = made.xmotion.y_root = release.xbutton.y_root;
        made.xmotion.state = release.xbutton.state;
        made.xmotion.same_screen = True;
        *ev = made;
        /* A loop that takes no motion (placement, after its press) gets the
         * release at once. */
        if (!(mask & (ButtonMotionMask | PointerMotionMask)))
            next(mask, ev);
    }
};

/* ---- drawing on the root ---- */

/* The outline of a frame (x, y the frame's position, width and height its
 * size) with the lines under the title bar and above the resize bar. XOR:
 * drawing it again erases it. */
void drawOutline(ManagedScreen *scr, int x, int y, int width, int height, int title_height,
                 bool resizebar)
{
    Window root = scr->root_win;
    XDrawRectangle(dpy, root, scr->frame_gc, x, y, (unsigned)(width + 1), (unsigned)(height + 1));
    if (title_height > 0)
        XDrawLine(dpy, root, scr->frame_gc, x + 1, y + title_height, x + width, y + title_height);
    if (resizebar)
        XDrawLine(dpy, root, scr->frame_gc, x + 1, y + height - 7, x + width, y + height - 7);
}

struct Outline {
    int title_height = 0;
    bool resizebar = false;
};

Outline outlineOf(ClientWindow *wwin)
{
    Outline o;
    if (!hasFrame(wwin) || (wwin->flags & WFLAG_SHADED))
        return o;
    o.title_height = wwin->frame->top_width;
    o.resizebar = wwin->frame->bottom_width > 0;
    return o;
}

int textWidth(ManagedScreen *scr, const char *text)
{
    if (!scr->info_text_font || !scr->info_text_font->font_set)
        return 0;
    return XmbTextEscapement(scr->info_text_font->font_set, text, (int)strlen(text));
}

/* The geometry display shows text centred. */
void paintDisplay(ManagedScreen *scr, const char *text)
{
    if (!scr->geometry_display)
        return;
    XClearWindow(dpy, scr->geometry_display);
    ManagedFont *font = scr->info_text_font;
    if (!font || !font->font_set)
        return;
    int x = (scr->geometry_display_width - textWidth(scr, text) - 2) / 2;
    int baseline = (scr->geometry_display_height - font->height) / 2 + font->y;
    XmbDrawString(dpy, scr->geometry_display, font->font_set, scr->info_text_gc, x, baseline, text,
                  (int)strlen(text));
}

void placeDisplay(ManagedScreen *scr, int mode, int fx, int fy, int fw, int fh)
{
    if (!scr->geometry_display)
        return;
    /* It shows on the monitor of the frame, placed in that monitor's
     * coordinates. */
    MonitorRect m = {0, 0, scr->scr_width, scr->scr_height};
    if (scr->monitor_count > 0)
        m = scr->monitors[wMonitorIndexForRect(scr->monitors, scr->monitor_count, fx, fy, fw + 2,
                                               fh + 2)];
    int x, y;
    wGeometryDisplayPlace(mode, m.width, m.height, scr->geometry_display_width + 2,
                          scr->geometry_display_height + 2, fx - m.x, fy - m.y, fw + 2, fh + 2, &x,
                          &y);
    XMoveWindow(dpy, scr->geometry_display, x + m.x, y + m.y);
}

void showDisplay(ManagedScreen *scr, int mode, int fx, int fy, int fw, int fh)
{
    if (!scr->geometry_display)
        return;
    if (mode == WDIS_LINE) {
        XUnmapWindow(dpy, scr->geometry_display);
        return;
    }
    placeDisplay(scr, mode, fx, fy, fw, fh);
    XMapRaised(dpy, scr->geometry_display);
}

void hideDisplay(ManagedScreen *scr)
{
    if (scr->geometry_display)
        XUnmapWindow(dpy, scr->geometry_display);
}

void showMovePosition(ManagedScreen *scr, int x, int y)
{
    if (wPreferences.move_display == WDIS_LINE)
        return;
    char text[64];
    wMoveDisplayText(text, sizeof text, x, y);
    paintDisplay(scr, text);
}

/* An arrowhead pair at the end (x, y) of a line running in direction
 * (dx, dy), each component -1, 0 or 1. */
void drawArrowHead(ManagedScreen *scr, int x, int y, int dx, int dy)
{
    const int a = 4;
    Window root = scr->root_win;
    if (dx != 0) {
        XDrawLine(dpy, root, scr->line_gc, x, y, x - dx * a, y - a);
        XDrawLine(dpy, root, scr->line_gc, x, y, x - dx * a, y + a);
    } else {
        XDrawLine(dpy, root, scr->line_gc, x, y, x - a, y - dy * a);
        XDrawLine(dpy, root, scr->line_gc, x, y, x + a, y - dy * a);
    }
}

void drawLineLabel(ManagedScreen *scr, int x, int y, const char *text)
{
    ManagedFont *font = scr->info_text_font;
    if (!font || !font->font_set)
        return;
    XmbDrawString(dpy, scr->root_win, font->font_set, scr->line_gc, x, y, text, (int)strlen(text));
}

/* The dimension lines of the Line mode: XOR, drawing again erases. */
void drawDimensionLines(ManagedScreen *scr, int x, int y, int width, int height, int edges,
                        int width_count, int height_count)
{
    ManagedFont *font = scr->info_text_font;
    int font_height = font ? font->height : 0;
    char wtext[32], htext[32];
    snprintf(wtext, sizeof wtext, "%i", width_count);
    snprintf(htext, sizeof htext, "%i", height_count);
    int hlabel = textWidth(scr, htext);
    int wlabel = textWidth(scr, wtext);
    Window root = scr->root_win;
    const int gap = 15;

    /* Vertical line with the height count. */
    int right_x = x + width + 1 + gap;
    int left_x = x - gap;
    MonitorRect m = {0, 0, scr->scr_width, scr->scr_height};
    if (scr->monitor_count > 0)
        m = scr->monitors[wMonitorIndexForRect(scr->monitors, scr->monitor_count, x, y, width + 2,
                                               height + 2)];
    bool room_right = right_x + 4 + hlabel < m.x + m.width;
    bool room_left = left_x - 4 - hlabel > m.x;
    int vx = ((edges & RESIZE_LEFT) && room_right) || !room_left ? right_x : left_x;
    int top = y, bottom = y + height + 1;
    XDrawLine(dpy, root, scr->line_gc, vx, top, vx, bottom);
    drawArrowHead(scr, vx, top, 0, -1);
    drawArrowHead(scr, vx, bottom, 0, 1);
    int label_x = vx == right_x ? vx + 4 : vx - 4 - hlabel;
    drawLineLabel(scr, label_x, (top + bottom) / 2 + (font ? font->y - font_height / 2 : 0), htext);

    /* Horizontal line with the width count. */
    int hy = y - gap;
    if (y - m.y < gap)
        hy = y + height + 1 + gap;
    int left = x, right = x + width + 1;
    XDrawLine(dpy, root, scr->line_gc, left, hy, right, hy);
    drawArrowHead(scr, left, hy, -1, 0);
    drawArrowHead(scr, right, hy, 1, 0);
    drawLineLabel(scr, (left + right - wlabel) / 2, hy - 3, wtext);
}

/* ---- the resize display ---- */

struct ResizeView {
    int x, y, width, inner_height, frame_height;
    int edges;
};

void drawResizeSize(ManagedScreen *scr, ClientWindow *wwin, const ResizeView &v)
{
    int wc, hc;
    wResizeDisplayCounts(wwin->normal_hints, v.width, v.inner_height, &wc, &hc);
    if (wPreferences.resize_display == WDIS_LINE) {
        drawDimensionLines(scr, v.x, v.y, v.width, v.frame_height, v.edges, wc, hc);
        return;
    }
    char text[64];
    wResizeDisplayText(text, sizeof text, wc, hc);
    paintDisplay(scr, text);
}

/* Outline and size together, erased the same way they are drawn (the
 * geometry display window simply shows the newer text). */
void drawResizeFeedback(ManagedScreen *scr, ClientWindow *wwin, const ResizeView &v, bool erase)
{
    Outline o = outlineOf(wwin);
    drawOutline(scr, v.x, v.y, v.width, v.frame_height, o.title_height, o.resizebar);
    if (wPreferences.resize_display == WDIS_LINE || !erase)
        drawResizeSize(scr, wwin, v);
}

} // namespace

bool wLoopNextEvent(Window root, unsigned button, long mask, XEvent *ev)
{
    if (XCheckMaskEvent(dpy, mask, ev))
        return true;
    Window r, child;
    int x, y, wx, wy;
    unsigned state;
    if (!XQueryPointer(dpy, root, &r, &child, &x, &y, &wx, &wy, &state) ||
        (state & buttonMask(button))) {
        KVMaskEvent(dpy, mask, ev);
        return true;
    }
    if (XCheckMaskEvent(dpy, mask, ev))
        return true;
    XEvent made = {};
    made.xbutton.type = ButtonRelease;
    made.xbutton.display = dpy;
    made.xbutton.window = root;
    made.xbutton.root = root;
    made.xbutton.time = LastTimestamp;
    made.xbutton.x = made.xbutton.x_root = x;
    made.xbutton.y = made.xbutton.y_root = y;
    made.xbutton.state = state | buttonMask(button);
    made.xbutton.button = button;
    made.xbutton.same_screen = True;
    *ev = made;
    return false;
}

/* ---- selection ---- */

void wSelectWindow(ClientWindow *wwin)
{
    if (!wwin)
        return;
    ManagedScreen *scr = wwin->screen;
    bool select = !(wwin->flags2 & WFLAG2_SELECTED);
    if (select)
        wwin->flags2 |= WFLAG2_SELECTED;
    else
        wwin->flags2 &= ~WFLAG2_SELECTED;
    if (hasFrame(wwin) && scr)
        XSetWindowBorder(dpy, wwin->frame->core->window,
                         select ? scr->white_pixel : scr->frame_border_pixel);
    if (wwin->icon)
        markMiniwindow(wwin, select);
}

void wUnselectWindows(ManagedScreen *scr)
{
    forEachWindow(scr, [](ClientWindow *wwin) {
        if (wwin->flags2 & WFLAG2_SELECTED)
            wSelectWindow(wwin);
    });
}

void wSelectWindowsInRect(ManagedScreen *scr, int x1, int y1, int x2, int y2)
{
    if (x1 > x2) {
        int t = x1;
        x1 = x2;
        x2 = t;
    }
    if (y1 > y2) {
        int t = y1;
        y1 = y2;
        y2 = t;
    }
    forEachWindow(scr, [&](ClientWindow *wwin) {
        if (!hasFrame(wwin) || (wwin->flags & (WFLAG_MINIATURIZED | WFLAG_HIDDEN)))
            return;
        if (!WATTR(wwin, WATTR_OMNIPRESENT) && wwin->frame->workspace != scr->current_workspace)
            return;
        /* The frame with its border. */
        int fx = wwin->frame_x, fy = wwin->frame_y;
        int fw = frameWidth(wwin) + 2, fh = frameHeight(wwin) + 2;
        if (fx >= x1 && fy >= y1 && fx + fw <= x2 && fy + fh <= y2 &&
            !(wwin->flags2 & WFLAG2_SELECTED))
            wSelectWindow(wwin);
    });
}

void wRubberBandSelect(ManagedScreen *scr, XEvent *press)
{
    if (!scr || !press)
        return;
    if (XGrabPointer(dpy, scr->root_win, False,
                     ButtonPressMask | ButtonReleaseMask | ButtonMotionMask, GrabModeAsync,
                     GrabModeAsync, None, wCursor[WCUR_NORMAL], CurrentTime) != GrabSuccess)
        return;
    wGrabServer();
    wUnselectWindows(scr);
    int x0 = press->xbutton.x_root, y0 = press->xbutton.y_root;
    int x = x0, y = y0;
    auto draw = [&] {
        int rx = x0 < x ? x0 : x, ry = y0 < y ? y0 : y;
        int rw = abs(x - x0), rh = abs(y - y0);
        XDrawRectangle(dpy, scr->root_win, scr->frame_gc, rx, ry, (unsigned)rw, (unsigned)rh);
    };
    draw();
    LoopEvents events(scr->root_win, press->xbutton.button);
    for (;;) {
        XEvent ev;
        events.next(ButtonReleaseMask | ButtonPressMask | ButtonMotionMask | ExposureMask, &ev);
        if (ev.type == MotionNotify) {
            compressMotion(&ev);
            draw();
            x = ev.xmotion.x_root;
            y = ev.xmotion.y_root;
            draw();
        } else if (ev.type == ButtonRelease && ev.xbutton.button == press->xbutton.button) {
            draw();
            wUngrabServer();
            XUngrabPointer(dpy, CurrentTime);
            wSelectWindowsInRect(scr, x0, y0, ev.xbutton.x_root, ev.xbutton.y_root);
            XFlush(dpy);
            return;
        } else if (ev.type == ButtonPress) {
            /* other buttons do nothing while the band is drawn */
        } else {
            draw();
            wUngrabServer();
            KVHandleEvent(&ev);
            XSync(dpy, False);
            wGrabServer();
            draw();
        }
    }
}

/* The dispatcher's entries: a press of the selection button on the root,
 * and the SelectKey shortcut. */
void wSelectWindows(ManagedScreen *scr, XEvent *event)
{
    wRubberBandSelect(scr, event);
}

void wShortcutSelect(ClientWindow *wwin)
{
    wSelectWindow(wwin);
}

/* ---- grabs held by the loops ---- */

namespace {

/* Each grab a loop takes is given back at the latest when the loop's
 * record goes, whichever way the loop ends. The loops give them back
 * themselves at the point where the order of requests matters; the guard
 * only makes sure that no way out forgets one. */

/* The loop's share of the counted server grab. */
struct ServerGrab {
    bool held = false;

    ServerGrab() = default;
    ServerGrab(const ServerGrab &) = delete;
    ServerGrab &operator=(const ServerGrab &) = delete;
    ~ServerGrab() { give(); }

    void take()
    {
        if (held)
            return;
        wGrabServer();
        held = true;
    }
    void give()
    {
        if (!held)
            return;
        wUngrabServer();
        held = false;
    }
};

/* The keyboard grab of a drag. The release goes out whatever the grab
 * answered: ungrabbing a keyboard the client does not hold is harmless. */
struct KeyboardGrab {
    bool held = false;

    KeyboardGrab() = default;
    KeyboardGrab(const KeyboardGrab &) = delete;
    KeyboardGrab &operator=(const KeyboardGrab &) = delete;
    ~KeyboardGrab() { give(); }

    void take(Window root)
    {
        XGrabKeyboard(dpy, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        held = true;
    }
    void give()
    {
        if (!held)
            return;
        XUngrabKeyboard(dpy, CurrentTime);
        held = false;
    }
};

/* A pointer grab the loop placed over the caller's own. Taking it again
 * while held only changes the grab, so one release ends it. */
struct PointerGrab {
    bool held = false;

    PointerGrab() = default;
    PointerGrab(const PointerGrab &) = delete;
    PointerGrab &operator=(const PointerGrab &) = delete;
    ~PointerGrab() { give(); }

    void take(Window root, unsigned mask, Cursor cursor)
    {
        XGrabPointer(dpy, root, True, mask, GrabModeAsync, GrabModeAsync, None, cursor,
                     CurrentTime);
        held = true;
    }
    void give()
    {
        if (!held)
            return;
        XUngrabPointer(dpy, CurrentTime);
        held = false;
    }
};

/* ---- the move loop ---- */

struct Moved {
    ClientWindow *wwin;
    int x0, y0;
};

/* Pushing against the right edge of the last workspace makes a new one
 * only after three vertical strokes of more than 3 pixels in alternating
 * directions. */
struct EdgeWiggle {
    int count = 0;
    int last_dir = 0;
    int anchor_y = 0;
    bool armed = false;

    void reset() { *this = EdgeWiggle(); }
    bool feed(int y)
    {
        if (!armed) {
            armed = true;
            anchor_y = y;
            return false;
        }
        int d = y - anchor_y;
        if (abs(d) <= 3)
            return false;
        int dir = d > 0 ? 1 : -1;
        if (dir != last_dir) {
            count++;
            last_dir = dir;
        }
        anchor_y = y;
        return count >= 3;
    }
};

/* One interactive move, from the press to the release of its button. The
 * drag starts once the pointer has left the 2-pixel square around the
 * press; until then a release moves nothing. */
struct MoveSession {
    ClientWindow *wwin = nullptr;
    ManagedScreen *scr = nullptr;
    Window root = None;
    /* The selected windows with their starting places; empty when the
     * window moves alone. */
    std::vector<Moved> selection;
    bool with_selection = false;

    int press_x = 0, press_y = 0;
    unsigned button = 0;
    int x0 = 0, y0 = 0;
    int fw = 0, fh = 0;
    KeyCode shift_l = 0, shift_r = 0;
    bool opaque = false;
    Outline outline;

    bool started = false;
    /* The pointer was warped to the other side: the next pass reads its
     * place instead of waiting for an event. */
    bool after_switch = false;
    bool switched = false;
    bool outline_drawn = false;
    /* The frame's place (outline or window) and the pointer's. */
    int x = 0, y = 0;
    int px = 0, py = 0;
    EdgeWiggle wiggle;

    KeyboardGrab keyboard;
    ServerGrab server;
    /* An outline move grabs the pointer on the root after a workspace
     * switch, so that motion keeps coming with no button window left. */
    PointerGrab regrab;
};

void moveBegin(MoveSession &s, ClientWindow *wwin, XEvent *press)
{
    s.wwin = wwin;
    s.scr = wwin->screen;
    s.root = s.scr->root_win;

    if (!(wwin->flags2 & WFLAG2_SELECTED))
        wUnselectWindows(s.scr);
    forEachWindow(s.scr, [&](ClientWindow *other) {
        if ((other->flags2 & WFLAG2_SELECTED) && hasFrame(other))
            s.selection.push_back({other, other->frame_x, other->frame_y});
    });
    s.with_selection = !s.selection.empty();

    s.press_x = press->xbutton.x_root;
    s.press_y = press->xbutton.y_root;
    s.button = press->xbutton.button;
    s.x0 = wwin->frame_x;
    s.y0 = wwin->frame_y;
    s.fw = frameWidth(wwin);
    s.fh = frameHeight(wwin);
    s.shift_l = XKeysymToKeycode(dpy, XK_Shift_L);
    s.shift_r = XKeysymToKeycode(dpy, XK_Shift_R);
    s.opaque = wPreferences.opaque_move != 0;
    s.outline = outlineOf(wwin);

    s.x = s.x0;
    s.y = s.y0;
    s.px = s.press_x;
    s.py = s.press_y;
}

void moveToggleOutline(MoveSession &s)
{
    drawOutline(s.scr, s.x, s.y, s.fw, s.fh, s.outline.title_height, s.outline.resizebar);
    s.outline_drawn = !s.outline_drawn;
}

void moveEraseOutline(MoveSession &s)
{
    if (s.outline_drawn)
        moveToggleOutline(s);
}

void moveShowDisplay(MoveSession &s)
{
    showDisplay(s.scr, wPreferences.move_display, s.x, s.y, s.fw, s.fh);
    showMovePosition(s.scr, s.x, s.y);
}

/* The selected windows by (dx, dy) from their starting places. */
void moveSelection(MoveSession &s, int dx, int dy)
{
    for (Moved &m : s.selection) {
        int mx = m.x0 + dx, my = m.y0 + dy;
        wMoveKeepVisible(s.scr->scr_width, s.scr->scr_height, frameWidth(m.wwin) + 2,
                         frameHeight(m.wwin) + 2, &mx, &my);
        wWindowMove(m.wwin, mx, my);
    }
}

/* The frame (or its outline) where the pointer says, and the display. */
void moveFollowPointer(MoveSession &s)
{
    int dx = s.px - s.press_x, dy = s.py - s.press_y;
    int nx = s.x0 + dx, ny = s.y0 + dy;
    wMoveKeepVisible(s.scr->scr_width, s.scr->scr_height, s.fw + 2, s.fh + 2, &nx, &ny);
    /* The outline goes while the display moves, so that the display's
     * window never cuts into the XOR lines. */
    bool had_outline = s.outline_drawn;
    moveEraseOutline(s);
    s.x = nx;
    s.y = ny;
    if (s.opaque) {
        if (s.with_selection)
            moveSelection(s, dx, dy);
        else
            wWindowMove(s.wwin, s.x, s.y);
    }
    if (!s.with_selection) {
        if (wPreferences.move_display == WDIS_FLOATING)
            placeDisplay(s.scr, WDIS_FLOATING, s.x, s.y, s.fw, s.fh);
        showMovePosition(s.scr, s.x, s.y);
    }
    if (!s.opaque && (had_outline || s.started))
        moveToggleOutline(s);
}

/* Goes to workspace target (count: a new one) and warps the pointer to the
 * other side; dir is the edge, -1 left, 1 right. */
void moveSwitchWorkspace(MoveSession &s, int target, int dir)
{
    if (target < 0)
        return;
    ManagedScreen *scr = s.scr;
    moveEraseOutline(s);
    if (target >= scr->workspace_count) {
        if (wCreateWorkspace(scr) < 0)
            return;
        target = scr->workspace_count - 1;
    }
    if (s.opaque) {
        s.wwin->flags3 |= WFLAG3_CHANGING_WORKSPACE;
        wWindowChangeWorkspace(s.wwin, target);
    }
    wChangeWorkspace(scr, target);
    if (s.opaque)
        s.wwin->flags3 &= ~WFLAG3_CHANGING_WORKSPACE;
    s.switched = true;
    int shift = scr->scr_width - 20;
    XWarpPointer(dpy, None, None, 0, 0, 0, 0, dir < 0 ? shift : -shift, 0);
    XSync(dpy, False);
    XEvent drop;
    compressMotion(&drop);
    if (!s.opaque) {
        s.regrab.take(s.root, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                      wCursor[WCUR_MOVE]);
        moveToggleOutline(s);
    }
    s.wiggle.reset();
    s.after_switch = true;
}

/* The pointer at the left or right edge of the screen switches the
 * workspace. */
void moveCheckEdges(MoveSession &s)
{
    if (wPreferences.dont_link_workspaces)
        return;
    int cur = s.scr->current_workspace, count = s.scr->workspace_count;
    bool cycle = wPreferences.cycle_workspaces, advance = wPreferences.advance_to_new_workspace;
    if (s.px <= 1) {
        s.wiggle.reset();
        moveSwitchWorkspace(s, wMoveEdgeWorkspace(cur, count, -1, cycle, advance), -1);
    } else if (s.px >= s.scr->scr_width - 2) {
        int target = wMoveEdgeWorkspace(cur, count, 1, cycle, advance);
        if (target == count) {
            if (s.wiggle.feed(s.py))
                moveSwitchWorkspace(s, target, 1);
        } else {
            s.wiggle.reset();
            moveSwitchWorkspace(s, target, 1);
        }
    } else {
        s.wiggle.reset();
    }
}

/* After the warp of a workspace switch. */
void moveAfterSwitch(MoveSession &s)
{
    Window r, c;
    int wx, wy;
    unsigned mask;
    XQueryPointer(dpy, s.root, &r, &c, &s.px, &s.py, &wx, &wy, &mask);
    s.after_switch = false;
    moveFollowPointer(s);
}

/* The drag starts once the pointer has gone more than 2 pixels from the
 * press; false while it has not. */
bool moveStartDrag(MoveSession &s)
{
    if (abs(s.px - s.press_x) <= 2 && abs(s.py - s.press_y) <= 2)
        return false;
    s.started = true;
    XChangeActivePointerGrab(dpy, ButtonPressMask | ButtonReleaseMask | ButtonMotionMask,
                             wCursor[WCUR_MOVE], CurrentTime);
    s.keyboard.take(s.root);
    if (!s.with_selection)
        moveShowDisplay(s);
    if (!s.opaque) {
        s.server.take();
        moveToggleOutline(s);
    }
    return true;
}

void moveOnMotion(MoveSession &s, XEvent *ev)
{
    compressMotion(ev);
    s.px = ev->xmotion.x_root;
    s.py = ev->xmotion.y_root;
    if (!s.started && !moveStartDrag(s))
        return;
    moveFollowPointer(s);
    moveCheckEdges(s);
}

/* Shift cycles the geometry display's mode, for later moves too. */
void moveOnKey(MoveSession &s, XEvent *ev)
{
    if (!s.started || s.with_selection || !isShiftKey(ev, s.shift_l, s.shift_r))
        return;
    bool had_outline = s.outline_drawn;
    moveEraseOutline(s);
    wPreferences.move_display = (uint8_t)((wPreferences.move_display + 1) % 4);
    moveShowDisplay(s);
    if (had_outline)
        moveToggleOutline(s);
}

/* Everything else goes to its handlers; an outline move lets the server go
 * meanwhile so that the clients can repaint. */
void moveOnOtherEvent(MoveSession &s, XEvent *ev)
{
    if (!s.started || s.opaque) {
        KVHandleEvent(ev);
        return;
    }
    bool had_outline = s.outline_drawn;
    moveEraseOutline(s);
    s.server.give();
    KVHandleEvent(ev);
    XSync(dpy, False);
    s.server.take();
    if (had_outline)
        moveToggleOutline(s);
}

/* The release of the press's button: an outline move puts the windows in
 * place now, and each moved client hears of its new place once. True when
 * the window moved. */
bool moveFinish(MoveSession &s)
{
    if (s.started) {
        if (!s.opaque) {
            moveEraseOutline(s);
            XSync(dpy, False);
            if (s.with_selection)
                moveSelection(s, s.x - s.x0, s.y - s.y0);
            else
                wWindowMove(s.wwin, s.x, s.y);
        }
        if (s.with_selection) {
            for (Moved &m : s.selection)
                wClientSendConfigureNotify(m.wwin);
        } else {
            wClientSendConfigureNotify(s.wwin);
        }
        s.keyboard.give();
        if (!s.opaque) {
            s.server.give();
            if (s.switched)
                wWindowChangeWorkspace(s.wwin, s.scr->current_workspace);
            wSetFocusTo(s.scr, s.wwin);
        }
        if (!s.with_selection)
            hideDisplay(s.scr);
    }
    s.regrab.give();
    XFlush(dpy);
    return s.started && (s.x != s.x0 || s.y != s.y0 || s.with_selection);
}

} // namespace

bool wMouseMoveWindow(ClientWindow *wwin, XEvent *press)
{
    if (!wwin || !press || !hasFrame(wwin) || !wwin->screen)
        return false;
    MoveSession s;
    moveBegin(s, wwin, press);
    CancelWatch cancel(wwin, ButtonRelease, s.button);
    LoopEvents events(s.root, s.button);
    for (;;) {
        if (s.after_switch) {
            moveAfterSwitch(s);
            continue;
        }
        XEvent ev;
        events.next(eventMaskFor(s.regrab.held), &ev);
        switch (ev.type) {
        case MotionNotify:
            moveOnMotion(s, &ev);
            break;
        case KeyPress:
            moveOnKey(s, &ev);
            break;
        case ButtonPress:
            break;
        case ButtonRelease:
            if (ev.xbutton.button == s.button)
                return moveFinish(s);
            break;
        default:
            moveOnOtherEvent(s, &ev);
            break;
        }
    }
}

/* ---- the resize loop ---- */

namespace {

/* One interactive resize, from the press to the next press or release of
 * its button. The edges are chosen by the first motion past the 2-pixel
 * square around the press. */
struct ResizeSession {
    ClientWindow *wwin = nullptr;
    ManagedScreen *scr = nullptr;
    Window root = None;
    FrameWindow *frame = nullptr;
    /* Title bar and resize bar together. */
    int deco = 0;
    ResizeView v = {};
    /* The edges that stay put when the left or top edge moves. */
    int right = 0, bottom = 0;
    int press_x = 0, press_y = 0;
    /* The press in frame coordinates, inside the border. */
    int press_frame_x = 0;
    unsigned button = 0;
    bool on_resizebar = false;
    KeyCode shift_l = 0, shift_r = 0;
    /* The edges a client chose when it started the resize, or 0. */
    int chosen_edges = 0;

    bool started = false;
    /* The size the pointer asks for before the hints constrain it. */
    int raw_w = 0, raw_h = 0;
    int last_x = 0, last_y = 0;

    KeyboardGrab keyboard;
    ServerGrab server;
};

void resizeBegin(ResizeSession &s, ClientWindow *wwin, XEvent *press)
{
    s.wwin = wwin;
    s.scr = wwin->screen;
    s.root = s.scr->root_win;
    s.frame = wwin->frame;
    wUnselectWindows(s.scr);

    s.deco = s.frame->top_width + s.frame->bottom_width;
    s.v.x = wwin->frame_x;
    s.v.y = wwin->frame_y;
    s.v.width = wwin->client.width;
    s.v.inner_height = wwin->client.height;
    s.v.frame_height = s.v.inner_height + s.deco;
    s.v.edges = 0;
    s.right = s.v.x + s.v.width;
    s.bottom = s.v.y + s.v.frame_height;
    s.press_x = press->xbutton.x_root;
    s.press_y = press->xbutton.y_root;
    s.press_frame_x = press->xbutton.x;
    s.button = press->xbutton.button;
    s.on_resizebar = s.frame->resizebar && press->xbutton.window == s.frame->resizebar->window;
    s.shift_l = XKeysymToKeycode(dpy, XK_Shift_L);
    s.shift_r = XKeysymToKeycode(dpy, XK_Shift_R);

    s.raw_w = s.v.width;
    s.raw_h = s.v.inner_height;
    s.last_x = s.press_x;
    s.last_y = s.press_y;
}

/* The drag starts once the pointer at (mx, my) has gone more than 2
 * pixels from the press; false while it has not. */
bool resizeStartDrag(ResizeSession &s, XEvent *ev, int mx, int my)
{
    int dx = mx - s.press_x, dy = my - s.press_y;
    if (abs(dx) <= 2 && abs(dy) <= 2)
        return false;
    if (s.chosen_edges) {
        s.v.edges = s.chosen_edges;
    } else if (s.on_resizebar) {
        s.v.edges = wResizeEdgesOnResizebar(s.press_frame_x, s.frame->core->width,
                                            s.frame->resizebar_corner_width, dy,
                                            (ev->xmotion.state & ShiftMask) != 0);
    } else {
        ClientWindow *wwin = s.wwin;
        s.v.edges = wResizeEdgesOnClient(s.press_x - wwin->client.x, s.press_y - wwin->client.y,
                                         wwin->client.width, wwin->client.height, dx, dy);
    }
    s.started = true;
    XChangeActivePointerGrab(dpy, ButtonPressMask | ButtonReleaseMask | ButtonMotionMask,
                             wCursor[WCUR_RESIZE], CurrentTime);
    s.keyboard.take(s.root);
    s.server.take();
    showDisplay(s.scr, wPreferences.resize_display, s.v.x, s.v.y, s.v.width, s.v.frame_height);
    drawResizeFeedback(s.scr, s.wwin, s.v, false);
    return true;
}

/* The moving edges follow the pointer; the outline changes only when the
 * hints let the size change. */
void resizeOnMotion(ResizeSession &s, XEvent *ev)
{
    compressMotion(ev);
    int mx = ev->xmotion.x_root, my = ev->xmotion.y_root;
    if (!s.started && !resizeStartDrag(s, ev, mx, my))
        return;
    int mdx = mx - s.last_x, mdy = my - s.last_y;
    s.last_x = mx;
    s.last_y = my;
    if (s.v.edges & RESIZE_RIGHT)
        s.raw_w += mdx;
    if (s.v.edges & RESIZE_LEFT)
        s.raw_w -= mdx;
    if (s.v.edges & RESIZE_BOTTOM)
        s.raw_h += mdy;
    if (s.v.edges & RESIZE_TOP)
        s.raw_h -= mdy;
    int nw = s.raw_w, nh = s.raw_h;
    wWindowConstrainSize(s.wwin, &nw, &nh);
    if (nw == s.v.width && nh == s.v.inner_height)
        return;
    drawResizeFeedback(s.scr, s.wwin, s.v, true);
    s.v.width = nw;
    s.v.inner_height = nh;
    s.v.frame_height = nh + s.deco;
    if (s.v.edges & RESIZE_LEFT)
        s.v.x = s.right - s.v.width;
    if (s.v.edges & RESIZE_TOP)
        s.v.y = s.bottom - s.v.frame_height;
    if (wPreferences.resize_display == WDIS_FLOATING)
        placeDisplay(s.scr, WDIS_FLOATING, s.v.x, s.v.y, s.v.width, s.v.frame_height);
    drawResizeFeedback(s.scr, s.wwin, s.v, false);
}

/* Shift cycles the geometry display's mode, for later resizes too. */
void resizeOnKey(ResizeSession &s, XEvent *ev)
{
    if (!s.started || !isShiftKey(ev, s.shift_l, s.shift_r))
        return;
    drawResizeFeedback(s.scr, s.wwin, s.v, true);
    wPreferences.resize_display = (uint8_t)((wPreferences.resize_display + 1) % 4);
    showDisplay(s.scr, wPreferences.resize_display, s.v.x, s.v.y, s.v.width, s.v.frame_height);
    drawResizeFeedback(s.scr, s.wwin, s.v, false);
}

/* Frames repaint under the XOR lines: they go away first and come back
 * after the handler. */
void resizeOnOtherEvent(ResizeSession &s, XEvent *ev)
{
    if (!s.started) {
        KVHandleEvent(ev);
        return;
    }
    drawResizeFeedback(s.scr, s.wwin, s.v, true);
    KVHandleEvent(ev);
    drawResizeFeedback(s.scr, s.wwin, s.v, false);
}

/* The press's button went up or down again: the window takes the size. */
void resizeFinish(ResizeSession &s)
{
    if (s.started) {
        drawResizeFeedback(s.scr, s.wwin, s.v, true);
        s.keyboard.give();
        hideDisplay(s.scr);
        s.server.give();
        wSyncConfigure(s.wwin, s.v.x, s.v.y, s.v.width, s.v.inner_height);
    }
    XFlush(dpy);
}

} // namespace

void wMouseResizeWindow(ClientWindow *wwin, XEvent *press)
{
    wMouseResizeWindowEdges(wwin, press, 0);
}

void wMouseResizeWindowEdges(ClientWindow *wwin, XEvent *press, int edges)
{
    if (!wwin || !press || !hasFrame(wwin) || !wwin->screen)
        return;
    if (wwin->flags & WFLAG_SHADED) {
        wwarning("internal error: tryein");
        return;
    }
    ResizeSession s;
    resizeBegin(s, wwin, press);
    s.chosen_edges = edges & (RESIZE_LEFT | RESIZE_RIGHT | RESIZE_TOP | RESIZE_BOTTOM);
    CancelWatch cancel(wwin, ButtonRelease, s.button);
    LoopEvents events(s.root, s.button);
    for (;;) {
        XEvent ev;
        events.next(eventMaskFor(false), &ev);
        switch (ev.type) {
        case MotionNotify:
            resizeOnMotion(s, &ev);
            break;
        case KeyPress:
            resizeOnKey(s, &ev);
            break;
        case ButtonPress:
        case ButtonRelease:
            if (ev.xbutton.button == s.button) {
                resizeFinish(s);
                return;
            }
            break;
        default:
            resizeOnOtherEvent(s, &ev);
            break;
        }
    }
}

/* ---- moving and resizing by the keyboard ---- */

void wKeyboardMoveResizeWindow(ClientWindow *wwin, bool move)
{
    if (!wwin || !hasFrame(wwin) || !wwin->screen || (wwin->flags & WFLAG_SHADED))
        return;
    if (!move && WATTR(wwin, WATTR_NO_RESIZABLE))
        return;
    ManagedScreen *scr = wwin->screen;
    Window root = scr->root_win;
    if (XGrabKeyboard(dpy, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) != GrabSuccess)
        return;
    bool pointer =
        XGrabPointer(dpy, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None,
                     wCursor[move ? WCUR_MOVE : WCUR_RESIZE], CurrentTime) == GrabSuccess;
    const int x0 = wwin->frame_x, y0 = wwin->frame_y;
    const int w0 = wwin->client.width, h0 = wwin->client.height;
    int x = x0, y = y0, width = w0, height = h0;
    int wstep = 10, hstep = 10;
    if (!move) {
        /* A window that grows by increments grows by one at a time. */
        if (wwin->normal_hints->width_inc > 1)
            wstep = wwin->normal_hints->width_inc;
        if (wwin->normal_hints->height_inc > 1)
            hstep = wwin->normal_hints->height_inc;
    }
    bool done = false, cancelled = false;
    CancelWatch cancel(wwin, ButtonPress, Button1);
    while (!done) {
        XEvent ev;
        KVMaskEvent(dpy, KeyPressMask | ButtonPressMask | ExposureMask, &ev);
        if (ev.type == ButtonPress) {
            done = true;
            continue;
        }
        if (ev.type != KeyPress) {
            KVHandleEvent(&ev);
            continue;
        }
        KeySym sym = XLookupKeysym(&ev.xkey, 0);
        int factor = (ev.xkey.state & ShiftMask) ? 1 : 10;
        int dx = 0, dy = 0;
        switch (sym) {
        case XK_Left:
        case XK_KP_Left:
            dx = -1;
            break;
        case XK_Right:
        case XK_KP_Right:
            dx = 1;
            break;
        case XK_Up:
        case XK_KP_Up:
            dy = -1;
            break;
        case XK_Down:
        case XK_KP_Down:
            dy = 1;
            break;
        case XK_Return:
        case XK_KP_Enter:
            done = true;
            continue;
        case XK_Escape:
            done = cancelled = true;
            continue;
        default:
            continue;
        }
        if (move) {
            x += dx * factor;
            y += dy * factor;
            wWindowMove(wwin, x, y);
        } else {
            int nw = width + dx * (factor == 1 ? 1 : wstep);
            int nh = height + dy * (factor == 1 ? 1 : hstep);
            wWindowConstrainSize(wwin, &nw, &nh);
            width = nw, height = nh;
            wSyncConfigure(wwin, x, y, width, height);
        }
        XFlush(dpy);
    }
    if (cancelled) {
        if (move)
            wWindowMove(wwin, x0, y0);
        else
            wWindowConfigure(wwin, x0, y0, w0, h0);
    }
    wClientSendConfigureNotify(wwin);
    if (pointer)
        XUngrabPointer(dpy, CurrentTime);
    XUngrabKeyboard(dpy, CurrentTime);
    XFlush(dpy);
}

/* ---- interactive placement ---- */

void wInteractivePlacement(ClientWindow *wwin, int *x, int *y)
{
    *x = 0;
    *y = 0;
    if (!wwin || !wwin->screen)
        return;
    ManagedScreen *scr = wwin->screen;
    Window root = scr->root_win;
    if (XGrabPointer(dpy, root, True, ButtonPressMask | PointerMotionMask, GrabModeAsync,
                     GrabModeAsync, None, wCursor[WCUR_NORMAL], CurrentTime) != GrabSuccess)
        return;
    int title =
        WATTR(wwin, WATTR_NO_TITLEBAR) ? 0 : (scr->title_font ? scr->title_font->height : 0) + 8;
    bool resizebar = !WATTR(wwin, WATTR_NO_RESIZEBAR);
    int width = wwin->client.width;
    int height = wwin->client.height + title + (resizebar ? 8 : 0);
    XGrabKeyboard(dpy, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    const KeyCode shift_l = XKeysymToKeycode(dpy, XK_Shift_L);
    const KeyCode shift_r = XKeysymToKeycode(dpy, XK_Shift_R);

    Window r, c;
    int px = 0, py = 0, wx, wy;
    unsigned mask;
    XQueryPointer(dpy, root, &r, &c, &px, &py, &wx, &wy, &mask);
    int ox = px - width / 2, oy = py - title / 2;
    auto draw = [&] { drawOutline(scr, ox, oy, width, height, title, resizebar); };
    auto display = [&] {
        showDisplay(scr, wPreferences.move_display, ox, oy, width, height);
        showMovePosition(scr, ox, oy);
    };
    draw();
    display();
    for (;;) {
        XEvent ev;
        KVMaskEvent(dpy, ButtonPressMask | PointerMotionMask | KeyPressMask | ExposureMask, &ev);
        if (ev.type == MotionNotify) {
            compressMotion(&ev);
            draw();
            ox = ev.xmotion.x_root - width / 2;
            oy = ev.xmotion.y_root - title / 2;
            draw();
            if (wPreferences.move_display == WDIS_FLOATING)
                placeDisplay(scr, WDIS_FLOATING, ox, oy, width, height);
            showMovePosition(scr, ox, oy);
        } else if (ev.type == KeyPress) {
            if (isShiftKey(&ev, shift_l, shift_r)) {
                draw();
                wPreferences.move_display = (uint8_t)((wPreferences.move_display + 1) % 4);
                display();
                draw();
            }
        } else if (ev.type == ButtonPress) {
            draw();
            *x = ox;
            *y = oy;
            hideDisplay(scr);
            /* The release of the click belongs to the placement too: let
             * through to the window below, it would be half a click. */
            XChangeActivePointerGrab(dpy, ButtonPressMask | ButtonReleaseMask, wCursor[WCUR_NORMAL],
                                     CurrentTime);
            LoopEvents events(root, ev.xbutton.button);
            for (;;) {
                XEvent up;
                events.next(ButtonReleaseMask | ExposureMask, &up);
                if (up.type == ButtonRelease) {
                    if (up.xbutton.button == ev.xbutton.button)
                        break;
                    continue;
                }
                KVHandleEvent(&up);
            }
            XUngrabPointer(dpy, CurrentTime);
            XUngrabKeyboard(dpy, CurrentTime);
            XFlush(dpy);
            return;
        } else {
            draw();
            KVHandleEvent(&ev);
            draw();
        }
    }
}
