/* Textures: decoding a texture specification into a Texture record with its
 * colours allocated in the render context's colormap and its graphics
 * contexts, the solid textures that stand beside title and menu textures,
 * rendering into images and pixmaps with a relief, bevels drawn on windows,
 * and giving every resource back. */
#include "config/texture.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <initializer_list>
#include <string>
#include <vector>

#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include "config/preferences.h"
#include "config/wconfig.h"
#include "core/screen.h"
#include "toolkit/util/wutil.h"

namespace {

// Xlib and XCB calls made through this share one connection, so their requests reach the server in
// the order they were issued.
Display *displayOf(ManagedScreen *scr)
{
    return scr->rcontext->display;
}

/* Parses a colour element of a specification in the screen's default
 * colormap; texts that the server does not know are reported. */
bool parseColorElement(ManagedScreen *scr, proplist_t element, XColor *color)
{
    // A null element or a nested list is refused without a message here; the warning below is for
    // texts that the server cannot turn into a colour.
    if (!element || !PLIsString(element))
        return false;
    const char *text = PLGetString(element);
    // The result goes into a local first, so the caller's colour is unchanged when parsing fails.
    XColor parsed = {};
    // This looks up red, green and blue but allocates no cell. The pixel means nothing until
    // allocColor or allocColors has run, so a parse that is dropped halfway has nothing to give
    // back.
    if (!XParseColor(displayOf(scr), scr->root_colormap, text, &parsed)) {
        wwarning(_("\"%s\" is not a valid color name"), text);
        return false;
    }
    *color = parsed;
    return true;
}

// Sets the pixel alone. The red, green and blue values stay as asked for, so code that renders
// from them still sees the wanted colour.
void fallBackToBlackOrWhite(ManagedScreen *scr, XColor *color)
{
    // The sum of three 16-bit channels is at most 196605 and is compared with 98304, half of the
    // range. Pure red gives 65535 and becomes black; yellow gives 131070 and becomes white.
    unsigned sum = color->red + color->green + color->blue;
    color->pixel = sum >= 3u * 0x8000 ? scr->white_pixel : scr->black_pixel;
}

/* Allocates in the render context's colormap. A server that has no cell
 * left returns no pixel; the texture then draws with whichever of the
 * screen's black and white is nearer, which are never given back, so that
 * a release cannot free a cell that another holder allocated. */
void allocColor(ManagedScreen *scr, XColor *color)
{
    // On success Xlib also overwrites red, green and blue with the values the server really
    // allocated, not just the pixel.
    if (XAllocColor(displayOf(scr), scr->rcontext->colormap, color))
        return;
    fallBackToBlackOrWhite(scr, color);
}

/* allocColor for several colours in one round trip: all are asked for, in
 * order, before any answer is read. A refusal is the answer here, as it is
 * above, not an X error to report. */
void allocColors(ManagedScreen *scr, std::initializer_list<XColor *> colors)
{
    // The XCB view of the same connection is used because XAllocColor waits for its answer on
    // every call, while XCB lets the requests go out together.
    xcb_connection_t *c = XGetXCBConnection(displayOf(scr));
    std::vector<xcb_alloc_color_cookie_t> cookies;
    for (XColor *color : colors)
        cookies.push_back(xcb_alloc_color(c, (xcb_colormap_t)scr->rcontext->colormap, color->red,
                                          color->green, color->blue));
    // Answers are matched to colours by position, so this loop must walk the list in the same
    // order as the one that sent the requests.
    size_t i = 0;
    for (XColor *color : colors) {
        xcb_generic_error_t *error = nullptr;
        // Handing in an error pointer makes XCB return a refusal here instead of passing it on to
        // the Xlib error handler. Either the reply or the error is null, and free accepts null.
        xcb_alloc_color_reply_t *reply = xcb_alloc_color_reply(c, cookies[i++], &error);
        free(error);
        if (reply) {
            // The granted values replace the requested ones, as XAllocColor does, so both
            // allocation paths leave the same kind of record.
            color->pixel = reply->pixel;
            color->red = reply->red;
            color->green = reply->green;
            color->blue = reply->blue;
            free(reply);
        } else {
            fallBackToBlackOrWhite(scr, color);
        }
    }
}

// The context is made for w_win, so it may be used just on drawables with the same root and depth.
// The pixel must already be allocated, since it is copied into the context now.
GC makeGC(ManagedScreen *scr, unsigned long pixel)
{
    XGCValues gcv = {};
    gcv.foreground = pixel;
    gcv.background = pixel;
    // Without this, copies made with the context would send GraphicsExpose or NoExpose events that
    // somebody would have to handle.
    gcv.graphics_exposures = False;
    return XCreateGC(displayOf(scr), scr->w_win, GCForeground | GCBackground | GCGraphicsExposures,
                     &gcv);
}

// Each creator fills in the fields of its own kind. light_gc must stay null for kinds other than
// solid, because wDrawWindowBevel tells solid textures apart by it.
Texture *newTexture(int type)
{
    Texture *texture = wnew<Texture>();
    texture->type = static_cast<uint16_t>(type);
    return texture;
}

// Keeps the high byte of each 16-bit channel, so 0xB6DA becomes 0xB6, and makes the colour fully
// opaque.
RColor byteColor(const XColor &color)
{
    RColor rgb;
    rgb.red = static_cast<unsigned char>(color.red >> 8);
    rgb.green = static_cast<unsigned char>(color.green >> 8);
    rgb.blue = static_cast<unsigned char>(color.blue >> 8);
    rgb.alpha = 255;
    return rgb;
}

// The byte goes into the high half and the low half stays zero: 255 becomes 0xFF00, and byteColor
// turns that back into 255. The pixel is not set and still has to be allocated.
void wideColor(const RColor &rgb, XColor *color)
{
    color->red = static_cast<unsigned short>(rgb.red << 8);
    color->green = static_cast<unsigned short>(rgb.green << 8);
    color->blue = static_cast<unsigned short>(rgb.blue << 8);
    color->flags = DoRed | DoGreen | DoBlue;
}

// Expects a null-terminated list in which every colour and the array itself were allocated
// separately. A null list is accepted.
void freeColorList(RColor **colors)
{
    if (!colors)
        return;
    for (RColor **c = colors; *c; c++)
        free(*c);
    free(colors);
}

// Expects the kind followed by two colours. wParseTexture has already matched the whole word, so
// the first letter is enough to tell the direction.
Texture *parseGradient(ManagedScreen *scr, proplist_t spec, const char *kind)
{
    if (PLGetNumberOfElements(spec) != 3) {
        wwarning(_("bad number of arguments in gradient specification"));
        return nullptr;
    }
    int type;
    switch (tolower(static_cast<unsigned char>(kind[0]))) {
    case 'd':
        type = WTEX_DGRADIENT;
        break;
    case 'h':
        type = WTEX_HGRADIENT;
        break;
    default:
        type = WTEX_VGRADIENT;
        break;
    }
    XColor from, to;
    // Both colours are parsed before anything is created, so these early returns leave nothing to
    // free.
    if (!parseColorElement(scr, PLGetArrayElement(spec, 1), &from))
        return nullptr;
    if (!parseColorElement(scr, PLGetArrayElement(spec, 2), &to))
        return nullptr;
    return wCreateGradientTexture(scr, type, &from, &to);
}

// Takes the kind and at least two colours, and builds the null-terminated list that the texture
// will own.
Texture *parseMultiGradient(ManagedScreen *scr, proplist_t spec, const char *kind)
{
    // The count includes the kind, so a specification with three colours has a count of 4; that is
    // why the limit is compared with count - 1.
    unsigned count = PLGetNumberOfElements(spec);
    if (count < 3) {
        wwarning(_("too few arguments in multicolor gradient specification"));
        return nullptr;
    }
    /* Every colour costs the server a look-up and the renderer a segment;
     * a list longer than any screen can show is refused before either. */
    if (count - 1 > WTEX_MAX_GRADIENT_COLORS) {
        wwarning(_("too many colors (%u) in multicolor gradient specification, at most %d "
                   "are accepted"),
                 count - 1, WTEX_MAX_GRADIENT_COLORS);
        return nullptr;
    }
    int type;
    // The second letter is tested, because the first is the "m" that all three kinds share.
    switch (tolower(static_cast<unsigned char>(kind[1]))) {
    case 'h':
        type = WTEX_MHGRADIENT;
        break;
    case 'v':
        type = WTEX_MVGRADIENT;
        break;
    default:
        type = WTEX_MDGRADIENT;
        break;
    }
    // One slot per element is exactly enough: the kind's slot pays for the terminator. Four
    // elements give colours in slots 0 to 2 and null in slot 3.
    RColor **colors = static_cast<RColor **>(wmalloc(sizeof(RColor *) * count));
    // The list is terminated now and again after every colour added, so freeColorList can run on
    // it at any point of the loop.
    colors[0] = nullptr;
    for (unsigned i = 1; i < count; i++) {
        XColor color;
        if (!parseColorElement(scr, PLGetArrayElement(spec, i), &color)) {
            freeColorList(colors);
            return nullptr;
        }
        RColor *rgb = static_cast<RColor *>(wmalloc(sizeof(RColor)));
        *rgb = byteColor(color);
        colors[i - 1] = rgb;
        colors[i] = nullptr;
    }
    // Ownership of the list passes to the creator here, whether it succeeds or not; it must not be
    // freed again.
    return wCreateMultiGradientTexture(scr, type, colors);
}

// Expects the kind, a file name and a colour. A wrong count gives null without a warning, unlike
// the gradients.
Texture *parsePixmap(ManagedScreen *scr, proplist_t spec, const char *kind)
{
    if (PLGetNumberOfElements(spec) != 3)
        return nullptr;
    int mode;
    switch (tolower(static_cast<unsigned char>(kind[0]))) {
    case 's':
        mode = WTP_SCALE;
        break;
    case 'c':
        mode = WTP_CENTER;
        break;
    default:
        mode = WTP_TILE;
        break;
    }
    // The colour is checked before the file, so a bad colour is found without searching for or
    // decoding an image.
    XColor color;
    if (!parseColorElement(scr, PLGetArrayElement(spec, 2), &color))
        return nullptr;
    proplist_t file = PLGetArrayElement(spec, 1);
    if (!file || !PLIsString(file))
        return nullptr;
    return wCreatePixmapTexture(scr, mode, PLGetString(file), &color);
}

/* Draws a line of the entry relief; ends outside a very small image are
 * left out rather than drawn. */
void entryLine(RImage *image, int operation, int x0, int y0, int x1, int y1, const RColor *color)
{
    // The sizes are made signed so that ends such as w - 2, which is -1 for an image one pixel
    // wide, compare as negative.
    int w = static_cast<int>(image->width), h = static_cast<int>(image->height);
    if (x0 < 0 || y0 < 0 || x1 < 0 || y1 < 0 || x0 >= w || x1 >= w || y0 >= h || y1 >= h)
        return;
    RDrawLineWithOperation(image, operation, x0, y0, x1, y1, color);
}

// Lightens the top and left edges and darkens the right edge and the row above the bottom by
// adding to or subtracting from what is there, then paints the bottom row black.
void drawEntryBevel(RImage *image)
{
    int w = static_cast<int>(image->width), h = static_cast<int>(image->height);
    const RColor light = {80, 80, 80, 0};
    const RColor dark = {40, 40, 40, 0};
    const RColor black = {0, 0, 0, 255};

    // The line runs from 1 to w - 2 so that no corner is hit twice: the left and right columns
    // cover the ends, and a second addition would make the corner brighter than the edge.
    entryLine(image, ROpAdd, 1, 0, w - 2, 0, &light);
    entryLine(image, ROpAdd, 0, 0, 0, h - 1, &light);
    entryLine(image, ROpSubtract, w - 1, 0, w - 1, h - 1, &dark);
    entryLine(image, ROpSubtract, 1, h - 2, w - 2, h - 2, &dark);
    // This comes last because it replaces pixels rather than adjusting them, which also covers the
    // lower ends of the two side columns.
    entryLine(image, ROpNormal, 0, h - 1, w - 1, h - 1, &black);
}

// Places the image in the middle of a canvas filled with the texture's colour. An image that is
// too large is cropped evenly, and each axis is decided on its own.
RImage *renderCentred(Texture *texture, unsigned width, unsigned height)
{
    RImage *image = RCreateImage(width, height, 0);
    if (!image)
        return nullptr;
    RColor back = byteColor(texture->color);
    RFillImage(image, &back);

    RImage *src = texture->image;
    unsigned sx = 0, sy = 0, dx = 0, dy = 0, w = src->width, h = src->height;
    // For a target 60 wide, a source 100 wide is read from sx = 20 for 60 pixels and drawn at 0; a
    // source 40 wide is read whole and drawn at dx = 10.
    if (src->width > width) {
        sx = (src->width - width) / 2;
        w = width;
    } else {
        dx = (width - src->width) / 2;
    }
    if (src->height > height) {
        sy = (src->height - height) / 2;
        h = height;
    } else {
        dy = (height - src->height) / 2;
    }
    // Blending rather than copying lets the background colour show through transparent parts of
    // the image.
    RBlendArea(image, src, static_cast<int>(sx), static_cast<int>(sy), w, h, static_cast<int>(dx),
               static_cast<int>(dy));
    return image;
}

// Xlib ignores the returned value; what matters is that this replaces a handler that might end the
// process.
int ignoreXError(Display *, XErrorEvent *)
{
    return 0;
}

} // namespace

