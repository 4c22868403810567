/* lumra images: the RImage record of four 8-bit planes and the operations on
 * whole images and areas (creation, copies, tiling, scaling, blending,
 * drawing, bevels, HSV conversion), and the gradient renderers. */
#ifndef LUMRA_RIMAGE_H
#define LUMRA_RIMAGE_H

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RColor {
    unsigned char red;
    unsigned char green;
    unsigned char blue;
    unsigned char alpha;
} RColor;

typedef struct RHSVColor {
    unsigned short hue; /* degrees; 360 and more wrap around */
    unsigned char saturation;
    unsigned char value;
} RHSVColor;

typedef struct RImage {
    unsigned width;
    unsigned height;
    RColor background;
    unsigned char *data[4]; /* red, green, blue, alpha (null without alpha) */
} RImage;

/* The rendering context of one screen, defined with the conversions. */
typedef struct RContext RContext;

/* The message of the last failure in lumra. */
extern char RErrorText[];
#define RERRORTEXT_SIZE 1024

/* The largest image (width x height) that lumra allocates; larger requests
 * fail with "image is too large: WxH pixels, more than 268435456". */
#define RMAX_IMAGE_PIXELS ((uint64_t)1 << 28)

/* How a colour is applied to one pixel; callers pass the numeric codes. */
enum RPixelOperation {
    ROpClear = 0,
    ROpCopy = 1,
    ROpNormal = 2,
    ROpAdd = 3,
    ROpSubtract = 4,
};

/* Bevel kinds for RDrawBevel; zero and negative kinds are sunken. */
enum RBevelKind {
    RBevelSunken = 0,
    RBevelRaised = 1,
    RBevelRaised2 = 2, /* raised with a black outer edge */
    RBevelRaised3 = 3, /* raised with a black outer edge and a double highlight */
};

RImage *RCreateImage(unsigned width, unsigned height, int alpha);
RImage *RCloneImage(RImage *image);
RImage *RCropImage(RImage *image, int x, int y, unsigned width, unsigned height);
void RDestroyImage(RImage *image);

/* Composites the width x height rectangle of src at (sx, sy) onto image at
 * (dx, dy); the rectangle is cut at the image's right and bottom edges. */
void RBlendArea(RImage *image, RImage *src, int sx, int sy, unsigned width, unsigned height, int dx,
                int dy);
void RBlendAreaWithOpacity(RImage *image, RImage *src, int sx, int sy, unsigned width,
                           unsigned height, int dx, int dy, int opacity);
void RFlattenImage(RImage *image, const RColor *background);

RImage *RTileImage(RImage *image, unsigned width, unsigned height);
/* Nearest neighbour: each output pixel is one source pixel. */
RImage *RScaleImage(RImage *image, unsigned width, unsigned height);
/* Filtered: bilinear along an axis that grows, an average over the covered
 * area along one that shrinks; colours weighted by alpha. */
RImage *RSmoothScaleImage(RImage *image, unsigned width, unsigned height);
bool RFillImage(RImage *image, const RColor *color);

void RDrawLine(RImage *image, int x0, int y0, int x1, int y1, const RColor *color);
void RDrawLineWithOperation(RImage *image, int operation, int x0, int y0, int x1, int y1,
                            const RColor *color);
bool RDrawBevel(RImage *image, int kind);

void RHSVToRGB(const RHSVColor *hsv, RColor *rgb);
void RRGBToHSV(const RColor *rgb, RHSVColor *hsv);

#ifdef __cplusplus
}
#endif

#include "raster/rgradient.h"

#endif
