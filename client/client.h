/* Reading a client's properties. Everything a client puts on its window is
 * untrusted: each reader checks type, format and length, bounds what it
 * reads, and answers a property it cannot use as if it were missing. */
#ifndef CORVANE_CLIENT_H
#define CORVANE_CLIENT_H

#include <stdbool.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "client/window.h"

#ifdef __cplusplus
extern "C" {
#endif

struct ManagedScreen;

/* The longest title and icon name kept, in bytes; longer ones are cut at
 * a character boundary. */
#define WCLIENT_MAX_TITLE 1024
/* The most WM_COLORMAP_WINDOWS and WM_PROTOCOLS items read. */
#define WCLIENT_MAX_LIST 256
/* Sizes beyond this are no X window size. */
#define WCLIENT_MAX_SIZE 32767

/* Managing a window reads its attributes and a dozen of its properties:
 * wClientPrefetch asks the server for all of them in one batch and fills
 * attr (all but the visual record, left null), and with bounding_shaped
 * whether the window has a bounding shape (the caller knows the shape
 * extension is there); until wClientPrefetchEnd the readers below answer
 * that window's properties from the batch when they ask for the same
 * read. False when the window is gone. */
bool wClientPrefetch(Window window, XWindowAttributes *attr, bool *bounding_shaped);
void wClientPrefetchEnd(void);
/* A property of the given type (AnyPropertyType for any) and format with
 * at most max_items items; null when absent, of another type or format, or
 * empty. *count gets the number of items. Free with XFree. */
unsigned char *wClientGetProperty(Window window, Atom property, Atom type, int format,
                                  long max_items, unsigned long *count);

/* WM_NAME or WM_ICON_NAME as text in the locale (a new block from wmalloc
 * that the caller frees), control characters turned into spaces; null when
 * missing or unusable. */
char *wClientGetTextProperty(Window window, Atom property);

/* WM_CLASS instance and class (new blocks, or null). */
void wClientGetClass(Window window, char **instance, char **wclass);

/* WM_HINTS, or null. Free with XFree. */
XWMHints *wClientGetWMHints(Window window);

/* WM_NORMAL_HINTS completed with the defaults (gravity NorthWest, minimum
 * 5 x 5, base 0 x 0, maximum twice the screen, increments and aspects at
 * least 1, minimum at most the maximum), every size within what an X
 * window can have. *pre_icccm says that the hints carry all eight old
 * flags (their position and size then stand for the window's own). */
void wClientGetNormalHints(struct ManagedScreen *scr, Window window, XSizeHints *hints,
                           bool *pre_icccm);

/* WM_PROTOCOLS as WPROTO_* bits. */
unsigned wClientGetProtocols(Window window);

/* WM_TRANSIENT_FOR: false when the property is missing. */
bool wClientGetTransientFor(Window window, Window *owner);

/* WM_CLIENT_LEADER (type any, one item), or None. */
Window wClientGetLeader(Window window);

/* WM_COLORMAP_WINDOWS; *windows gets a new block (wmalloc) or null. */
int wClientGetColormapWindows(Window window, Window **windows);

/* _MOTIF_WM_HINTS items 0 to 2 (flags, functions, decorations); false when
 * missing or shorter than three items. */
bool wClientGetMotifHints(Window window, long items[3]);

/* _GNUSTEP_WM_ATTR (a new block from wmalloc), or null. */
GNUstepWMAttributes *wClientGetGNUstepAttributes(Window window);

/* _CORVANE_STATE of a client, read and deleted; false when missing. */
bool wClientTakeSavedState(Window window, long items[CORVANE_STATE_ITEMS]);

#ifdef __cplusplus
}
#endif

#endif