// Gives a new texture that the caller must hand to wReleaseTexture, or null when the specification
// cannot be used. Keywords are matched without regard to case.
Texture *wParseTexture(ManagedScreen *scr, proplist_t spec)
{
    if (!spec || !PLIsArray(spec) || PLGetNumberOfElements(spec) < 1)
        return nullptr;
    proplist_t first = PLGetArrayElement(spec, 0);
    if (!first || !PLIsString(first))
        return nullptr;
    const char *kind = PLGetString(first);

    if (strcasecmp(kind, "solid") == 0) {
        if (PLGetNumberOfElements(spec) != 2)
            return nullptr;
        XColor color;
        if (!parseColorElement(scr, PLGetArrayElement(spec, 1), &color))
            return nullptr;
        return wCreateSolidTexture(scr, &color);
    }
    // The sub-parsers look at a single letter of the kind and treat other letters as a default, so
    // they depend on these full comparisons being made first.
    if (strcasecmp(kind, "hgradient") == 0 || strcasecmp(kind, "vgradient") == 0 ||
        strcasecmp(kind, "dgradient") == 0)
        return parseGradient(scr, spec, kind);
    if (strcasecmp(kind, "mhgradient") == 0 || strcasecmp(kind, "mvgradient") == 0 ||
        strcasecmp(kind, "mdgradient") == 0)
        return parseMultiGradient(scr, spec, kind);
    if (strcasecmp(kind, "spixmap") == 0 || strcasecmp(kind, "cpixmap") == 0 ||
        strcasecmp(kind, "tpixmap") == 0)
        return parsePixmap(scr, spec, kind);
    return nullptr;
}

