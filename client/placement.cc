/* Placement of new windows: cascade steps, the smart search for the first
 * free spot on the grid, random positions, the dock adjustments and the
 * final clamp, and wPlaceWindow, which gathers the screen's windows and
 * options for them. */
#include "client/placement.h"

#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "client/framewin.h"
#include "client/moveres.h"
#include "client/netwm.h"
#include "client/window.h"
#include "config/font.h"
#include "config/preferences.h"
#include "core/monitors.h"
#include "core/screen.h"
#include "icons/icons.h"

namespace {

void clampToScreen(const PlaceArea *area, int width, int height, int *x, int *y)
{
    if (*x > area->scr_width - width)
        *x = area->scr_width - width;
    if (*x < 0)
        *x = 0;
    if (*y > area->scr_height - height)
        *y = area->scr_height - height;
    if (*y < 0)
        *y = 0;
}

/* With the dock on the right a window must end before the dock column. */
void dockRightAdjust(const PlaceArea *area, int width, int *x)
{
    int limit = area->scr_width - area->icon_size - 2;
    if (area->dock == WPLACE_DOCK_RIGHT && *x + width > limit)
        *x = limit - width;
}

} // namespace

void wPlaceCascade(const PlaceArea *area, int16_t *index, int width, int decoration, int height,
                   int *x, int *y)
{
    long long step = area->cascade_step;
    long long cx = area->origin_x + (long long)*index * step;
    long long cy = area->origin_y + (long long)*index * step;
    if (cx + width > area->scr_width || cy + decoration + height > area->scr_height) {
        *index = 0;
        cx = area->origin_x;
        cy = area->origin_y;
    }
    *x = (int)cx;
    *y = (int)cy;
}

namespace {

/* Floor and ceiling of a / 8 for any a (the shift of a signed number
 * rounds down). */
static_assert(WPLACE_GRID == 8, "the grid divisions are shifts");
long long floorDiv(long long a, long long)
{
    return a >> 3;
}
long long ceilDiv(long long a, long long)
{
    return -((-a) >> 3);
}

/* How many windows cover each grid column of the current row, kept as the
 * differences between neighbouring columns: a window entering or leaving
 * the row's band changes two numbers, and a row is read in one pass over
 * its columns. So the cost is the windows plus the rows asked times the
 * columns, which the screen bounds, not the windows times anything. */
class ColumnCover {
  public:
    explicit ColumnCover(int columns) : diff_((size_t)columns + 1, 0) {}
    void add(int from, int to, int delta)
    {
        diff_[(size_t)from] += delta;
        diff_[(size_t)to + 1] -= delta;
    }
    int firstFree() const
    {
        int32_t covered = 0;
        size_t n = diff_.size() - 1;
        for (size_t k = 0; k < n; k++) {
            covered += diff_[k];
            if (covered == 0)
                return (int)k;
        }
        return -1;
    }

  private:
    std::vector<int32_t> diff_;
};

} // namespace

/* The same answer as the plain scan of every grid cell against every
 * window, rows first: the rows are swept from the top while each window
 * enters the band of rows it blocks and leaves it again, and the counts of
 * the grid columns answer for each row which column is the first that no
 * window covers. A row can only become free where some window leaves, so
 * only those rows are asked. */
