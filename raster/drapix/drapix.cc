/* drapix: puts an image file on the root window as its background, scaled
 * to the screen with a filter (-s), tiled (-t) or centred on black (-e), converted with N
 * colours per channel on colour-mapped screens (-c N). The pixmap outlives
 * the program and is published in _XROOTPMAP_ID and ESETROOT_PMAP_ID; the
 * pixmap that an earlier run left there is freed. */
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "raster/lumra.h"

namespace {

const char *program = "drapix";

void error(const char *format, const char *a = "", const char *b = "")
{
    fprintf(stderr, "%s error: ", program);
    fprintf(stderr, format, a, b);
    fputc('\n', stderr);
}

void usage(FILE *to)
{
    fprintf(to, "usage: %s -s|-t|-e -c N FILE\n", program);
}

void help()
{
    usage(stdout);
    printf("Puts FILE on the root window as its background.\n"
           "  -s         scale to the screen, filtered\n"
           "  -t         tile from the top left corner\n"
           "  -e         centre on black, cut where larger than the screen\n"
           "  -c N       N colours per channel on colour-mapped screens\n"
           "  -h, --help this text\n");
}

enum Mode { Scale, Tile, Centre };

struct Arguments {
    bool help = false;
    Mode mode = Scale;
    int colors = 0;
    const char *file = nullptr;
};

bool parse(int argc, char **argv, Arguments &args)
{
    bool haveMode = false, haveColors = false;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (!strcmp(a, "-h") || !strcmp(a, "--help")) {
            args.help = true;
            return true;
        }
        if (!strcmp(a, "-s") || !strcmp(a, "-t") || !strcmp(a, "-e")) {
            if (haveMode)
                return false;
            haveMode = true;
            args.mode = a[1] == 's' ? Scale : a[1] == 't' ? Tile : Centre;
        } else if (!strcmp(a, "-c")) {
            if (haveColors || ++i >= argc)
                return false;
            char *end;
            errno = 0;
            long n = strtol(argv[i], &end, 10);
            if (end == argv[i] || *end || errno || n < 1)
                return false;
            // More levels than an 8-bit channel has change nothing.
            args.colors = n > 256 ? 256 : (int)n;
            haveColors = true;
        } else if (a[0] == '-' && a[1] != 0) {
            return false;
        } else {
            if (args.file)
                return false;
            args.file = a;
        }
    }
    return haveMode && haveColors && args.file;
}

// Composites an image with alpha over black, exactly, and drops the alpha
// plane: the root window shows no transparency.
void flattenOnBlack(RImage *image)
{
    if (!image->data[3])
        return;
    size_t count = (size_t)image->width * image->height;
    for (size_t i = 0; i < count; i++) {
        unsigned a = image->data[3][i];
        for (int c = 0; c < 3; c++)
            image->data[c][i] = (unsigned char)((image->data[c][i] * a + 127) / 255);
    }
    free(image->data[3]);
    image->data[3] = nullptr;
}

// The image in the middle of a black width x height image, cut where it is
// larger than that.
RImage *centre(RImage *image, unsigned width, unsigned height)
{
    RImage *out = RCreateImage(width, height, 0);
    if (!out)
        return nullptr;
    RColor black = {0, 0, 0, 255};
    RFillImage(out, &black);
    unsigned sx = 0, sy = 0, dx = 0, dy = 0, w = image->width, h = image->height;
    if (w > width) {
        sx = (w - width) / 2;
        w = width;
    } else {
        dx = (width - w) / 2;
    }
    if (h > height) {
        sy = (h - height) / 2;
        h = height;
    } else {
        dy = (height - h) / 2;
    }
    RBlendArea(out, image, (int)sx, (int)sy, w, h, (int)dx, (int)dy);
    return out;
}

bool ignoreErrors = false;

// The context lives until exit: its colours are the pixmap's on colour-mapped
// screens and stay allocated with it.
RContext *context = nullptr;

int errorHandler(Display *dpy, XErrorEvent *event)
{
    if (ignoreErrors)
        return 0;
    char text[256];
    XGetErrorText(dpy, event->error_code, text, sizeof(text));
    error("X error: %s", text);
    exit(1);
}

// The pixmap id in a PIXMAP property of format 32, or None.
Pixmap readPixmapProperty(Display *dpy, Window root, Atom property)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    Pixmap pixmap = None;
    if (XGetWindowProperty(dpy, root, property, 0, 1, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        type == XA_PIXMAP && format == 32 && count == 1 && data)
        pixmap = *(Pixmap *)data;
    if (data)
        XFree(data);
    return pixmap;
}