// Derives a lighter and a darker shade for bevels, adds black, and makes one graphics context for
// each of the four colours.
Texture *wCreateSolidTexture(ManagedScreen *scr, const XColor *color)
{
    Texture *texture = newTexture(WTEX_SOLID);
    texture->color = *color;
    texture->color.flags = DoRed | DoGreen | DoBlue;

    const XColor &c = *color;
    // Black has brightness zero, so scaling it would give black again and the bevel would vanish;
    // fixed greys are used instead.
    if (c.red == 0 && c.green == 0 && c.blue == 0) {
        texture->light.red = texture->light.green = texture->light.blue = 0xB6DA;
        texture->dim.red = texture->dim.green = texture->dim.blue = 0x6185;
        texture->light.flags = texture->dim.flags = DoRed | DoGreen | DoBlue;
    } else {
        RColor rgb = byteColor(c);
        RHSVColor hsv, light, dim;
        RRGBToHSV(&rgb, &hsv);
        light = dim = hsv;
        // The light shade has 1.6 times the brightness, capped at 255, and the dim shade has half.
        // A value of 100 gives 160 and 50; a value of 200 would give 320 and is cut to 255.
        unsigned v = hsv.value * 16u / 10u;
        light.value = static_cast<unsigned char>(v > 255 ? 255 : v);
        dim.value = static_cast<unsigned char>(hsv.value / 2);
        RColor out = rgb;
        RHSVToRGB(&light, &out);
        wideColor(out, &texture->light);
        RHSVToRGB(&dim, &out);
        wideColor(out, &texture->dim);
    }
    texture->dark.red = texture->dark.green = texture->dark.blue = 0;
    texture->dark.flags = DoRed | DoGreen | DoBlue;

    /* The shades above come from the colour asked for, not from the one
     * the server gives back. */
    allocColors(scr, {&texture->color, &texture->light, &texture->dim, &texture->dark});

    // The contexts copy the pixels, so they can be made only after allocColors has filled them in.
    texture->light_gc = makeGC(scr, texture->light.pixel);
    texture->dim_gc = makeGC(scr, texture->dim.pixel);
    texture->dark_gc = makeGC(scr, texture->dark.pixel);
    texture->gc = makeGC(scr, texture->color.pixel);
    return texture;
}