bool wPlaceSmart(const PlaceArea *area, const PlaceRect *others, int count, int width,
                 int decoration, int height, int *x, int *y)
{
    long long left = area->origin_x;
    long long right = area->scr_width;
    if (area->dock == WPLACE_DOCK_LEFT && left < area->icon_size + 2)
        left = area->icon_size + 2;
    if (area->dock == WPLACE_DOCK_RIGHT)
        right -= area->icon_size + 2;
    long long tall = (long long)decoration + height;
    long long top = area->origin_y;
    if (top + tall >= area->scr_height || left + width >= right)
        return false;

    /* Grid spots: x = left + 8k for k <= kmax (x + width < right), y = top +
     * 8j for j <= jmax (y + tall < screen height). */
    const long long kmax = floorDiv(right - width - 1 - left, WPLACE_GRID);
    const long long jmax = floorDiv(area->scr_height - tall - 1 - top, WPLACE_GRID);
    if (kmax < 0 || jmax < 0)
        return false;
    /* The options keep the origin on the screen; an area of more than
     * 2^16 grid lines each way is no screen (X screens end at 32767). */
    if (kmax >= (1 << 16) || jmax >= (1 << 16))
        return false;
    const int columns = (int)kmax + 1;
    const int rows = (int)jmax + 1;

    /* A window [ox, ox + ow) x [oy, oy + oh) blocks the spots with
     * ox - width < x < ox + ow and oy - tall < y < oy + oh. */
    struct Span {
        int k0, k1;
    };
    std::vector<Span> spans;
    std::vector<int> enter_count((size_t)rows + 1, 0), leave_count((size_t)rows + 1, 0);
    std::vector<std::pair<int, int>> rowsOf; /* (first row, last row) per span */
    spans.reserve(count > 0 ? (size_t)count : 0);
    rowsOf.reserve(spans.capacity());
    for (int i = 0; i < count; i++) {
        const PlaceRect &r = others[i];
        if (r.width <= 0 || r.height <= 0)
            continue;
        long long xlo = (long long)r.x - width, xhi = (long long)r.x + r.width;
        long long ylo = (long long)r.y - tall, yhi = (long long)r.y + r.height;
        long long k0 = floorDiv(xlo - left, WPLACE_GRID) + 1;
        long long k1 = ceilDiv(xhi - left, WPLACE_GRID) - 1;
        long long j0 = floorDiv(ylo - top, WPLACE_GRID) + 1;
        long long j1 = ceilDiv(yhi - top, WPLACE_GRID) - 1;
        k0 = std::max(k0, 0LL);
        k1 = std::min(k1, kmax);
        j0 = std::max(j0, 0LL);
        j1 = std::min(j1, jmax);
        if (k0 > k1 || j0 > j1)
            continue;
        spans.push_back({(int)k0, (int)k1});
        rowsOf.push_back({(int)j0, (int)j1});
        enter_count[(size_t)j0]++;
        leave_count[(size_t)j1 + 1]++;
    }

    /* The spans by the row they enter and by the row after their last. */
    std::vector<int> enter_at((size_t)rows + 2, 0), leave_at((size_t)rows + 2, 0);
    for (int j = 0; j <= rows; j++) {
        enter_at[(size_t)j + 1] = enter_at[(size_t)j] + enter_count[(size_t)j];
        leave_at[(size_t)j + 1] = leave_at[(size_t)j] + leave_count[(size_t)j];
    }
    std::vector<int> entering(spans.size()), leaving(spans.size());
    {
        std::vector<int> e(enter_at.begin(), enter_at.end() - 1),
            l(leave_at.begin(), leave_at.end() - 1);
        for (size_t i = 0; i < spans.size(); i++) {
            entering[(size_t)e[(size_t)rowsOf[i].first]++] = (int)i;
            leaving[(size_t)l[(size_t)rowsOf[i].second + 1]++] = (int)i;
        }
    }

    ColumnCover cover(columns);
    for (int j = 0; j < rows; j++) {
        bool freed = j == 0;
        for (int p = leave_at[(size_t)j]; p < leave_at[(size_t)j + 1]; p++) {
            const Span &sp = spans[(size_t)leaving[(size_t)p]];
            cover.add(sp.k0, sp.k1, -1);
            freed = true;
        }
        for (int p = enter_at[(size_t)j]; p < enter_at[(size_t)j + 1]; p++) {
            const Span &sp = spans[(size_t)entering[(size_t)p]];
            cover.add(sp.k0, sp.k1, 1);
        }
        if (!freed)
            continue;
        int k = cover.firstFree();
        if (k >= 0) {
            *x = (int)(left + (long long)k * WPLACE_GRID);
            *y = (int)(top + (long long)j * WPLACE_GRID);
            return true;
        }
    }
    return false;
}

void wPlaceRandom(const PlaceArea *area, long rx, long ry, int width, int height, int *x, int *y)
{
    long wrange = (long)area->scr_width - width;
    long hrange = (long)area->scr_height - height;
    if (wrange < 1)
        wrange = 1;
    if (hrange < 1)
        hrange = 1;
    /* The random source is never negative; a negative number from a caller
     * still lands inside the range. */
    long px = rx % wrange;
    long py = ry % hrange;
    if (px < 0)
        px += wrange;
    if (py < 0)
        py += hrange;
    *x = (int)px;
    *y = (int)py;
}

void wPlaceCompute(const PlaceArea *area, int mode, int16_t *cascade_index, const PlaceRect *others,
                   int count, int width, int decoration, int height, long rx, long ry, int *x,
                   int *y)
{
    int px = 0, py = 0;
    bool cascaded = false;
    switch (mode) {
    case WPM_SMART:
        if (wPlaceSmart(area, others, count, width, decoration, height, &px, &py))
            break;
        (*cascade_index)++;
        wPlaceCascade(area, cascade_index, width, decoration, height, &px, &py);
        cascaded = true;
        break;
    case WPM_RANDOM:
        wPlaceRandom(area, rx, ry, width, height, &px, &py);
        dockRightAdjust(area, width, &px);
        if (area->dock == WPLACE_DOCK_LEFT && px < area->icon_size)
            px = area->icon_size + 2;
        break;
    case WPM_CASCADE:
    default:
        wPlaceCascade(area, cascade_index, width, decoration, height, &px, &py);
        (*cascade_index)++;
        cascaded = true;
        break;
    }
    if (cascaded) {
        dockRightAdjust(area, width, &px);
        if (area->dock == WPLACE_DOCK_LEFT && area->origin_x < area->icon_size + 2)
            px += area->icon_size + 2 - area->origin_x;
    }
    clampToScreen(area, width, height, &px, &py);
    *x = px;
    *y = py;
}

int wPlacementDockSide(ManagedScreen *scr)
{
    /* Without a dock record there is no column to avoid. */
    if (!scr || !scr->dock || !wPreferences.no_window_under_dock)
        return WPLACE_DOCK_NONE;
    return wDockColumnSide(scr->dock);
}

