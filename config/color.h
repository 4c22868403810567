/* Colours of the window manager's options: parsed and allocated in the
 * screen's default colormap, given back except for black and white. */
#ifndef CORVANE_COLOR_H
#define CORVANE_COLOR_H

#include <X11/Xlib.h>

#ifdef __cplusplus
extern "C" {
#endif

struct ManagedScreen;

/* Parses and allocates spec in the screen's root_colormap; 1 with *color
 * filled (pixel and channels), 0 with a warning and *color untouched. */
int wGetColor(struct ManagedScreen *scr, const char *spec, XColor *color);

/* Frees the pixel in root_colormap unless it is the screen's black or
 * white pixel. */
void wFreeColor(struct ManagedScreen *scr, unsigned long pixel);

#ifdef __cplusplus
}
#endif

#endif