// The two end colours are kept for rendering and are not allocated. The one cell taken is for
// their average, which serves the plain context and any derived solid texture.
Texture *wCreateGradientTexture(ManagedScreen *scr, int type, const XColor *from, const XColor *to)
{
    Texture *texture = newTexture(type);
    texture->from = *from;
    texture->to = *to;
    // The addition is done in int, so two full channels of 65535 do not overflow before the
    // halving.
    texture->color.red = static_cast<unsigned short>((from->red + to->red) / 2);
    texture->color.green = static_cast<unsigned short>((from->green + to->green) / 2);
    texture->color.blue = static_cast<unsigned short>((from->blue + to->blue) / 2);
    texture->color.flags = DoRed | DoGreen | DoBlue;
    allocColor(scr, &texture->color);
    texture->gc = makeGC(scr, texture->color.pixel);
    return texture;
}

// Takes over the list even when it returns null. The colours must have been allocated one by one,
// as wReleaseTexture frees them that way.
Texture *wCreateMultiGradientTexture(ManagedScreen *scr, int type, RColor **colors)
{
    if (!colors || !colors[0]) {
        // No colour is in the list here, so freeing the array is enough; free also accepts a null
        // list.
        free(colors);
        return nullptr;
    }
    Texture *texture = newTexture(type);
    texture->colors = colors;
    wideColor(*colors[0], &texture->color);
    allocColor(scr, &texture->color);
    texture->gc = makeGC(scr, texture->color.pixel);
    return texture;
}

