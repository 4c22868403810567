/* Placement of new windows: cascade steps, the smart search for the first
 * free spot on the grid, random positions, the dock adjustments and the
 * final clamp, and wPlaceWindow, which gathers the screen's windows and
 * options for them. */
#include "placement.h"

#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "font.h"
#include "framewin.h"
#include "moveres.h"
#include "preferences.h"
#include "screen.h"
#include "window.h"

namespace {

/* The smallest grid point from base that is at least v. */
int gridCeil(int base, int v)
{
    if (v <= base)
        return base;
    long long d = (long long)v - base;
    long long steps = (d + WPLACE_GRID - 1) / WPLACE_GRID;
    long long r = base + steps * WPLACE_GRID;
    return r > 0x7fffffff ? 0x7fffffff : (int)r;
}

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

/* The search runs row by row like the plain grid scan, but a row is
 * answered by one sweep over the windows sorted by their left edge, and
 * only the rows where a window stops covering the band can differ from
 * the row before: a row that is blocked stays blocked until then, since
 * windows entering the band only block more. So the cost is the rows that
 * matter times the windows, never the grid cells times the windows. */
bool wPlaceSmart(const PlaceArea *area, const PlaceRect *others, int count, int width,
                 int decoration, int height, int *x, int *y)
{
    int left = area->origin_x;
    int right = area->scr_width;
    if (area->dock == WPLACE_DOCK_LEFT && left < area->icon_size + 2)
        left = area->icon_size + 2;
    if (area->dock == WPLACE_DOCK_RIGHT)
        right -= area->icon_size + 2;
    long long tall = (long long)decoration + height;
    int top = area->origin_y;
    if (top + tall >= area->scr_height)
        return false;
    if ((long long)left + width >= right)
        return false;

    /* Blockers as open intervals of the spot's x: a spot at x overlaps a
     * window [ox, ox + ow) when ox - width < x < ox + ow, and likewise in y. */
    struct Blocker {
        long long xlo, xhi; /* x blocked when xlo < x < xhi */
        long long ylo, yhi; /* y blocked when ylo < y < yhi */
    };
    std::vector<Blocker> blockers;
    blockers.reserve(count > 0 ? (size_t)count : 0);
    for (int i = 0; i < count; i++) {
        const PlaceRect &r = others[i];
        if (r.width <= 0 || r.height <= 0)
            continue;
        Blocker b;
        b.xlo = (long long)r.x - width;
        b.xhi = (long long)r.x + r.width;
        b.ylo = (long long)r.y - tall;
        b.yhi = (long long)r.y + r.height;
        /* Windows that cannot touch any spot of the area do not matter. */
        if (b.xhi <= left || b.xlo >= right - width || b.yhi <= top ||
            b.ylo >= area->scr_height - tall)
            continue;
        blockers.push_back(b);
    }
    /* Cascaded windows often take the very same rectangle: keep one of
     * each before sorting, so that a pile of them costs one pass. */
    if (blockers.size() > 16) {
        size_t cap = 1;
        while (cap < blockers.size() * 2)
            cap <<= 1;
        std::vector<int32_t> table(cap, -1);
        size_t kept = 0;
        for (size_t i = 0; i < blockers.size(); i++) {
            const Blocker &b = blockers[i];
            uint64_t h = (uint64_t)b.xlo * 0x9E3779B97F4A7C15ull;
            h ^= (uint64_t)b.xhi * 0xC2B2AE3D27D4EB4Full + (h >> 29);
            h ^= (uint64_t)b.ylo * 0x165667B19E3779F9ull + (h >> 31);
            h ^= (uint64_t)b.yhi * 0x27D4EB2F165667C5ull + (h >> 27);
            size_t slot = (size_t)(h ^ (h >> 32)) & (cap - 1);
            bool seen = false;
            while (table[slot] >= 0) {
                const Blocker &o = blockers[(size_t)table[slot]];
                if (o.xlo == b.xlo && o.xhi == b.xhi && o.ylo == b.ylo && o.yhi == b.yhi) {
                    seen = true;
                    break;
                }
                slot = (slot + 1) & (cap - 1);
            }
            if (seen)
                continue;
            blockers[kept] = b;
            table[slot] = (int32_t)kept;
            kept++;
        }
        blockers.resize(kept);
    }
    std::sort(blockers.begin(), blockers.end(),
              [](const Blocker &a, const Blocker &b) { return a.xlo < b.xlo; });

    /* The rows worth trying: the first, and the first row at or after the
     * bottom of each window, where that window leaves the band. */
    std::vector<int> rows;
    rows.reserve(blockers.size() + 1);
    rows.push_back(top);
    for (const Blocker &b : blockers) {
        if (b.yhi > top && b.yhi < 0x7fffffff)
            rows.push_back(gridCeil(top, (int)b.yhi));
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

    for (int row : rows) {
        if (row + tall >= area->scr_height)
            break;
        long long cur = left;
        bool found = true;
        for (const Blocker &b : blockers) {
            if (!(b.ylo < row && row < b.yhi))
                continue;
            if (b.xlo >= cur)
                break; /* every later blocker starts at or after this one */
            if (b.xhi > cur) {
                cur = gridCeil(left, b.xhi > 0x7fffffff ? 0x7fffffff : (int)b.xhi);
                if (cur + width >= right) {
                    found = false;
                    break;
                }
            }
        }
        if (found && cur + width < right) {
            *x = (int)cur;
            *y = row;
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

void wPlaceCompute(const PlaceArea *area, int mode, int16_t *cascade_index,
                   const PlaceRect *others, int count, int width, int decoration, int height,
                   long rx, long ry, int *x, int *y)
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
    return WPLACE_DOCK_NONE;
}

namespace {

/* A window that smart placement must not cover: shown on this workspace,
 * or shaded there. Windows of other workspaces are not on the screen and
 * take no room. */
bool takesRoom(ClientWindow *w, ClientWindow *placed)
{
    if (w == placed || !w->frame || !w->frame->core)
        return false;
    bool shown = (w->flags & WFLAG_MAPPED) ||
                 ((w->flags & WFLAG_SHADED) && !(w->flags & (WFLAG_MINIATURIZED | WFLAG_HIDDEN)));
    if (!shown)
        return false;
    ManagedScreen *scr = w->screen;
    return WATTR(w, WATTR_OMNIPRESENT) || !scr || w->frame->workspace == scr->current_workspace;
}

void gatherRects(ManagedScreen *scr, ClientWindow *placed, int decoration,
                 std::vector<PlaceRect> &out)
{
    auto add = [&](ClientWindow *w) {
        if (!takesRoom(w, placed))
            return;
        PlaceRect r;
        r.x = w->frame_x;
        r.y = w->frame_y;
        r.width = w->client.width;
        r.height = (w->flags & WFLAG_SHADED) ? w->frame->top_width : w->client.height + decoration;
        out.push_back(r);
    };
    /* The window list runs both ways from its head. */
    for (ClientWindow *w = scr->focused_window; w; w = w->next)
        add(w);
    for (ClientWindow *w = scr->focused_window ? scr->focused_window->prev : nullptr; w;
         w = w->prev)
        add(w);
}

} // namespace

void wPlaceWindow(ClientWindow *window, int *x, int *y)
{
    *x = 0;
    *y = 0;
    if (!window || !window->screen)
        return;
    ManagedScreen *scr = window->screen;
    int width = window->client.width;
    int height = window->client.height;
    int decoration = WPLACE_DEFAULT_DECORATION;
    if (window->frame)
        decoration = window->frame->top_width + window->frame->bottom_width;

    PlaceArea area;
    area.scr_width = scr->scr_width;
    area.scr_height = scr->scr_height;
    area.origin_x = wPreferences.window_place_origin.x;
    area.origin_y = wPreferences.window_place_origin.y;
    area.icon_size = wPreferences.icon_size;
    area.dock = wPlacementDockSide(scr);
    area.cascade_step = (scr->title_font ? scr->title_font->height : 0) + 8;

    if (wPreferences.window_placement == WPM_MANUAL) {
        wInteractivePlacement(window, x, y);
        int px = *x, py = *y;
        clampToScreen(&area, width, height, &px, &py);
        *x = px;
        *y = py;
        return;
    }

    std::vector<PlaceRect> rects;
    if (wPreferences.window_placement == WPM_SMART)
        gatherRects(scr, window, decoration, rects);
    int16_t index = scr->cascade_index;
    long rx = 0, ry = 0;
    if (wPreferences.window_placement == WPM_RANDOM) {
        rx = random();
        ry = random();
    }
    wPlaceCompute(&area, wPreferences.window_placement, &index, rects.data(), (int)rects.size(),
                  width, decoration, height, rx, ry, x, y);
    scr->cascade_index = index;
}
