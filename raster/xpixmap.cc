/* lumra read-back: X images, windows and pixmaps turned back into images by
 * the channel masks of the context's visual or of the X image. */
#undef NDEBUG
#include "raster/rcontext.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Right shift that brings the top of the mask to bit 7 (negative: left).
static int maskShift(unsigned long mask)
{
    // Counts the bits up to the mask's highest set one: 0xf800 gives 16, so a right shift of 8,
    // and 0x1f gives 5, so -3. An empty mask gives -8.
    int bits = 0;
    // The width test comes first because shifting by the full width of the type is undefined.
    while (bits < int(sizeof(unsigned long) * 8) && (mask >> bits) != 0)
        bits++;
    return bits - 8;
}

static inline unsigned char channel(unsigned long pixel, unsigned long mask, int shift)
{
    unsigned long v = pixel & mask;
    // A narrow channel is not stretched to full range: 0x1f shifted left by 3 gives 248, not 255.
    // Wider ones lose their low bits in the cast, and an empty mask yields 0.
    return (unsigned char)(shift > 0 ? v >> shift : v << -shift);
}

RImage *RCreateImageFromXImage(RContext *context, XImage *image)
{
    // clang-format off
    assert(image!=NULL);
    assert(image->format==ZPixmap);
    // clang-format on
    RErrorText[0] = 0;
    RImage *img = RCreateImage(unsigned(image->width), unsigned(image->height), 0);
    if (!img)
        return nullptr;
    unsigned long rmask, gmask, bmask;
    // A null context is allowed; then, or when the depths differ, the X image's own masks decide.
    if (context && image->depth == context->depth) {
        rmask = context->visual->red_mask;
        gmask = context->visual->green_mask;
        bmask = context->visual->blue_mask;
    } else {
        rmask = image->red_mask;
        gmask = image->green_mask;
        bmask = image->blue_mask;
    }
    int rs = maskShift(rmask), gs = maskShift(gmask), bs = maskShift(bmask);
    unsigned char *r = img->data[0], *g = img->data[1], *b = img->data[2];
    size_t i = 0;
    for (int y = 0; y < image->height; y++)
        for (int x = 0; x < image->width; x++, i++) {
            // XGetPixel hides the X image's byte order, pixel size and row padding, while i fills
            // the planes without gaps.
            unsigned long p = XGetPixel(image, x, y);
            r[i] = channel(p, rmask, rs);
            g[i] = channel(p, gmask, gs);
            b[i] = channel(p, bmask, bs);
        }
    return img;
}

RImage *RCreateImageFromPixmap(RContext *context, Drawable drawable)
{
    // clang-format off
    assert(context!=NULL);
    assert(drawable!=None);
    // clang-format on
    RErrorText[0] = 0;
    Window root;
    int x, y;
    unsigned width, height, border, depth;
    if (!XGetGeometry(context->display, drawable, &root, &x, &y, &width, &height, &border,
                      &depth)) {
        printf("lumra:invalid window or pixmap passed to RCreateImageFromPixmap\n");
        fflush(stdout);
        return nullptr;
    }
    XImage *ximage = XGetImage(context->display, drawable, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!ximage) {
        snprintf(RErrorText, RERRORTEXT_SIZE, "could not get image");
        return nullptr;
    }
    RImage *image = RCreateImageFromXImage(context, ximage);
    // The pixels are already copied, so the X image goes even when the conversion returned null.
    XDestroyImage(ximage);
    return image;
}
