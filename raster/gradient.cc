/* lumra gradients: horizontal, vertical and diagonal gradient images with two
 * or more colours. Every channel steps in 16.16 fixed point over the full
 * length of its segment, so a segment stops one step short of its end colour.
 * Images are built a row at a time: one computed row copied down
 * (horizontal), one value set across each row (vertical), or rows copied out
 * of a strip twice as wide (diagonal). */
#include "raster/rimage.h"
#include "raster/rprivate.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

#define STYLE_TEXT                                                                                 \
    "style==RHorizontalGradient || style==RVerticalGradient || style==RDiagonalGradient"

/* One channel going from a towards b over d steps, in 16.16 fixed point. */
struct Stepper {
    int64_t value;
    int64_t step;

    Stepper(int a, int b, unsigned d)
        : value((int64_t)a << 16), step(((int64_t)(b - a) << 16) / (int64_t)d)
    {
    }
    unsigned char next()
    {
        unsigned char v = (unsigned char)(value >> 16);
        value += step;
        return v;
    }
};

/* Writes n values of the segment from colour a towards colour b over n steps
 * into the three channel rows. */
void rampSegment(unsigned char *out[3], size_t at, unsigned n, const RColor *a, const RColor *b)
{
    Stepper r(a->red, b->red, n), g(a->green, b->green, n), bl(a->blue, b->blue, n);
    for (unsigned k = 0; k < n; k++) {
        out[0][at + k] = r.next();
        out[1][at + k] = g.next();
        out[2][at + k] = bl.next();
    }
}

/* Fills extent values of the channel rows with the gradient through the n
 * colours (at least 2): n is cut to the extent, the segments are
 * extent / (n - 1) long and the rest takes the last colour. */
void rampMulti(unsigned char *out[3], unsigned extent, RColor **colors, unsigned n)
{
    if (n > extent)
        n = extent;
    /* An extent of 1 would leave no segment at all; it shows the first colour. */
    if (n < 2)
        n = 2;
    unsigned length = extent / (n - 1);
    size_t at = 0;
    for (unsigned i = 0; i + 1 < n; i++, at += length)
        rampSegment(out, at, length, colors[i], colors[i + 1]);
    const RColor *last = colors[n - 1];
    memset(out[0] + at, last->red, extent - at);
    memset(out[1] + at, last->green, extent - at);
    memset(out[2] + at, last->blue, extent - at);
}

/* Copies row 0 of every plane into all other rows. */
void copyFirstRow(RImage *image)
{
    size_t w = image->width;
    for (int p = 0; p < 3; p++) {
        unsigned char *plane = image->data[p];
        for (unsigned y = 1; y < image->height; y++)
            memcpy(plane + y * w, plane, w);
    }
}

/* Sets every row y of the image to the colour the steppers give at step y. */
RImage *verticalSegments(unsigned width, unsigned height, RColor **colors, unsigned n)
{
    RImage *image = RCreateImage(width, height, 0);
    if (!image)
        return nullptr;
    if (n > height)
        n = height;
    if (n < 2)
        n = 2;
    unsigned length = height / (n - 1);
    size_t w = width;
    unsigned y = 0;
    for (unsigned i = 0; i + 1 < n; i++) {
        Stepper r(colors[i]->red, colors[i + 1]->red, length);
        Stepper g(colors[i]->green, colors[i + 1]->green, length);
        Stepper b(colors[i]->blue, colors[i + 1]->blue, length);
        for (unsigned k = 0; k < length; k++, y++) {
            memset(image->data[0] + y * w, r.next(), w);
            memset(image->data[1] + y * w, g.next(), w);
            memset(image->data[2] + y * w, b.next(), w);
        }
    }
    const RColor *last = colors[n - 1];
    for (; y < height; y++) {
        memset(image->data[0] + y * w, last->red, w);
        memset(image->data[1] + y * w, last->green, w);
        memset(image->data[2] + y * w, last->blue, w);
    }
    return image;
}

RImage *horizontalSegments(unsigned width, unsigned height, RColor **colors, unsigned n)
{
    RImage *image = RCreateImage(width, height, 0);
    if (!image)
        return nullptr;
    rampMulti(image->data, width, colors, n);
    copyFirstRow(image);
    return image;
}

