/* The monitors of the managed screen: reading them from RandR, Xinerama or
 * the screen size, finding the monitor of a point, a window or the pointer,
 * and reading them again when the server says they changed. */
#include "core/monitors.h"

#include <string.h>

#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include "client/actions.h"
#include "client/framewin.h"
#include "client/netwm.h"
#include "client/window.h"
#include "core/corewin.h"
#include "core/globals.h"
#include "core/screen.h"
#include "toolkit/util/wutil.h"

namespace {

// Written once by wMonitorsInit and read on each later update and event. While randrPresent is
// false, the other three RandR values mean nothing and the code below tests it before it uses
// them.
bool randrPresent = false;
int randrEventBase = 0;
int randrMajor = 0, randrMinor = 0;
// Set again on each wMonitorsUpdate, even one that finds the list unchanged, so it tells of the
// last reading and not of the last change.
int listSource = WMON_SOURCE_SCREEN;

// Area in pixels shared by m and the rectangle, 0 when they merely touch. The edges are summed in
// long long because x + width can pass an int. Example: {0, 0, 800, 600} and 300x100 at (700, 100)
// share columns 700 to 800 and rows 100 to 200, so 10000.
long long overlap(const MonitorRect &m, int x, int y, int width, int height)
{
    long long left = m.x > x ? m.x : x;
    long long top = m.y > y ? m.y : y;
    long long right = (long long)m.x + m.width;
    long long bottom = (long long)m.y + m.height;
    if ((long long)x + width < right)
        right = (long long)x + width;
    if ((long long)y + height < bottom)
        bottom = (long long)y + height;
    if (right <= left || bottom <= top)
        return 0;
    return (right - left) * (bottom - top);
}

/* Squared distance from a point to a rectangle (0 inside), in a double:
 * the squares of two 32-bit distances pass any integer type. */
double distance2(const MonitorRect &m, int x, int y)
{
    long long dx = 0, dy = 0;
    // The right and bottom edges are exclusive, so the distance counts to the last pixel inside: x
    // = 800 is 1 away from {0, 0, 800, 600}, and 0 is left for points that are really inside.
    if (x < m.x)
        dx = (long long)m.x - x;
    else if (x >= (long long)m.x + m.width)
        dx = (long long)x - ((long long)m.x + m.width - 1);
    if (y < m.y)
        dy = (long long)m.y - y;
    else if (y >= (long long)m.y + m.height)
        dy = (long long)y - ((long long)m.y + m.height - 1);
    return (double)dx * (double)dx + (double)dy * (double)dy;
}

/* ---- sources, best first; each fills list and returns the raw count ---- */

int readRandrMonitors(Window root, MonitorRect *list, int *primary)
{
    int count = 0;
    // True asks for active monitors only.
    XRRMonitorInfo *info = XRRGetMonitors(dpy, root, True, &count);
    if (!info)
        return 0;
    int kept = 0;
    for (int i = 0; i < count && kept < WMON_MAX; i++) {
        // The caller passes *primary as -1; the first monitor marked primary sets it, and later
        // ones leave it alone. The value is an index into list, as wMonitorsNormalize expects.
        if (info[i].primary && *primary < 0)
            *primary = kept;
        list[kept++] = {info[i].x, info[i].y, info[i].width, info[i].height};
    }
    XRRFreeMonitors(info);
    return kept;
}

// Fallback for servers without monitor lists. The "Current" request takes the configuration the
// server already knows, without making it probe the outputs again, which can be slow.
int readRandrCrtcs(Window root, MonitorRect *list, int *primary)
{
    XRRScreenResources *res = XRRGetScreenResourcesCurrent(dpy, root);
    if (!res)
        return 0;
    RROutput primaryOutput = XRRGetOutputPrimary(dpy, root);
    int kept = 0;
    for (int i = 0; i < res->ncrtc && kept < WMON_MAX; i++) {
        XRRCrtcInfo *crtc = XRRGetCrtcInfo(dpy, res, res->crtcs[i]);
        if (!crtc)
            continue;
        // A CRTC without a mode or without outputs shows nothing, so it gives no rectangle.
        if (crtc->mode != None && crtc->noutput > 0) {
            // One CRTC can feed several outputs with the same picture. They make one rectangle,
            // which is primary when any of them is the primary output.
            for (int o = 0; o < crtc->noutput; o++)
                if (crtc->outputs[o] == primaryOutput && *primary < 0)
                    *primary = kept;
            list[kept++] = {crtc->x, crtc->y, (int)crtc->width, (int)crtc->height};
        }
        XRRFreeCrtcInfo(crtc);
    }
    XRRFreeScreenResources(res);
    return kept;
}

// Xinerama's answer names no primary monitor, so the caller's -1 stands.
int readXinerama(MonitorRect *list)
{
    /* Asked by name first: nothing of the extension's library runs on a
     * server without it (some of its calls print a line there). */
    int opcode, event, error;
    if (!XQueryExtension(dpy, "XINERAMA", &opcode, &event, &error) ||
        !XineramaQueryExtension(dpy, &event, &error) || !XineramaIsActive(dpy))
        return 0;
    int count = 0;
    XineramaScreenInfo *info = XineramaQueryScreens(dpy, &count);
    if (!info)
        return 0;
    int kept = 0;
    for (int i = 0; i < count && kept < WMON_MAX; i++)
        list[kept++] = {info[i].x_org, info[i].y_org, info[i].width, info[i].height};
    XFree(info);
    return kept;
}

// Compares order as well as content, so a new primary alone counts as a change. memcmp is enough
// because MonitorRect is four ints without padding; the na == 0 test keeps it away from a list
// that may still be null.
bool sameList(const MonitorRect *a, int na, const MonitorRect *b, int nb)
{
    return na == nb && (na == 0 || memcmp(a, b, sizeof(MonitorRect) * (size_t)na) == 0);
}

} // namespace

