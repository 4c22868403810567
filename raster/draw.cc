/* lumra drawing: pixel operations, lines between two points inside an image
 * and the bevels drawn on an image's outermost pixels. */
#include "raster/rimage.h"
#include "raster/rprivate.h"

#include <stdio.h>
#include <stdlib.h>

namespace {

/* Applies one colour to the pixel at offset i with the given operation. */
void operatePixel(RImage *image, int operation, size_t i, const RColor *color)
{
    unsigned char *r = image->data[0] + i;
    unsigned char *g = image->data[1] + i;
    unsigned char *b = image->data[2] + i;
    // The alpha plane is optional; a null pointer here makes the cases below leave alpha alone.
    unsigned char *a = image->data[3] ? image->data[3] + i : nullptr;
    const int c[3] = {color->red, color->green, color->blue};
    unsigned char *px[3] = {r, g, b};

    switch (operation) {
    case ROpClear:
        *r = *g = *b = 0;
        if (a)
            *a = 0;
        break;
    case ROpCopy:
        *r = color->red, *g = color->green, *b = color->blue;
        if (a)
            *a = color->alpha;
        break;
    case ROpNormal:
        if (color->alpha == 255) {
            *r = color->red, *g = color->green, *b = color->blue;
            if (a)
                *a = 255;
        } else {
            // The shift divides by 256 and rounds down: blue 200 under 255 at alpha 128 gives (200
            // * 127 + 255 * 128) >> 8 = 226. The pixel's own alpha stays as it was.
            int w = color->alpha;
            for (int k = 0; k < 3; k++)
                *px[k] = (unsigned char)((*px[k] * (255 - w) + c[k] * w) >> 8);
        }
        break;
    case ROpAdd:
        for (int k = 0; k < 3; k++) {
            int v = *px[k] + c[k];
            *px[k] = (unsigned char)(v > 255 ? 255 : v);
        }
        // Alpha can only fall here, so a colour with alpha 0 makes the pixel fully transparent.
        if (a && color->alpha < *a)
            *a = color->alpha;
        break;
    case ROpSubtract:
        for (int k = 0; k < 3; k++) {
            int v = *px[k] - c[k];
            *px[k] = (unsigned char)(v < 0 ? 0 : v);
        }
        if (a && color->alpha < *a)
            *a = color->alpha;
        break;
    default:
        break;
    }
}

void setPixel(RImage *image, size_t i, const RColor *color)
{
    image->data[0][i] = color->red;
    image->data[1][i] = color->green;
    image->data[2][i] = color->blue;
    if (image->data[3])
        image->data[3][i] = 255;
}

} // namespace

// Visits each pixel from the first end to the second, both included, by moving one plane offset.
// Both ends must lie inside the image; the pixels between them then do too, so the loop needs no
// bounds check.
void RDrawLineWithOperation(RImage *image, int operation, int x0, int y0, int x1, int y1,
                            const RColor *color)
{
    RASSERT(image != nullptr, "image!=NULL");
    RASSERT(x0 >= 0 && (unsigned)x0 < image->width && y0 >= 0 && (unsigned)y0 < image->height,
            "x0>=0 && x0<image->width && y0>=0 && y0<image->height");
    RASSERT(x1 >= 0 && (unsigned)x1 < image->width && y1 >= 0 && (unsigned)y1 < image->height,
            "x1>=0 && x1<image->width && y1>=0 && y1<image->height");

    long dx = x1 > x0 ? (long)x1 - x0 : (long)x0 - x1;
    long dy = y1 > y0 ? (long)y1 - y0 : (long)y0 - y1;
    long xstep = x0 < x1 ? 1 : -1;
    // One row, counted in pixels of a plane. The width becomes long before the minus, so the
    // negation is a signed one.
    long ystep = y0 < y1 ? (long)image->width : -(long)image->width;

    /* Bresenham along the axis with the larger distance (x on a tie). */
    long major, minor, majorStep, minorStep;
    if (dx >= dy) {
        major = dx, minor = dy, majorStep = xstep, minorStep = ystep;
    } else {
        major = dy, minor = dx, majorStep = ystep, minorStep = xstep;
    }

    // Decided once per line: an opaque colour goes through setPixel under any operation, so even
    // ROpClear then paints the colour, and ROpCopy leaves alpha 255 whatever the colour's alpha
    // is.
    bool set = color->alpha == 255 || operation == ROpCopy;
    long offset = (long)y0 * image->width + x0;
    long error = 0;
    for (long i = 0; i <= major; i++) {
        if (set)
            setPixel(image, (size_t)offset, color);
        else
            operatePixel(image, operation, (size_t)offset, color);
        error += 2 * minor;
        // For (0,0)-(3,1) major is 3 and minor 1: error reaches 2, then 4, which takes the minor
        // step and leaves -2, so x = 2 is the first pixel on row 1. Equality steps too, so
        // (0,0)-(2,1) passes (1,1) while the reverse line passes (1,0).
        if (error >= major) {
            offset += minorStep;
            error -= 2 * major;
        }
        offset += majorStep;
    }
}