/* Row y of a diagonal gradient is the width pixels of the strip (a
 * horizontal gradient 2 x width - 1 long) starting at (width-1)/(height-1)*y
 * rounded. */
RImage *diagonalFromStrip(unsigned width, unsigned height, RColor **colors, unsigned n)
{
    /* The image first: once it exists, 2 x width - 1 cannot overflow. */
    RImage *image = RCreateImage(width, height, 0);
    if (!image)
        return nullptr;
    unsigned stripWidth = 2 * width - 1;
    RImage *strip = RCreateImage(stripWidth, 1, 0);
    if (!strip) {
        RDestroyImage(image);
        return nullptr;
    }
    rampMulti(strip->data, stripWidth, colors, n);

    float ratio = (float)(width - 1) / (float)(height - 1);
    size_t w = width;
    for (unsigned y = 0; y < height; y++) {
        size_t offset = (size_t)(ratio * (float)y + 0.5);
        /* Float rounding must never push the last rows past the strip. */
        if (offset > w - 1)
            offset = w - 1;
        for (int p = 0; p < 3; p++)
            memcpy(image->data[p] + y * w, strip->data[p] + offset, w);
    }
    RDestroyImage(strip);
    return image;
}

RImage *renderMultiHorizontal(unsigned width, unsigned height, RColor **colors, unsigned count)
{
    RASSERT(count > 2, "count > 2");
    return horizontalSegments(width, height, colors, count);
}

RImage *renderMultiVertical(unsigned width, unsigned height, RColor **colors, unsigned count)
{
    RASSERT(count > 2, "count > 2");
    return verticalSegments(width, height, colors, count);
}

RImage *renderMultiDiagonal(unsigned width, unsigned height, RColor **colors, unsigned count)
{
    RASSERT(count > 2, "count > 2");
    if (width == 1)
        return renderMultiVertical(width, height, colors, count);
    if (height == 1)
        return renderMultiHorizontal(width, height, colors, count);
    unsigned n = count;
    if (n > width)
        n = width;
    if (n > height)
        n = height;
    /* Below three colours the strip is the two-colour gradient of the first two. */
    return diagonalFromStrip(width, height, colors, n < 3 ? 2 : n);
}

} // namespace

RImage *RRenderGradient(unsigned width, unsigned height, const RColor *from, const RColor *to,
                        int style)
{
    RASSERT(from != nullptr && to != nullptr, "from!=NULL && to!=NULL");
    RColor pair[2] = {*from, *to};
    RColor *colors[2] = {&pair[0], &pair[1]};

    switch (style) {
    case RHorizontalGradient:
        return horizontalSegments(width, height, colors, 2);
    case RVerticalGradient:
        return verticalSegments(width, height, colors, 2);
    case RDiagonalGradient:
        if (width == 1)
            return verticalSegments(width, height, colors, 2);
        if (height == 1)
            return horizontalSegments(width, height, colors, 2);
        return diagonalFromStrip(width, height, colors, 2);
    default:
        RASSERT(false, STYLE_TEXT);
    }
}

RImage *RRenderMultiGradient(unsigned width, unsigned height, RColor **colors, int style)
{
    RASSERT(colors != nullptr && colors[0] != nullptr, "colors!=NULL && colors[0]!=NULL");
    RASSERT(style == RHorizontalGradient || style == RVerticalGradient ||
                style == RDiagonalGradient,
            STYLE_TEXT);
    unsigned count = 0;
    while (colors[count])
        count++;

    if (count == 1) {
        RImage *image = RCreateImage(width, height, 0);
        if (!image)
            return nullptr;
        size_t n = (size_t)width * height;
        memset(image->data[0], colors[0]->red, n);
        memset(image->data[1], colors[0]->green, n);
        memset(image->data[2], colors[0]->blue, n);
        return image;
    }
    if (count == 2)
        return RRenderGradient(width, height, colors[0], colors[1], style);

    switch (style) {
    case RHorizontalGradient:
        return renderMultiHorizontal(width, height, colors, count);
    case RVerticalGradient:
        return renderMultiVertical(width, height, colors, count);
    default:
        return renderMultiDiagonal(width, height, colors, count);
    }
}
