/* Placement of new windows: where the frame of a window without a position
 * of its own goes, by the WindowPlacement option (manual, cascade, smart,
 * random), inside the area that starts at WindowPlaceOrigin and, with
 * NoWindowUnderDock, leaves the dock's column free. The arithmetic works
 * on plain numbers so that it can be checked without a server. */
#ifndef CORVANE_PLACEMENT_H
#define CORVANE_PLACEMENT_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct ManagedScreen;
typedef struct ClientWindow ClientWindow;

/* Which side the dock stands on, as far as placement cares. */
enum { WPLACE_DOCK_NONE = 0, WPLACE_DOCK_LEFT = 1, WPLACE_DOCK_RIGHT = 2 };

/* Decoration height of a window that has no frame yet. */
#define WPLACE_DEFAULT_DECORATION 24
/* Grid of the smart placement. */
#define WPLACE_GRID 8

/* A rectangle taken by a window on the screen. */
typedef struct PlaceRect {
    int x, y, width, height;
} PlaceRect;

/* Everything the placement arithmetic reads besides the window. */
typedef struct PlaceArea {
    int scr_width, scr_height;
    int origin_x, origin_y; /* WindowPlaceOrigin */
    int icon_size;          /* IconSize */
    int dock;               /* WPLACE_DOCK_*: only with a dock and NoWindowUnderDock */
    int cascade_step;       /* title font height + 8 */
} PlaceArea;

/* Cascade placement of a window width wide and decoration + height high:
 * the position of step *index, or the origin with *index back at 0 when
 * the window would pass the right or bottom edge. */
void wPlaceCascade(const PlaceArea *area, int16_t *index, int width, int decoration, int height,
                   int *x, int *y);

/* Smart placement: the first grid spot, rows first, whose rectangle
 * (width, decoration + height) overlaps none of the others; false when
 * there is none. Rectangles overlap when they share an inner point
 * (touching edges do not count). */
bool wPlaceSmart(const PlaceArea *area, const PlaceRect *others, int count, int width,
                 int decoration, int height, int *x, int *y);

/* Random placement from two random numbers. */
void wPlaceRandom(const PlaceArea *area, long rx, long ry, int width, int height, int *x, int *y);

/* The whole rule for the automatic modes (cascade, smart, random) with the
 * dock adjustment and the final clamp. rx, ry are used by random only. */
void wPlaceCompute(const PlaceArea *area, int mode, int16_t *cascade_index, const PlaceRect *others,
                   int count, int width, int decoration, int height, long rx, long ry, int *x,
                   int *y);

/* The frame position for a new window from its client size. */
void wPlaceWindow(ClientWindow *wwin, int *x, int *y);

/* The dock side that placement, maximizing and the work area must avoid:
 * none without a dock or without NoWindowUnderDock, else the side the dock
 * tells (wDockColumnSide, which answers none until the dock exists). */
int wPlacementDockSide(struct ManagedScreen *scr);

#ifdef __cplusplus
}
#endif

#endif
