/* Pixmaps: reference-counted X pixmaps with an optional mask, made from X
 * pixmaps, from lumra images or from image files (bounded by the screen). */
#include "toolkit/ostrelP.h"

#include <stdlib.h>

// Wraps an X pixmap and its optional mask in a counted record that owns both. The other
// constructors end here: a file is loaded into an image, the image is converted to X pixmaps, and
// those are wrapped with a count of one. Retain and release move the count, and the last release
// frees the X pixmaps and the record. If null is returned here, the pixmaps passed in have not
// been freed and still belong to the caller. Drawing borrows the screen's shared clip GC and hands
// it back unclipped.
KVPixmap *KVCreatePixmapFromXPixmaps(KVScreen *screen, Pixmap pixmap, Pixmap mask, unsigned width,
                                     unsigned height, unsigned depth)
{
    KVPixmap *pix = (KVPixmap *)malloc(sizeof(KVPixmap));
    if (!pix)
        return nullptr;
    pix->screen = screen;
    pix->pixmap = pixmap;
    pix->mask = mask;
    pix->width = (unsigned short)width;
    pix->height = (unsigned short)height;
    pix->depth = (unsigned short)depth;
    pix->refCount = 1;
    return pix;
}

KVPixmap *KVCreatePixmapFromRImage(KVScreen *screen, RImage *image, int threshold)
{
    Pixmap pixmap = None, mask = None;
    if (!RConvertImageWithMask(screen->rcontext, image, &pixmap, &mask, threshold)) {
        if (pixmap)
            XFreePixmap(screen->display, pixmap);
        return nullptr;
    }
    KVPixmap *pix = KVCreatePixmapFromXPixmaps(screen, pixmap, mask, image->width, image->height,
                                               (unsigned)screen->depth);
    // Without a record nothing owns the converted pixmaps, so they are freed here.
    if (!pix) {
        XFreePixmap(screen->display, pixmap);
        if (mask)
            XFreePixmap(screen->display, mask);
    }
    return pix;
}

namespace {

// No panel shows a picture larger than the screen: one of more than four
// screens' worth of pixels is refused from its header, before decoding.
RImage *loadForScreen(KVScreen *screen, const char *fileName)
{
    // Widened before multiplying, so the product is not computed in int. A 1920 by 1080 screen
    // gives 2073600 pixels and so a limit of 8294400.
    const unsigned long pixels =
        static_cast<unsigned long>(DisplayWidth(screen->display, screen->screenNumber)) *
        static_cast<unsigned long>(DisplayHeight(screen->display, screen->screenNumber));
    return RLoadImageWithin(screen->rcontext, fileName, 0, 0, 0, 4 * pixels, nullptr);
}

} // namespace

KVPixmap *KVCreatePixmapFromFile(KVScreen *screen, const char *fileName)
{
    RImage *image = loadForScreen(screen, fileName);
    if (!image)
        return nullptr;
    KVPixmap *pix = KVCreatePixmapFromRImage(screen, image, 127);
    RDestroyImage(image);
    return pix;
}

KVPixmap *KVCreateBlendedPixmapFromFile(KVScreen *screen, const char *fileName, RColor *color)
{
    RImage *image = loadForScreen(screen, fileName);
    if (!image)
        return nullptr;
    // Blending with the colour has to come before the conversion, which reads the image as it then
    // stands.
    RFlattenImage(image, color);
    KVPixmap *pix = KVCreatePixmapFromRImage(screen, image, 0);
    RDestroyImage(image);
    return pix;
}

// Null passes through here, whereas KVReleasePixmap asserts against it.
KVPixmap *KVRetainPixmap(KVPixmap *pixmap)
{
    if (pixmap)
        pixmap->refCount++;
    return pixmap;
}

void KVReleasePixmap(KVPixmap *pixmap)
{
    // clang-format off
    wassert(pixmap!=NULL);
    // clang-format on
    if (--pixmap->refCount > 0)
        return;
    if (pixmap->pixmap)
        XFreePixmap(pixmap->screen->display, pixmap->pixmap);
    if (pixmap->mask)
        XFreePixmap(pixmap->screen->display, pixmap->mask);
    free(pixmap);
}

Pixmap KVGetPixmapXID(KVPixmap *pixmap)
{
    return pixmap->pixmap;
}
Pixmap KVGetPixmapMaskXID(KVPixmap *pixmap)
{
    return pixmap->mask;
}

KVSize KVGetPixmapSize(KVPixmap *pixmap)
{
    KVSize size = {pixmap->width, pixmap->height};
    return size;
}

void KVDrawPixmap(KVPixmap *pixmap, Drawable d, int x, int y)
{
    KVScreen *screen = pixmap->screen;
    GC gc = screen->clipGC;
    if (pixmap->mask) {
        XSetClipMask(screen->display, gc, pixmap->mask);
        // The mask has to move with the picture; at origin 0, 0 it would lie over the drawable's
        // corner instead.
        XSetClipOrigin(screen->display, gc, x, y);
    }
    XCopyArea(screen->display, pixmap->pixmap, d, gc, 0, 0, pixmap->width, pixmap->height, x, y);
    if (pixmap->mask) {
        // The GC belongs to the screen, so a mask left set would clip whatever is drawn with it
        // next.
        XSetClipMask(screen->display, gc, None);
        XSetClipOrigin(screen->display, gc, 0, 0);
    }
}
