/* The places where the screen set-up meets subsystems that are not part of
 * the program yet (workspaces, the root menu, the title balloon, managed
 * pixmaps, the window attributes' icon lookup). Each function does what can
 * be done without its subsystem and says what it will do once that exists. */
#ifndef CORVANE_SCREEN_SEAMS_H
#define CORVANE_SCREEN_SEAMS_H

#include <X11/Xlib.h>

#include "config/defaults.h"
#include "raster/lumra.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ManagedScreen ManagedScreen;
typedef struct ManagedPixmap ManagedPixmap;
typedef struct Balloon Balloon;

/* The first workspace of the screen. */
void wScreenSeamCreateFirstWorkspace(ManagedScreen *scr);

/* A managed pixmap of screen depth from 1-bit data (mask bits may be null). */
ManagedPixmap *wScreenSeamPixmapFromBitmapData(ManagedScreen *scr, const unsigned char *bits,
                                               const unsigned char *mask_bits, int width,
                                               int height, unsigned long fg, unsigned long bg);

/* A managed pixmap and mask from built-in XPM data (alpha threshold 128). */
ManagedPixmap *wScreenSeamPixmapFromXpmData(ManagedScreen *scr, const char *const *data);

/* A managed pixmap wrapping pixmap and mask; on null the caller still owns
 * them. */
ManagedPixmap *wScreenSeamPixmapCreate(ManagedScreen *scr, Pixmap pixmap, Pixmap mask);

/* The image configured for instance "Logo" of class "KVPanel" in the window
 * attributes, found along IconPath, or null. The caller owns it. */
RImage *wScreenSeamPanelLogoImage(ManagedScreen *scr);

/* The title balloon of the screen. */
Balloon *wScreenSeamCreateBalloon(ManagedScreen *scr);

/* Builds the root menu off screen and unmaps it, so that its keyboard
 * shortcuts are grabbed from the start. */
void wScreenSeamPrepareRootMenu(ManagedScreen *scr);

/* The window attributes were reloaded: refresh the icons that use them.
 * The update_icons callback of the screen's defaults watch. */
void wScreenSeamUpdateIcons(DefaultsWatch *watch);

#ifdef __cplusplus
}
#endif

#endif
