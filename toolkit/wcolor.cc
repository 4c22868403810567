/* Colours: reference-counted colour cells of the screen's colormap, each
 * with a graphics context that paints it, and the screen's four shared
 * colours. */
#include "toolkit/ostrelP.h"

#include <stdlib.h>

namespace {

// Copies the cell description and returns a colour whose single reference belongs to the caller.
// The allocated flag decides later whether KVReleaseColor also frees the cell in the colormap.
KVColor *makeColor(KVScreen *screen, const XColor *xcolor, bool allocated)
{
    KVColor *color = (KVColor *)wmalloc(sizeof(KVColor));
    color->screen = screen;
    color->color = *xcolor;
    color->refCount = 1;
    color->flags.allocated = allocated ? 1 : 0;

    XGCValues gcv;
    gcv.foreground = xcolor->pixel;
    // Without this, copying areas with this context would make the server send exposure events
    // that nobody asked for.
    gcv.graphics_exposures = False;
    color->gc = XCreateGC(screen->display, screen->rcontext->drawable,
                          GCForeground | GCGraphicsExposures, &gcv);
    return color;
}

/* The cell of exactly these components, or null. */
KVColor *allocExact(KVScreen *screen, unsigned short red, unsigned short green, unsigned short blue)
{
    XColor xcolor;
    xcolor.red = red;
    xcolor.green = green;
    xcolor.blue = blue;
    xcolor.flags = DoRed | DoGreen | DoBlue;
    // On success XAllocColor fills in the pixel and the components the screen really provides, and
    // those are what makeColor stores. It fails, for example, when a colormap has no free cell
    // left.
    if (!XAllocColor(screen->display, screen->colormap, &xcolor))
        return nullptr;
    return makeColor(screen, &xcolor, true);
}

/* On a depth-1 screen grey and dark grey are white painted through a 4 x 4
 * stipple of black and white. */
void stippleColor(KVColor *color, const char bits[4])
{
    KVScreen *screen = color->screen;
    Pixmap stipple = XCreateBitmapFromData(screen->display, screen->rcontext->drawable, bits, 4, 4);
    XGCValues gcv;
    gcv.foreground = screen->rcontext->whitePixel;
    gcv.background = screen->rcontext->blackPixel;
    gcv.fill_style = FillStippled;
    gcv.stipple = stipple;
    XChangeGC(screen->display, color->gc, GCForeground | GCBackground | GCStipple | GCFillStyle,
              &gcv);
    // The server keeps the stipple for as long as the graphics context uses it, so our name for it
    // can be given up at once.
    XFreePixmap(screen->display, stipple);
}

// Fills the slot on the first request. The slot keeps one reference and each caller gets another,
// so a fresh colour leaves with a count of 2, and callers releasing theirs do not destroy the
// shared one.
KVColor *screenColor(KVScreen *screen, KVColor **slot, unsigned short red, unsigned short green,
                     unsigned short blue, const char *stipple)
{
    if (!*slot) {
        if (screen->depth == 1 && stipple) {
            // A separate white is made because the stipple changes its graphics context; doing
            // that to the shared white would alter everything painted with it.
            KVColor *color = KVCreateRGBColor(screen, 0xffff, 0xffff, 0xffff, true);
            stippleColor(color, stipple);
            *slot = color;
        } else {
            *slot = KVCreateRGBColor(screen, red, green, blue, true);
        }
    }
    return KVRetainColor(*slot);
}

} // namespace

// Tries the exact cell if asked, then a matching one, then black, so the result is not null. The
// caller owns one reference whichever way it was found, and may be sharing screen->black.
KVColor *KVCreateRGBColor(KVScreen *screen, unsigned short red, unsigned short green,
                          unsigned short blue, bool exact)
{
    KVColor *color = nullptr;
    if (exact)
        color = allocExact(screen, red, green, blue);
    if (!color) {
        RColor rcolor;
        // The match works with 8 bits per component, so the low byte is dropped: 44730 >> 8 is
        // 174.
        rcolor.red = (unsigned char)(red >> 8);
        rcolor.green = (unsigned char)(green >> 8);
        rcolor.blue = (unsigned char)(blue >> 8);
        rcolor.alpha = 0xff;
        XColor xcolor;
        // The matched colour is allocated again so that this object has its own claim on the cell,
        // which KVReleaseColor can give back.
        if (RMatchXColor(screen->rcontext, &rcolor, &xcolor) &&
            XAllocColor(screen->display, screen->colormap, &xcolor))
            color = makeColor(screen, &xcolor, true);
    }
    if (!color) {
        if (screen->black)
            return KVRetainColor(screen->black);
        /* Not even black could be had: the context's black pixel is used,
         * a cell that this colour does not own. */
        XColor xcolor;
        xcolor.pixel = screen->rcontext->blackPixel;
        xcolor.red = xcolor.green = xcolor.blue = 0;
        xcolor.flags = DoRed | DoGreen | DoBlue;
        color = makeColor(screen, &xcolor, false);
    }
    return color;
}

KVColor *KVWhiteColor(KVScreen *screen)
{
    return screenColor(screen, &screen->white, 0xffff, 0xffff, 0xffff, nullptr);
}

KVColor *KVBlackColor(KVScreen *screen)
{
    return screenColor(screen, &screen->black, 0, 0, 0, nullptr);
}

KVColor *KVGrayColor(KVScreen *screen)
{
    static const char bits[4] = {0x05, 0x0a, 0x05, 0x0a};
    // The bits matter only at depth 1; other depths use the three components.
    return screenColor(screen, &screen->gray, 44730, 43690, 44730, bits);
}

KVColor *KVDarkGrayColor(KVScreen *screen)
{
    static const char bits[4] = {0x0a, 0x04, 0x0a, 0x01};
    return screenColor(screen, &screen->darkGray, 20804, 21845, 20804, bits);
}

KVColor *KVRetainColor(KVColor *color)
{
    // clang-format off
    wassert(color!=NULL);
    // clang-format on
    color->refCount++;
    return color;
}

void KVReleaseColor(KVColor *color)
{
    // clang-format off
    wassert(color!=NULL);
    // clang-format on
    if (--color->refCount > 0)
        return;
    KVScreen *screen = color->screen;
    // X reports an error when a client frees a cell it did not allocate, so the borrowed black
    // pixel is left alone.
    if (color->flags.allocated)
        XFreeColors(screen->display, screen->colormap, &color->color.pixel, 1, 0);
    XFreeGC(screen->display, color->gc);
    free(color);
}

unsigned long KVColorPixel(KVColor *color)
{
    return color->color.pixel;
}

// The context still belongs to the colour: it is freed with the last reference, and any change to
// it shows for everyone who shares the colour.
GC KVColorGC(KVColor *color)
{
    return color->gc;
}

void KVPaintColorRectangle(KVColor *color, Drawable d, int x, int y, unsigned width,
                           unsigned height)
{
    XFillRectangle(color->screen->display, d, color->gc, x, y, width, height);
}

// Copies the foreground pixel only; a stipple set in the colour's own context is not carried over.
void KVSetColorInGC(KVColor *color, GC gc)
{
    XSetForeground(color->screen->display, gc, color->color.pixel);
}
