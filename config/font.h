/* The window manager's fonts: font sets made from a base name list, with
 * the line height and baseline that all title, menu and icon text is laid
 * out with; reports of missing character sets and the "fixed" fall-back. */
#ifndef CORVANE_FONT_H
#define CORVANE_FONT_H

#include <stdbool.h>
#include <stdint.h>

#include <X11/Xlib.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ManagedFont {
    XFontSet font_set;
    int16_t height; /* height of the maximum logical extent: the line height */
    int16_t y;      /* from the top of a line to the baseline */
} ManagedFont;

/* A font set from the base name list, or from "fixed" when that fails
 * (with a warning); null when neither can be made. A name loaded again on
 * the same display, in the same locale, gives the same handle, counted:
 * each load is matched by one wFreeFont. */
ManagedFont *wLoadFont(Display *dpy, const char *name);

/* wLoadFont for text that start-up does not draw (icon and clip titles):
 * the handle comes at once, counted and shared by name as wLoadFont's, and
 * its font set is made at the first wFontReady, with wLoadFont's reports
 * and fall-back then. Until then font_set is null and the metrics are 0.
 * A name already made gives the made handle. Null only for a null display. */
ManagedFont *wLoadFontLazily(Display *dpy, const char *name);

/* Makes the font set of a lazily loaded handle if that has not been tried;
 * true when the font has a font set to draw with. Every user of a font that
 * may be lazy calls it before measuring or drawing. Null gives false. */
bool wFontReady(Display *dpy, ManagedFont *font);

/* Drops one load of the handle; the last frees the font set and the
 * handle. Null is accepted. */
void wFreeFont(Display *dpy, ManagedFont *font);

#ifdef __cplusplus
}
#endif

#endif
