/* Stacking: the window manager's own record of the stacking order of every
 * top-level window it creates (frames of clients and panels, menus,
 * miniwindows, application icons, dock and clip tiles), grouped in five
 * level slots, and the requests that make the server's order follow it.
 * A window of a higher slot is always above every window of a lower one;
 * within a slot the order changes by raising and lowering. With
 * OnTopTransients a transient stays above its owner. */
#ifndef CORVANE_STACKING_H
#define CORVANE_STACKING_H

#include <stdbool.h>
#include <stdint.h>

#include <X11/Xlib.h>

#include "core/corewin.h"

#ifdef __cplusplus
extern "C" {
#endif

struct ManagedScreen;

/* Window levels of the users of the stacking list. */
enum {
    WMNormalLevel = 0,   /* client windows, miniwindows, application icons, dock */
    WMFloatingLevel = 3, /* KeepOnTop windows and the window manager's panels */
    WMDockLevel = 5,     /* the dock and clip when kept on top */
    WMMenuLevel = 10,    /* menus */
    WMTopLevel = 20,
};

/* The stacking record of one top-level CoreWindow (its stacking field).
 * Allocated with wmalloc and freed by wCoreDestroy. */
struct WStacking {
    CoreWindow *above;    /* next window up in the same slot, or null */
    CoreWindow *under;    /* next window down in the same slot, or null */
    int16_t window_level; /* the level; its slot is wStackingSlot(level) */
    CoreWindow *child_of; /* with OnTopTransients: the owner's frame of a transient */
};

/* The slot of a level: 3 -> 1, 5 -> 2, 10 -> 3, 20 -> 4, anything else 0. */
int wStackingSlot(int level);

/* Counts the window in, registers it in stacking_context and puts it at the
 * top of its slot (or directly below the lowest of its transients with
 * OnTopTransients); then the server's order is made to follow. The core
 * must have a stacking record. */
void wAddToStackList(CoreWindow *core);

/* Unlinks and uncounts the window; a window not in the list warns and
 * changes nothing. */
void wRemoveFromStackList(CoreWindow *core);

/* To the top of its slot (its transients above it with OnTopTransients). */
void wRaiseFrame(CoreWindow *core);

/* To the bottom of its slot (just above its owner with OnTopTransients). */
void wLowerFrame(CoreWindow *core);

/* Raises a window that another of its slot lies directly above, else
 * lowers it. */
void wRaiseLowerFrame(CoreWindow *core);

/* Directly above or below sibling (taking the sibling's level). */
void wStackAbove(CoreWindow *sibling, CoreWindow *core);
void wStackBelow(CoreWindow *sibling, CoreWindow *core);

/* Answers a client's stacking request for its frame: mode is the request's
 * stack mode (Above, Below, TopIf, BottomIf, Opposite) and sibling the
 * frame it names, or null. Only this frame moves (with its transients when
 * they follow it), inside its own level: a sibling of another level stands
 * for the top or the bottom of it. */
void wStackAsRequested(CoreWindow *core, CoreWindow *sibling, int mode);

/* Moves the window to another level: the bottom of a higher level or the
 * top of a lower one. */
void wChangeStackingLevel(CoreWindow *core, int level);

/* Makes the server's order the list's: slot 4 down to slot 0, each slot
 * from its top down. */
void wRestackAll(struct ManagedScreen *scr);

/* Rebuilds the list from the server's order, then restacks everything,
 * so that windows moved out of their level go back in order. It costs a
 * configuration of every window on the server: only for when the server's
 * order is all there is to go by, never for one window's restack. */
void wRebuildStackingList(struct ManagedScreen *scr);

/* True when core is in the stacking list (registered in stacking_context). */
bool wIsInStackList(CoreWindow *core);

/* The frames in the list, top first, into out (at most max); returns how
 * many there are in all. For the tests and the desktop restore. */
int wStackingOrder(struct ManagedScreen *scr, CoreWindow **out, int max);

#ifdef __cplusplus
}
#endif

#endif