// A pixmap left by an earlier run is named by both properties; killing the
// client that made it (a connection kept with RetainPermanent) frees it and
// everything else that run kept.
void freePrevious(Display *dpy, Window root, Atom rootId, Atom esetrootId, Pixmap current)
{
    Pixmap a = readPixmapProperty(dpy, root, rootId);
    Pixmap b = readPixmapProperty(dpy, root, esetrootId);
    if (a == None || a != b || a == current)
        return;
    ignoreErrors = true; // the pixmap may be gone already
    XKillClient(dpy, a);
    XSync(dpy, False);
    ignoreErrors = false;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 0 && argv[0] && argv[0][0])
        program = argv[0];
    Arguments args;
    if (!parse(argc, argv, args)) {
        usage(stderr);
        return 1;
    }
    if (args.help) {
        help();
        return 0;
    }

    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        error("could not open display \"%s\"", XDisplayName(nullptr));
        return 1;
    }
    XSetErrorHandler(errorHandler);
    int screen = DefaultScreen(dpy);
    Window root = RootWindow(dpy, screen);

    // The root window's visual: the pixmap must match the window it is the
    // background of.
    RContextAttributes attributes;
    memset(&attributes, 0, sizeof(attributes));
    attributes.flags = RC_RenderMode | RC_ColorsPerChannel | RC_DefaultVisual;
    attributes.renderMode = RRenderDithered;
    attributes.colorsPerChannel = args.colors;
    context = RCreateContext(dpy, screen, &attributes);
    if (!context) {
        error("could not initialize graphics: %s", RErrorText);
        XCloseDisplay(dpy);
        return 1;
    }

    // A picture that will be scaled down to the screen is decoded at no more
    // than it needs (JPEG files only). Whatever the mode, no more than four
    // screens' worth of pixels is ever shown or tiled from, so a larger
    // picture is refused from its header before it is decoded.
    const unsigned long screenPixels =
        (unsigned long)DisplayWidth(dpy, screen) * (unsigned long)DisplayHeight(dpy, screen);
    RImage *image =
        args.mode == Scale
            ? RLoadImageWithin(context, args.file, 0, (unsigned)DisplayWidth(dpy, screen),
                               (unsigned)DisplayHeight(dpy, screen), 4 * screenPixels, nullptr)
            : RLoadImageWithin(context, args.file, 0, 0, 0, 4 * screenPixels, nullptr);
    if (!image) {
        error("could not load image \"%s\": %s", args.file, RErrorText);
        XCloseDisplay(dpy);
        return 1;
    }
    flattenOnBlack(image);

    unsigned width = (unsigned)DisplayWidth(dpy, screen),
             height = (unsigned)DisplayHeight(dpy, screen);
    RImage *shown = nullptr;
    switch (args.mode) {
    case Scale:
        shown = RSmoothScaleImage(image, width, height);
        break;
    case Tile:
        shown = RTileImage(image, width, height);
        break;
    case Centre:
        shown = centre(image, width, height);
        break;
    }
    RDestroyImage(image);
    if (!shown) {
        error("could not render background: %s", RErrorText);
        XCloseDisplay(dpy);
        return 1;
    }

    Pixmap pixmap;
    bool converted = RConvertImage(context, shown, &pixmap);
    RDestroyImage(shown);
    if (!converted) {
        error("could not render background: %s", RErrorText);
        XCloseDisplay(dpy);
        return 1;
    }

    Atom rootId = XInternAtom(dpy, "_XROOTPMAP_ID", False);
    Atom esetrootId = XInternAtom(dpy, "ESETROOT_PMAP_ID", False);
    XGrabServer(dpy);
    XSetWindowBackgroundPixmap(dpy, root, pixmap);
    XClearWindow(dpy, root);
    freePrevious(dpy, root, rootId, esetrootId, pixmap);
    XChangeProperty(dpy, root, rootId, XA_PIXMAP, 32, PropModeReplace, (unsigned char *)&pixmap, 1);
    XChangeProperty(dpy, root, esetrootId, XA_PIXMAP, 32, PropModeReplace, (unsigned char *)&pixmap,
                    1);
    XUngrabServer(dpy);

    // The pixmap, and the colours it uses on colour-mapped screens, stay
    // after the connection closes, until the next run frees them; the
    // conversion's shared segment must not.
    RReleaseSharedPut(context);
    XSetCloseDownMode(dpy, RetainPermanent);
    XCloseDisplay(dpy);
    return 0;
}