// Finds the file on the pixmap path and decodes it now, so a missing or broken image gives null
// instead of failing later when drawn.
Texture *wCreatePixmapTexture(ManagedScreen *scr, int mode, const char *file, const XColor *color)
{
    if (!file)
        return nullptr;
    char *path = nullptr;
    /* "name:index" forms name a file with a suffix; the plain file wins. */
    if (const char *colon = strrchr(file, ':')) {
        // The cut is at the last colon: "a:b.png:2" is searched as "a:b.png" first, and the full
        // text is tried only if that finds nothing.
        std::string base(file, static_cast<size_t>(colon - file));
        path = wfindfileinarray(wPreferences.pixmap_path, base.c_str());
    }
    if (!path)
        path = wfindfileinarray(wPreferences.pixmap_path, file);
    if (!path) {
        wwarning(_("image file \"%s\" used as texture could not be found."), file);
        return nullptr;
    }
    /* No texture is drawn larger than the screen: a scaled one is decoded
     * no larger than it needs (where the format allows), and any image of
     * more than four screens' worth of pixels is refused from its header,
     * before its pixels cost time and memory. */
    const unsigned long screen_pixels =
        static_cast<unsigned long>(scr->scr_width) * static_cast<unsigned long>(scr->scr_height);
    // Tiled and centred images are shown at their own size, so no target size is given for them;
    // decoding them smaller would change how they look.
    const unsigned want_width = mode == WTP_SCALE ? static_cast<unsigned>(scr->scr_width) : 0;
    const unsigned want_height = mode == WTP_SCALE ? static_cast<unsigned>(scr->scr_height) : 0;
    // On a 1920 by 1080 screen the limit is 4 times 2073600, or 8294400 pixels.
    RImage *image = RLoadImageWithin(scr->rcontext, path, 0, want_width, want_height,
                                     4 * screen_pixels, nullptr);
    if (!image) {
        // The path is used in the message, so it has to be freed after the warning.
        wwarning(_("could not load texture pixmap \"%s\":%s"), path, RErrorText);
        free(path);
        return nullptr;
    }
    free(path);

    // The texture is created after the load has succeeded, so the failures above have no texture
    // to release. It owns the image from here on.
    Texture *texture = newTexture(WTEX_PIXMAP);
    texture->image_mode = static_cast<uint8_t>(mode);
    texture->image = image;
    texture->color = *color;
    texture->color.flags = DoRed | DoGreen | DoBlue;
    allocColor(scr, &texture->color);
    texture->gc = makeGC(scr, texture->color.pixel);
    return texture;
}