// The strict comparison keeps the first monitor on ties. Example: with {0, 0, 800, 600} and {800,
// 100, 1024, 768}, the point (790, 860) is 261 rows below the first (68121 squared) and 10 columns
// left of the second (100), so the answer is 1.
int wMonitorIndexAt(const MonitorRect *monitors, int count, int x, int y)
{
    int best = -1;
    double bestDistance = 0;
    for (int i = 0; i < count; i++) {
        double d = distance2(monitors[i], x, y);
        if (best < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// bestArea starts at 0 and must be exceeded, so a monitor that shares nothing is not chosen here
// and equal shares go to the earlier one.
int wMonitorIndexForRect(const MonitorRect *monitors, int count, int x, int y, int width,
                         int height)
{
    int best = -1;
    long long bestArea = 0;
    for (int i = 0; i < count; i++) {
        long long area = overlap(monitors[i], x, y, width, height);
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    if (best >= 0)
        return best;
    // Nothing is shared: the centre decides. A 100x100 window at (2000, 100) has its centre at
    // (2050, 150), nearest to the rightmost monitor of a row.
    return wMonitorIndexAt(monitors, count, (int)(x + (long long)width / 2),
                           (int)(y + (long long)height / 2));
}

// Kept entries are written over the front of the same array; kept can't pass i, so no unread entry
// is lost. primary may be null; otherwise it comes in as an index of the raw list and leaves as 0
// or -1.
int wMonitorsNormalize(MonitorRect *monitors, int count, int *primary, int scr_width,
                       int scr_height)
{
    int kept = 0;
    int newPrimary = -1;
    for (int i = 0; i < count; i++) {
        MonitorRect m = monitors[i];
        // Taken before x and y are clipped, or a clipped rectangle would keep its full size.
        // {-100, -50, 400, 300} ends at 300 and 250, so it becomes {0, 0, 300, 250}.
        long long right = (long long)m.x + m.width, bottom = (long long)m.y + m.height;
        if (m.width <= 0 || m.height <= 0)
            continue;
        if (m.x < 0)
            m.x = 0;
        if (m.y < 0)
            m.y = 0;
        if (right > scr_width)
            right = scr_width;
        if (bottom > scr_height)
            bottom = scr_height;
        // Clipping left nothing: {5000, 0, 100, 100} on a screen 1600 wide has right = 1600, left
        // of its own x.
        if (right <= m.x || bottom <= m.y)
            continue;
        m.width = (int)(right - m.x);
        m.height = (int)(bottom - m.y);
        // Compared after clipping, so two rectangles that differ only outside the screen count as
        // clones too.
        bool duplicate = false;
        for (int j = 0; j < kept; j++)
            if (memcmp(&monitors[j], &m, sizeof m) == 0) {
                duplicate = true;
                // The dropped clone was the primary one, so its twin takes over the role.
                if (primary && i == *primary)
                    newPrimary = j;
            }
        if (duplicate)
            continue;
        if (primary && i == *primary)
            newPrimary = kept;
        monitors[kept++] = m;
    }
    // The monitors ahead of the primary one move down one place and keep their order; memmove is
    // needed because the two ranges overlap. At 0 or -1 there is nothing to move.
    if (newPrimary > 0) {
        MonitorRect first = monitors[newPrimary];
        memmove(&monitors[1], &monitors[0], sizeof(MonitorRect) * (size_t)newPrimary);
        monitors[0] = first;
        newPrimary = 0;
    }
    if (primary)
        *primary = newPrimary;
    return kept;
}

void wMonitorsInit(ManagedScreen *scr)
{
    int opcode, error;
    randrPresent = XQueryExtension(dpy, RANDR_NAME, &opcode, &randrEventBase, &error) &&
                   XRRQueryExtension(dpy, &randrEventBase, &error) &&
                   XRRQueryVersion(dpy, &randrMajor, &randrMinor);
    if (randrPresent) {
        int mask = RRScreenChangeNotifyMask;
        // CRTC and output events exist from RandR 1.2 on, so an older server is asked for screen
        // changes alone.
        if (randrMajor > 1 || randrMinor >= 2)
            mask |= RRCrtcChangeNotifyMask | RROutputChangeNotifyMask;
        XRRSelectInput(dpy, scr->root_win, mask);
    }
    // Read after the events are selected, so a change that comes in between still arrives as an
    // event.
    wMonitorsUpdate(scr);
}

bool wMonitorsUpdate(ManagedScreen *scr)
{
    // These sizes come from Xlib's own copy of the screen, not from a request. After a resize,
    // XRRUpdateConfiguration must have refreshed that copy first.
    Screen *screen = ScreenOfDisplay(dpy, scr->screen_number);
    scr->scr_width = WidthOfScreen(screen);
    scr->scr_height = HeightOfScreen(screen);

    MonitorRect list[WMON_MAX];
    int primary = -1;
    int count = 0;
    listSource = WMON_SOURCE_SCREEN;
    if (randrPresent && (randrMajor > 1 || randrMinor >= 5)) {
        count = readRandrMonitors(scr->root_win, list, &primary);
        count = wMonitorsNormalize(list, count, &primary, scr->scr_width, scr->scr_height);
        if (count > 0)
            listSource = WMON_SOURCE_RANDR;
    }
    // The count is the one after normalizing, so a source whose rectangles all fell away is passed
    // over like one that gave none.
    if (count == 0 && randrPresent && (randrMajor > 1 || randrMinor >= 2)) {
        // The readers set the index only while it is negative, so each source starts from -1.
        primary = -1;
        count = readRandrCrtcs(scr->root_win, list, &primary);
        count = wMonitorsNormalize(list, count, &primary, scr->scr_width, scr->scr_height);
        if (count > 0)
            listSource = WMON_SOURCE_CRTCS;
    }
    if (count == 0) {
        primary = -1;
        count = readXinerama(list);
        count = wMonitorsNormalize(list, count, &primary, scr->scr_width, scr->scr_height);
        if (count > 0)
            listSource = WMON_SOURCE_XINERAMA;
    }
    // Ensures at least one entry, so after the first update the screen's list is not empty.
    if (count == 0) {
        list[0] = {0, 0, scr->scr_width, scr->scr_height};
        count = 1;
    }

    // The screen size above has been stored even when this returns false.
    if (sameList(scr->monitors, scr->monitor_count, list, count))
        return false;
    size_t bytes = sizeof(MonitorRect) * (size_t)count;
    // scr->monitors must be null or heap memory here, and the old pointer is dead afterwards.
    // Callers that need the old list copy it first.
    scr->monitors = static_cast<MonitorRect *>(wrealloc(scr->monitors, bytes));
    memcpy(scr->monitors, list, bytes);
    scr->monitor_count = count;
    return true;
}

bool wMonitorsHandleEvent(ManagedScreen *scr, XEvent *event)
{
    bool rootConfigure =
        event->type == ConfigureNotify && event->xconfigure.window == scr->root_win;
    bool screenChange = randrPresent && event->type == randrEventBase + RRScreenChangeNotify;
    // RRNotify is the one event type that carries both the CRTC and the output changes.
    bool randrNotify = randrPresent && event->type == randrEventBase + RRNotify;
    if (!rootConfigure && !screenChange && !randrNotify)
        return false;
    // Brings Xlib's screen size up to date for the WidthOfScreen and HeightOfScreen calls in
    // wMonitorsUpdate, so it has to come first.
    if (randrPresent && (rootConfigure || screenChange))
        XRRUpdateConfiguration(event);

    // The update may move or overwrite the list, while the windows are placed by comparing old
    // monitors with new ones. WMON_MAX entries are enough, as wMonitorsUpdate stores no more.
    int oldCount = scr->monitor_count;
    MonitorRect old[WMON_MAX];
    memcpy(old, scr->monitors, sizeof(MonitorRect) * (size_t)oldCount);
    // One change can bring several events; those that find the same list again leave the windows
    // alone.
    if (wMonitorsUpdate(scr)) {
        wWindowsFollowMonitors(scr, old, oldCount);
        wNetUpdateWorkarea(scr);
    }
    // True means that the event was of this kind, not that the list changed.
    return true;
}

// Returns a copy, which stays valid when a later update reallocates the list.
MonitorRect wScreenMonitorRect(ManagedScreen *scr, int x, int y)
{
    int i = wMonitorIndexAt(scr->monitors, scr->monitor_count, x, y);
    if (i < 0)
        return {0, 0, scr->scr_width, scr->scr_height};
    return scr->monitors[i];
}

MonitorRect wWindowMonitorRect(ClientWindow *wwin)
{
    ManagedScreen *scr = wwin->screen;
    int width = wwin->client.width, height = wwin->client.height;
    // The frame's size counts when there is one, since title bar and borders are part of what the
    // user sees; a window without a frame is measured by its client size.
    if (wwin->frame) {
        width = wwin->frame->core->width;
        height = wwin->frame->core->height;
    }
    int i = wMonitorIndexForRect(scr->monitors, scr->monitor_count, wwin->frame_x, wwin->frame_y,
                                 width, height);
    if (i < 0)
        return {0, 0, scr->scr_width, scr->scr_height};
    return scr->monitors[i];
}

MonitorRect wPointerMonitorRect(ManagedScreen *scr)
{
    Window rootReturn, child;
    int x = 0, y = 0, wx, wy;
    unsigned mask;
    // False means that the pointer is on another screen of the display, where x and y say nothing
    // about this root.
    if (!XQueryPointer(dpy, scr->root_win, &rootReturn, &child, &x, &y, &wx, &wy, &mask))
        return scr->monitor_count > 0 ? scr->monitors[0]
                                      : MonitorRect{0, 0, scr->scr_width, scr->scr_height};
    return wScreenMonitorRect(scr, x, y);
}

int wMonitorsSource(void)
{
    return listSource;
}