void RDrawLine(RImage *image, int x0, int y0, int x1, int y1, const RColor *color)
{
    RDrawLineWithOperation(image, ROpNormal, x0, y0, x1, y1, color);
}

// Builds the bevel from overlapping edge lines, so a corner where a light and a dark line meet
// gets both: 100 + 80 - 40 = 140. A false return leaves the image untouched.
bool RDrawBevel(RImage *image, int kind)
{
    RASSERT(image != nullptr, "image!=NULL");
    if (image->width <= 2 || image->height <= 2)
        return false;
    /* Past the raised kinds there is nothing defined to draw. */
    if (kind > RBevelRaised3)
        return false;

    // Alpha 0 keeps light and dark on the add and subtract path and, by the smaller-alpha rule,
    // makes the pixels they touch transparent. Black is opaque, so it replaces what is there.
    const RColor light = {80, 80, 80, 0};
    const RColor dark = {40, 40, 40, 0};
    const RColor black = {0, 0, 0, 255};
    int w = (int)image->width;
    int h = (int)image->height;

    if (kind <= RBevelSunken) {
        RDrawLineWithOperation(image, ROpSubtract, 0, 0, w - 1, 0, &dark);
        RDrawLineWithOperation(image, ROpSubtract, 0, 1, 0, h - 1, &dark);
        RDrawLineWithOperation(image, ROpAdd, 0, h - 1, w - 1, h - 1, &light);
        RDrawLineWithOperation(image, ROpAdd, w - 1, 0, w - 1, h - 2, &light);
        return true;
    }

    RDrawLineWithOperation(image, ROpAdd, 0, 0, w - 1, 0, &light);
    // At width 3 the end x would be 0, left of the start, so the inner highlight is left out.
    if (kind == RBevelRaised3 && w > 3)
        RDrawLineWithOperation(image, ROpAdd, 1, 1, w - 3, 1, &light);
    RDrawLineWithOperation(image, ROpAdd, 0, 1, 0, h - 1, &light);
    if (kind == RBevelRaised3 && h > 3)
        RDrawLineWithOperation(image, ROpAdd, 1, 2, 1, h - 3, &light);

    if (kind == RBevelRaised) {
        RDrawLineWithOperation(image, ROpSubtract, 0, h - 1, w - 1, h - 1, &dark);
        RDrawLineWithOperation(image, ROpSubtract, w - 1, 0, w - 1, h - 2, &dark);
        return true;
    }
    // Ends at w - 3 because the next line's column darkens the pixel at w - 2; otherwise it would
    // be darkened twice.
    RDrawLineWithOperation(image, ROpSubtract, 0, h - 2, w - 3, h - 2, &dark);
    RDrawLineWithOperation(image, ROpSubtract, w - 2, 0, w - 2, h - 2, &dark);
    // Black comes last, since it must cover the light and dark ends already drawn on the last row
    // and column.
    RDrawLineWithOperation(image, ROpNormal, 0, h - 1, w - 1, h - 1, &black);
    RDrawLineWithOperation(image, ROpNormal, w - 1, 0, w - 1, h - 2, &black);
    return true;
}