// Uses the texture's representative colour: the average of a gradient, the first colour of a
// multicolour one, or the background of a pixmap. The result allocates its own cells and contexts,
// so both textures must be released separately and in either order.
Texture *wCreateDerivedSolidTexture(ManagedScreen *scr, const Texture *texture)
{
    return wCreateSolidTexture(scr, &texture->color);
}

// Undoes what the creators did, by type, and accepts null. The texture and everything it owns are
// gone afterwards, so no holder may keep the pointer.
void wReleaseTexture(ManagedScreen *scr, Texture *texture)
{
    if (!texture)
        return;
    Display *dpy = displayOf(scr);
    std::vector<unsigned long> pixels;
    // Black and white may have come from the fallback without being allocated. The pixel number
    // cannot tell the two cases apart, so they are left out in both.
    auto giveBack = [&](unsigned long pixel) {
        if (pixel != scr->black_pixel && pixel != scr->white_pixel)
            pixels.push_back(pixel);
    };

    switch (texture->type) {
    case WTEX_SOLID:
        XFreeGC(dpy, texture->light_gc);
        XFreeGC(dpy, texture->dim_gc);
        XFreeGC(dpy, texture->dark_gc);
        giveBack(texture->light.pixel);
        giveBack(texture->dim.pixel);
        giveBack(texture->dark.pixel);
        break;
    case WTEX_MHGRADIENT:
    case WTEX_MVGRADIENT:
    case WTEX_MDGRADIENT:
        freeColorList(texture->colors);
        break;
    case WTEX_PIXMAP:
        if (texture->image)
            RDestroyImage(texture->image);
        break;
    default:
        break;
    }
    // Each kind of texture has this one pixel, so it is collected outside the switch. Cells are
    // gathered first and freed in one request.
    giveBack(texture->color.pixel);

    if (!pixels.empty()) {
        /* A cell may already be gone with its colormap; that is no fault. */
        XErrorHandler previous = XSetErrorHandler(ignoreXError);
        XFreeColors(dpy, scr->rcontext->colormap, pixels.data(), static_cast<int>(pixels.size()),
                    0);
        // Errors arrive later than the request that caused them. Waiting here makes them come in
        // while ignoreXError is installed; otherwise the restored handler would get them.
        XSync(dpy, False);
        XSetErrorHandler(previous);
    }
    if (texture->gc)
        XFreeGC(dpy, texture->gc);
    wdelete(texture);
}

