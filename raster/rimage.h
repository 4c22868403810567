/* lumra images: the RImage record of four 8-bit planes and the operations on
 * whole images and areas (creation, copies, tiling, scaling, blending,
 * drawing, bevels, HSV conversion). */
#ifndef LUMRA_RIMAGE_H
#define LUMRA_RIMAGE_H

#include <stdint.h>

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
    unsigned short hue;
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

enum RPixelOperation {
    ROpClear = 0,
    ROpCopy = 1,
    ROpNormal = 2,
    ROpAdd = 3,
    ROpSubtract = 4,
};

RImage *RCreateImage(unsigned width, unsigned height, int alpha);
RImage *RCloneImage(RImage *image);
RImage *RCropImage(RImage *image, int x, int y, unsigned width, unsigned height);
void RDestroyImage(RImage *image);

#ifdef __cplusplus
}
#endif

#endif
