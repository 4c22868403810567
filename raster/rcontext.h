/* lumra rendering context: the visual, depth and colormap that rendered
 * pixmaps use on one screen, the colour cube or grey ramp of colormapped
 * visuals, the conversion of images into pixmaps and masks, and the reading
 * of X drawables back into images. */
#ifndef LUMRA_RCONTEXT_H
#define LUMRA_RCONTEXT_H

#include "raster/rimage.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Render modes. */
enum {
    RRenderDithered = 0,
    RRenderBestMatch = 1,
};

/* RContextAttributes.flags. Bits 1, 2 and 16 mark fields as given but change
 * nothing: those fields are always used. */
enum {
    RC_RenderMode = 1,
    RC_ColorsPerChannel = 2,
    RC_GammaCorrection = 4, /* the three gammas are given */
    RC_VisualID = 8,        /* visualID is given */
    RC_Reserved = 16,
    RC_DefaultVisual = 32, /* use the screen's default visual */
};

typedef struct RContextAttributes {
    int flags;
    int renderMode;       /* RRenderDithered or RRenderBestMatch */
    int colorsPerChannel; /* levels per primary in the colour cube */
    float redGamma;
    float greenGamma;
    float blueGamma;
    unsigned visualID;
    int reserved; /* carried; no effect */
} RContextAttributes;

struct RContext {
    Display *display;
    int screenNumber;
    Colormap colormap;
    RContextAttributes *attributes; /* owned copy */
    GC copyGC;
    Visual *visual;
    int depth;
    Window drawable; /* root, or a 1x1 window of a non-default visual */
    int visualClass;
    unsigned long blackPixel;
    unsigned long whitePixel;
    int redOffset; /* TrueColor only */
    int greenOffset;
    int blueOffset;
    XColor *colors; /* colour cube or grey ramp (colormapped visuals), owned */
    /* How conversions put images: 0 not yet decided, 1 through MIT-SHM
     * segments (a local server with the extension, LUMRA_NO_SHM unset), -1
     * through the connection. Set to -1 when the server refuses a segment. */
    int sharedPut;
    void *sharedSegment;      /* the segment kept for reuse, owned */
    unsigned long sharedPuts; /* puts made through it */
};

/* attributes may be null for the defaults. Null with RErrorText on failure. */
RContext *RCreateContext(Display *dpy, int screenNumber, const RContextAttributes *attributes);

/* Frees what the context owns (its colour cells, window, colormap, GC and
 * memory). The window manager keeps its context for the life of the process;
 * this is for programs and tests that make several. */
void RDestroyContext(RContext *context);

/* A new pixmap of the image's size and the context's depth. Images of 32 KiB
 * and more are put through a shared-memory segment that the context keeps
 * (up to 64 MiB) when the server is local. False with
 * RErrorText ending in ":could not convert RImage to XImage". */
bool RConvertImage(RContext *context, RImage *image, Pixmap *pixmap);

/* As RConvertImage, plus a 1-bit mask set where alpha > threshold; the mask
 * is None for images without alpha. */
bool RConvertImageWithMask(RContext *context, RImage *image, Pixmap *pixmap, Pixmap *mask,
                           int threshold);

/* Detaches and frees the shared-memory segment that the context keeps for
 * its puts; the next large conversion makes a new one. For programs whose
 * resources outlive the connection (RetainPermanent), where the server would
 * keep the segment too. RDestroyContext does it. */
void RReleaseSharedPut(RContext *context);

/* The pixel and 16-bit components that render color on the context. */
bool RMatchXColor(RContext *context, const RColor *color, XColor *xcolor);

/* An image without alpha from a Z-format X image. */
RImage *RCreateImageFromXImage(RContext *context, XImage *image);

/* An image of the whole area of a window or pixmap. */
RImage *RCreateImageFromPixmap(RContext *context, Drawable drawable);

/* ---- shared by the converters ---- */

/* The quantisation table of channel maximum m (1..65535): entry v is
 * (v * m + 127) / 255, the nearest of the m + 1 levels. Built on first use
 * and kept for the life of the process; null when it cannot be allocated. */
const unsigned short *RQuantisationTable(unsigned m);

/* Fills ximage (of the image's size, the context's depth, Z format) with the
 * image converted for the context's visual. reference selects the plain
 * path that stores every pixel with XPutPixel; otherwise pixels are written
 * straight into the buffer when its layout allows. False on a visual
 * class that is not converted (DirectColor; RErrorText untouched) and, with
 * "out of memory", when tables cannot be allocated. */
bool RFillXImage(RContext *context, RImage *image, XImage *ximage, bool reference);

/* Fills the 1-bit Z-format ximage (of the image's size) with the mask of
 * the image's alpha plane: 1 where alpha > threshold. Eight pixels are
 * packed into each byte by the image's bitmap unit, bit order and byte
 * order; reference, or a layout whose rows are not whole units, stores
 * every pixel with XPutPixel instead. Both give the same bits. */
bool RFillXMask(RImage *image, XImage *ximage, int threshold, bool reference);

#ifdef __cplusplus
}
#endif

#endif