// Gives a new image of the given size that the caller must destroy, or null. The texture itself is
// not changed, so it can be rendered at many sizes.
RImage *wTextureRenderImage(Texture *texture, int width, int height, int relief)
{
    if (!texture)
        return nullptr;
    /* Sizes come from options and window geometry; refuse what no screen
     * shows rather than ask for gigabytes. */
    if (width <= 0 || height <= 0 || width > WTEX_MAX_RENDER_SIDE ||
        height > WTEX_MAX_RENDER_SIDE ||
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > WTEX_MAX_RENDER_PIXELS) {
        // No library call has failed at this point, so the reason is written here rather than
        // taken from RErrorText.
        char text[64];
        snprintf(text, sizeof(text), "image size %dx%d out of range", width, height);
        wwarning(_("could not render texture: %s"), text);
        return nullptr;
    }
    unsigned w = static_cast<unsigned>(width), h = static_cast<unsigned>(height);
    RImage *image = nullptr;

    switch (texture->type) {
    case WTEX_SOLID: {
        image = RCreateImage(w, h, 0);
        if (image) {
            RColor color = byteColor(texture->color);
            RFillImage(image, &color);
        }
        break;
    }
    case WTEX_HGRADIENT:
    case WTEX_VGRADIENT:
    case WTEX_DGRADIENT: {
        RColor from = byteColor(texture->from), to = byteColor(texture->to);
        int style = texture->type == WTEX_HGRADIENT   ? RHorizontalGradient
                    : texture->type == WTEX_VGRADIENT ? RVerticalGradient
                                                      : RDiagonalGradient;
        image = RRenderGradient(w, h, &from, &to, style);
        break;
    }
    case WTEX_MHGRADIENT:
    case WTEX_MVGRADIENT:
    case WTEX_MDGRADIENT: {
        int style = texture->type == WTEX_MHGRADIENT   ? RHorizontalGradient
                    : texture->type == WTEX_MVGRADIENT ? RVerticalGradient
                                                       : RDiagonalGradient;
        /* The first colour is the texture's own; a list made elsewhere
         * with only that one is drawn flat in it. */
        RColor **drawn = texture->colors[1] ? texture->colors + 1 : texture->colors;
        // With the list red, green, blue, the drawing starts at the second entry and runs from
        // green to blue; red serves as the texture's plain colour.
        image = RRenderMultiGradient(w, h, drawn, style);
        break;
    }
    case WTEX_PIXMAP:
        if (texture->image_mode == WTP_TILE)
            image = RTileImage(texture->image, w, h);
        else if (texture->image_mode == WTP_CENTER)
            image = renderCentred(texture, w, h);
        else
            image = RScaleImage(texture->image, w, h);
        break;
    default:
        puts("ERROR in wTextureRenderImage()");
        RErrorText[0] = '\0'; /* nothing of the library failed */
        break;
    }

    if (!image) {
        wwarning(_("could not render texture: %s"), RErrorText);
        return nullptr;
    }

    // The relief is drawn into the image's own pixels after the texture. Codes not named here,
    // WREL_SUNKEN among them, leave the image flat.
    switch (relief) {
    case WREL_RAISED:
        RDrawBevel(image, RBevelRaised2);
        break;
    case WREL_DOUBLE_RAISED:
        RDrawBevel(image, RBevelRaised3);
        break;
    case WREL_ENTRY:
        drawEntryBevel(image);
        break;
    default:
        break;
    }
    return image;
}