namespace {

/* A window that smart placement must not cover: shown on this workspace,
 * or shaded there. Windows of other workspaces are not on the screen and
 * take no room. */
bool takesRoom(ClientWindow *wwin, ClientWindow *placed)
{
    if (wwin == placed || !wwin->frame || !wwin->frame->core)
        return false;
    /* A window managed a moment ago has its frame mapped and its state
     * Normal, but its mapped flag waits for the client's MapNotify, which
     * comes behind every map request already queued: when many windows
     * come at once, they must still see each other. */
    bool away = wwin->flags & (WFLAG_MINIATURIZED | WFLAG_HIDDEN);
    bool shown = (wwin->flags & WFLAG_MAPPED) || (!away && wwin->state == NormalState) ||
                 ((wwin->flags & WFLAG_SHADED) && !away);
    if (!shown)
        return false;
    ManagedScreen *scr = wwin->screen;
    return WATTR(wwin, WATTR_OMNIPRESENT) || !scr ||
           wwin->frame->workspace == scr->current_workspace;
}

void gatherRects(ManagedScreen *scr, ClientWindow *placed, int decoration,
                 std::vector<PlaceRect> &out)
{
    auto add = [&](ClientWindow *wwin) {
        if (!takesRoom(wwin, placed))
            return;
        PlaceRect r;
        r.x = wwin->frame_x;
        r.y = wwin->frame_y;
        r.width = wwin->client.width;
        r.height = (wwin->flags & WFLAG_SHADED) ? wwin->frame->top_width
                                                : wwin->client.height + decoration;
        out.push_back(r);
    };
    out.reserve(64);
    /* The window list runs both ways from its head. */
    for (ClientWindow *wwin = scr->focused_window; wwin; wwin = wwin->next)
        add(wwin);
    for (ClientWindow *wwin = scr->focused_window ? scr->focused_window->prev : nullptr; wwin;
         wwin = wwin->prev)
        add(wwin);
}

} // namespace

void wPlaceWindow(ClientWindow *wwin, int *x, int *y)
{
    *x = 0;
    *y = 0;
    if (!wwin || !wwin->screen)
        return;
    ManagedScreen *scr = wwin->screen;
    int width = wwin->client.width;
    int height = wwin->client.height;
    int decoration = WPLACE_DEFAULT_DECORATION;
    if (wwin->frame)
        decoration = wwin->frame->top_width + wwin->frame->bottom_width;

    /* The strips that panels reserve are left out: the arithmetic works in
     * the rest, moved to start at (0, 0). */
    int ax = 0, ay = 0, aw = scr->scr_width, ah = scr->scr_height;
    wNetStrutArea(scr, &ax, &ay, &aw, &ah);
    PlaceArea area;
    area.scr_width = aw;
    area.scr_height = ah;
    area.origin_x = std::max(0, wPreferences.window_place_origin.x - ax);
    area.origin_y = std::max(0, wPreferences.window_place_origin.y - ay);
    area.icon_size = wPreferences.icon_size;
    area.dock = wPlacementDockSide(scr);
    area.cascade_step = (scr->title_font ? scr->title_font->height : 0) + 8;

    if (wPreferences.window_placement == WPM_MANUAL) {
        wInteractivePlacement(wwin, x, y);
        int px = *x - ax, py = *y - ay;
        clampToScreen(&area, width, height, &px, &py);
        *x = px + ax;
        *y = py + ay;
        return;
    }

    /* The automatic modes work on the monitor the user looks at, the one
     * under the pointer, less the strips that panels reserve there, in its
     * own coordinates; the dock keeps its screen edge, so it counts only on
     * a monitor that reaches it. */
    MonitorRect m = wPointerMonitorRect(scr);
    ax = m.x, ay = m.y, aw = m.width, ah = m.height;
    wNetStrutArea(scr, &ax, &ay, &aw, &ah);
    area.scr_width = aw;
    area.scr_height = ah;
    area.origin_x = std::max(0, m.x + wPreferences.window_place_origin.x - ax);
    area.origin_y = std::max(0, m.y + wPreferences.window_place_origin.y - ay);
    if ((area.dock == WPLACE_DOCK_LEFT && m.x > 0) ||
        (area.dock == WPLACE_DOCK_RIGHT && m.x + m.width < scr->scr_width))
        area.dock = WPLACE_DOCK_NONE;

    std::vector<PlaceRect> rects;
    if (wPreferences.window_placement == WPM_SMART)
        gatherRects(scr, wwin, decoration, rects);
    for (PlaceRect &r : rects)
        r.x -= ax, r.y -= ay;
    int16_t index = scr->cascade_index;
    long rx = 0, ry = 0;
    if (wPreferences.window_placement == WPM_RANDOM) {
        rx = random();
        ry = random();
    }
    wPlaceCompute(&area, wPreferences.window_placement, &index, rects.data(), (int)rects.size(),
                  width, decoration, height, rx, ry, x, y);
    *x += ax;
    *y += ay;
    scr->cascade_index = index;
}
