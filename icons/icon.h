/* Icons: the miniwindow that stands for a miniaturized window and the
 * picture record that application icons share with it; how the picture is
 * made (the client's icon window or pixmap, the configured image, the
 * default icon), where a new icon goes (the free-slot search of
 * IconPosition), lining the icons up again, and the managed pixmaps. */
#ifndef CORVANE_ICON_H
#define CORVANE_ICON_H

#include <stdbool.h>
#include <stdint.h>

#include <X11/Xlib.h>

#include "client/framewin.h"
#include "core/corewin.h"
#include "core/screen.h"
#include "raster/lumra.h"
#include "toolkit/ostrel.h"

typedef struct ClientWindow ClientWindow;

/* tile_type */
enum { ICON_TILE_NORMAL = 0, ICON_TILE_CLIP = 1 };

typedef struct Icon {
    CoreWindow *core;    /* IconSize square, on the root */
    ClientWindow *owner; /* the miniaturized window, or null */
    char *icon_name;     /* the title under the picture, or null (owned) */
    Window icon_win;     /* the client's own icon window, or None */
    char *file;          /* the image file the picture came from (owned), or null */
    RImage *image;       /* the picture, already fitted (owned), or null */
    int16_t tile_type;   /* ICON_TILE_* */
    unsigned show_title : 1;
    unsigned force_paint : 1; /* the next repaint rebuilds the picture */
    unsigned selected : 1;
    unsigned step : 1; /* the phase of the blinking selection frame */
    unsigned shadowed : 1;
    unsigned mapped : 1;
    unsigned grabbed_modifier : 1; /* button 1 with ModifierKey is grabbed on the core */
    Pixmap pixmap;                 /* this icon's own background, or None */
    KVHandlerID blink_timer;
} Icon;

/* The miniwindow of a window being miniaturized, at the window's icon
 * position; a free position is found first unless the user placed the
 * icon before. */
Icon *wIconForWindow(ClientWindow *wwin);

/* An icon of no window at (0, 0) showing the named file (or nothing). */
Icon *wIconFromFile(ManagedScreen *scr, const char *file, int tile_type);

/* Destroys the icon; a client icon window goes back to the root. */
void wIconFree(Icon *icon);

/* The icon's top-level core window; null for null. */
CoreWindow *wIconCore(Icon *icon);

/* Makes the picture again, then repaints. */
void wIconRebuild(Icon *icon);

/* The client's _NET_WM_ICON image (kept with the window's hints, the one
 * closest to the icon size) changed: its miniwindow and its application's
 * icon are made again, taking it where no earlier source comes first. */
void wIconClientImageChanged(ClientWindow *wwin);

/* Clears the window and draws the title and the selection frame. */
void wIconRepaint(Icon *icon);

/* Replaces the title; the icon owns the new text (null: no title). */
void wIconSetTitle(Icon *icon, char *title);

/* Replaces the picture by image (consumed; fitted first) and rebuilds. */
void wIconSetImage(Icon *icon, RImage *image);

/* Loads the named file found along IconPath as the picture; null clears
 * it. False (the icon unchanged) when the file cannot be had. */
bool wIconSetImageFile(Icon *icon, const char *file);

/* The selection mark, and toggling it (blinking unless DisableBlinking). */
bool wIconIsSelected(Icon *icon);
void wIconToggleSelection(Icon *icon);

/* The window a miniwindow stands for, from its descriptor's parent. */
ClientWindow *wMiniwindowOwner(void *icon);

/* The client window a miniwindow stands for, or the client's icon window
 * that an application or docked icon shows, so that client messages sent
 * to the icon reach the client; None for others. */
Window wIconClientWindow(ObjDescriptor *desc);

/* The client's WM_HINTS icon window or pixmap, or its icon name, changed. */
void wIconUpdateFromHints(Icon *icon);
void wIconUpdateTitle(Icon *icon);

/* Chooses the icon's image again from the sources of its owner (the
 * configured file, the packaged image, the client's), or none without an
 * owner, and rebuilds the picture. */
void wIconChooseImage(Icon *icon);

/* Reduces a too large image to fit an icon (the input is consumed). */
RImage *wIconFitImage(ManagedScreen *scr, RImage *image);

/* Drops the two cached pixmaps of the default icon (a new icon tile). */
void wIconDropDefaultPixmaps(ManagedScreen *scr);

/* The first free cell of the icon grid by IconPosition, (0, 0) when every
 * cell is taken. Costs the icons and the cells, never their product. */
void wFindIconSlot(ManagedScreen *scr, int *x, int *y);

/* Lines up the miniwindows by IconPosition; with arrange_all also those
 * the user placed. */
void wTidyIcons(ManagedScreen *scr, bool arrange_all);

/* The file of an image along IconPath (new text), or null. A folder of the
 * path that is an icon theme (it holds index.theme) is searched in its
 * SIZE/apps folders, the size nearest IconSize first. */
char *wIconFindFile(const char *name);

/* The packaged image of an application by its WM_CLASS instance or class
 * (name.png, name.xpm along IconPath), fitted; null when there is none. */
RImage *wIconSystemImage(ManagedScreen *scr, const char *instance, const char *wclass);

/* ---- managed pixmaps ---- */

/* Wraps pixmap and mask, reading size and depth from the server; null
 * (with a warning) for no pixmap, and then the caller still owns them. */
ManagedPixmap *wPixmapCreate(ManagedScreen *scr, Pixmap pixmap, Pixmap mask);

/* A pixmap of screen depth from 1-bit data (mask bits may be null). */
ManagedPixmap *wPixmapFromBitmapData(ManagedScreen *scr, const unsigned char *bits,
                                     const unsigned char *mask_bits, int width, int height,
                                     unsigned long foreground, unsigned long background);

/* A pixmap and mask from built-in XPM data; shared by every user. */
ManagedPixmap *wPixmapFromXpmData(ManagedScreen *scr, const char *const *data);

/* Frees the parts the record owns, then the record. */
void wPixmapDestroy(ManagedPixmap *pixmap);

#endif