// Renders and converts in one step. The caller owns the pixmap and must free it; None means that a
// step failed.
Pixmap wRenderTexturePixmap(ManagedScreen *scr, int width, int height, Texture *texture, int relief)
{
    RImage *image = wTextureRenderImage(texture, width, height, relief);
    if (!image) {
        wwarning(_("could not render texture: %s"), RErrorText);
        return None;
    }
    Pixmap pixmap = None;
    if (!RConvertImage(scr->rcontext, image, &pixmap)) {
        wwarning(_("error rendering image:%s"), RErrorText);
        // Reset explicitly, so that the caller gets None whatever the failed conversion left in
        // the variable.
        pixmap = None;
    }
    // The pixmap is on the server by now, so the client-side image is dropped after success and
    // failure alike.
    RDestroyImage(image);
    return pixmap;
}

// Fills a cached pixmap the first time it is needed. An existing one is kept even if the size or
// relief differs, so callers must free it and set the place to None after a change. A failed
// rendering leaves None, and the next call tries again.
void wEnsureTexturePixmap(ManagedScreen *scr, Texture *texture, Pixmap *place, int width,
                          int height, int relief)
{
    if (texture && *place == None)
        *place = wRenderTexturePixmap(scr, width, height, texture, relief);
}

void wDrawWindowBevel(Display *dpy, Drawable window, int width, int height, Texture *texture,
                      int relief)
{
    /* Only solid textures carry the bevel contexts. */
    if (!texture || !texture->light_gc)
        return;
    int w = width, h = height;
    switch (relief) {
    case WREL_RAISED:
    case WREL_DOUBLE_RAISED:
    case WREL_ENTRY:
        // Line ends are inclusive. In a window 10 by 6, the dim lines lie on row 4 and column 8,
        // the dark ones on row 5 and column 9, and the light ones on row 0 and column 0, stopping
        // short of the dark edges.
        XDrawLine(dpy, window, texture->dim_gc, 1, h - 2, w - 2, h - 2);
        XDrawLine(dpy, window, texture->dim_gc, w - 2, 1, w - 2, h - 2);
        XDrawLine(dpy, window, texture->dark_gc, 0, h - 1, w - 1, h - 1);
        XDrawLine(dpy, window, texture->dark_gc, w - 1, 0, w - 1, h - 1);
        XDrawLine(dpy, window, texture->light_gc, 0, 0, w - 2, 0);
        XDrawLine(dpy, window, texture->light_gc, 0, 0, 0, h - 2);
        if (relief == WREL_DOUBLE_RAISED) {
            // The inner light lines meet the dim ones at the top right and bottom left; being
            // drawn later, they win those two pixels.
            XDrawLine(dpy, window, texture->light_gc, 1, 1, w - 2, 1);
            XDrawLine(dpy, window, texture->light_gc, 1, 1, 1, h - 2);
        }
        break;
    case WREL_SUNKEN:
        // The light lines follow the dark ones and take the bottom left corner, while the right
        // one starts at 1 so that the top right corner stays dark.
        XDrawLine(dpy, window, texture->dark_gc, 0, 0, w - 1, 0);
        XDrawLine(dpy, window, texture->dark_gc, 0, 0, 0, h - 1);
        XDrawLine(dpy, window, texture->light_gc, 0, h - 1, w - 1, h - 1);
        XDrawLine(dpy, window, texture->light_gc, w - 1, 1, w - 1, h - 1);
        break;
    default:
        break;
    }
}
