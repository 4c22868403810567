/* lumra rendering context: choosing the visual, depth, colormap and drawable
 * of one screen, gamma from the environment, and the colour cube or grey
 * ramp allocated on colormapped visuals. The conversions that use the
 * context live in convert and xpixmap. */
#undef NDEBUG
#include "raster/rcontext.h"
#include "raster/rprivate.h"

#include <X11/Xatom.h>

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Builds and tears down the per-screen state with which images become pixels. RCreateContext
// copies the attributes, lets the environment override their gamma, settles visual, colormap and
// drawable, and then, by visual class, allocates colour entries or derives channel offsets. The
// order matters, because the entries depend on the gamma, colormap and depth settled before them.
// The steps share one RContext that starts zeroed, so RDestroyContext can also release a
// half-built one. A failed creation returns null and leaves its reason in RErrorText.
static const RContextAttributes defaultAttributes = {
    RC_RenderMode | RC_ColorsPerChannel | RC_Reserved, // 19
    RRenderDithered,
    4,
    0.0f,
    0.0f,
    0.0f,
    0,
    1,
};

// ---- gamma from the environment ----

// One number as "%f" reads it (leading blanks skipped), but always with a
// '.' decimal point: the program sets the locale before making its context.
static const char *readFloat(const char *s, float &value)
{
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\f' || *s == '\v')
        s++;
    const char *end = s + strlen(s);
    // from_chars rejects a leading plus, so one is dropped here and "+1.5" reads as 1.5. With a
    // minus behind it the plus stays, so that "+-1.5" fails instead of reading as -1.5.
    if (*s == '+' && s + 1 < end && s[1] != '-')
        s++;
    auto r = std::from_chars(s, end, value, std::chars_format::general);
    if (r.ec != std::errc())
        return nullptr;
    return r.ptr;
}

// "r/g/b" with all three numbers read; trailing text is ignored.
static bool parseGamma(const char *text, float gamma[3])
{
    const char *s = text;
    for (int i = 0; i < 3; i++) {
        if (i > 0) {
            // The slash must follow the number directly, while blanks after it are skipped by
            // readFloat: "1.2/ 1.2/ 1.2" passes, "1.2 /1.2/1.2" does not.
            if (*s != '/')
                return false;
            s++;
        }
        s = readFloat(s, gamma[i]);
        if (!s)
            return false;
    }
    return true;
}

// LUMRA_GAMMA counts for screen 0 alone and there hides LUMRA_GAMMA0; other screens read just the
// variable with their own number. A variable that is set but malformed is not passed over for the
// next one: it is reported and the gammas already in attr stay.
static void gammaFromEnvironment(RContextAttributes *attr, int screenNumber)
{
    const char *value = nullptr;
    char name[32];
    if (screenNumber == 0)
        value = getenv("LUMRA_GAMMA");
    if (!value) {
        snprintf(name, sizeof name, "LUMRA_GAMMA%d", screenNumber);
        value = getenv(name);
    }
    if (!value)
        return;
    // A local array, because parseGamma may fail after writing one or two numbers and attr must
    // not end up with a mix of old and new gammas.
    float g[3];
    if (parseGamma(value, g) && g[0] > 0 && g[1] > 0 && g[2] > 0) {
        attr->redGamma = g[0];
        attr->greenGamma = g[1];
        attr->blueGamma = g[2];
        attr->flags |= RC_GammaCorrection;
    } else {
        printf("lumra: invalid value(s) for gamma correction \"%s\"\n", value);
        fflush(stdout);
    }
}

// ---- colormaps and windows of non-default visuals ----

static unsigned long allocPixel(Display *dpy, Colormap cmap, unsigned short r, unsigned short g,
                                unsigned short b)
{
    XColor c;
    c.red = r;
    c.green = g;
    c.blue = b;
    c.flags = DoRed | DoGreen | DoBlue;
    return XAllocColor(dpy, cmap, &c) ? c.pixel : 0;
}

// A standard colormap of the visual from RGB_DEFAULT_MAP, else a new one.
static void findColormap(RContext *ctx, Window root)
{
    XStandardColormap *maps = nullptr;
    int count = 0;
    VisualID id = XVisualIDFromVisual(ctx->visual);
    if (XGetRGBColormaps(ctx->display, root, &maps, &count, XA_RGB_DEFAULT_MAP)) {
        for (int i = 0; i < count; i++) {
            if (maps[i].visualid != id || maps[i].colormap == None)
                continue;
            const XStandardColormap &m = maps[i];
            ctx->colormap = m.colormap;
            // Black and white of a standard colormap follow from its layout;
            // its cells need not be shareable.
            ctx->blackPixel = m.base_pixel;
            // With maxima of 255, multipliers 65536, 256 and 1 and base 0 this gives 0xffffff.
            ctx->whitePixel = m.base_pixel + m.red_max * m.red_mult + m.green_max * m.green_mult +
                              m.blue_max * m.blue_mult;
            XFree(maps);
            return;
        }
        XFree(maps);
    }
    ctx->colormap = XCreateColormap(ctx->display, root, ctx->visual, AllocNone);
    ctx->blackPixel = allocPixel(ctx->display, ctx->colormap, 0, 0, 0);
    ctx->whitePixel = allocPixel(ctx->display, ctx->colormap, 65535, 65535, 65535);
}

// The root window has the default depth and cannot stand in for another one in XCreateGC, so a 1
// by 1 window of the chosen visual is made and not mapped here. ctx->visual must be set before
// findColormap, and the colormap found before the window is created with it.
static void useVisual(RContext *ctx, const XVisualInfo &info, Window root, bool backPixel)
{
    ctx->visual = info.visual;
    ctx->depth = info.depth;
    ctx->visualClass = info.c_class;
    findColormap(ctx, root);
    XSetWindowAttributes wa;
    memset(&wa, 0, sizeof wa);
    wa.override_redirect = True;
    // Border and colormap have to be given: their defaults are copied from the parent, and
    // XCreateWindow fails with BadMatch when the depth or visual differs from the root's.
    wa.border_pixel = 0;
    wa.background_pixel = 0;
    wa.colormap = ctx->colormap;
    unsigned long mask =
        CWOverrideRedirect | CWBorderPixel | CWColormap | (backPixel ? CWBackPixel : 0);
    ctx->drawable = XCreateWindow(ctx->display, root, 1, 1, 1, 1, 0, info.depth, InputOutput,
                                  info.visual, mask, &wa);
}

static void useScreenDefaults(RContext *ctx)
{
    Display *dpy = ctx->display;
    int s = ctx->screenNumber;
    ctx->visual = DefaultVisual(dpy, s);
    ctx->depth = DefaultDepth(dpy, s);
    ctx->visualClass = ctx->visual->c_class;
    ctx->colormap = DefaultColormap(dpy, s);
    ctx->drawable = RootWindow(dpy, s);
    ctx->blackPixel = BlackPixel(dpy, s);
    ctx->whitePixel = WhitePixel(dpy, s);
}

// Among the visuals of one class: the last of depth 24, else the first deeper.
static const XVisualInfo *deepVisual(const XVisualInfo *list, int count)
{
    // Depths 32, 24, 24, 30 give the third entry; depths 32, 30 give the first.
    const XVisualInfo *found = nullptr;
    for (int i = 0; i < count; i++)
        if (list[i].depth == 24)
            found = &list[i];
    if (found)
        return found;
    for (int i = 0; i < count; i++)
        if (list[i].depth > 24)
            return &list[i];
    return nullptr;
}

// A visual asked for by id comes first, then the default-visual flag, then the search for a deep
// visual. An unknown id is not fatal: the error text is set and the choice goes on, so a usable
// context can come with a non-empty RErrorText. The id of the default visual falls through in the
// same way, without a message.
static void chooseVisual(RContext *ctx)
{
    Display *dpy = ctx->display;
    Window root = RootWindow(dpy, ctx->screenNumber);
    Visual *defaultVisual = DefaultVisual(dpy, ctx->screenNumber);
    XVisualInfo templ;
    memset(&templ, 0, sizeof templ);
    templ.screen = ctx->screenNumber;
    int count = 0;

    if (ctx->attributes->flags & RC_VisualID) {
        templ.visualid = ctx->attributes->visualID;
        XVisualInfo *info = XGetVisualInfo(dpy, VisualIDMask | VisualScreenMask, &templ, &count);
        if (!info || count == 0) {
            lumraSetError("invalid visual id %x\n", ctx->attributes->visualID);
        } else if (info[0].visual != defaultVisual) {
            useVisual(ctx, info[0], root, true);
            XFree(info);
            return;
        }
        if (info)
            XFree(info);
    }

    if (ctx->attributes->flags & RC_DefaultVisual) {
        useScreenDefaults(ctx);
        return;
    }
    const int classes[2] = {TrueColor, DirectColor};
    // TrueColor is searched to the end before DirectColor, so a 32-bit TrueColor visual beats a
    // 24-bit DirectColor one.
    for (int c : classes) {
        templ.c_class = c;
        XVisualInfo *info = XGetVisualInfo(dpy, VisualClassMask | VisualScreenMask, &templ, &count);
        const XVisualInfo *found = info ? deepVisual(info, count) : nullptr;
        if (found) {
            // The default visual already has the root window and the
            // default colormap.
            if (found->visual == defaultVisual)
                useScreenDefaults(ctx);
            else
                useVisual(ctx, *found, root, false);
            XFree(info);
            return;
        }
        if (info)
            XFree(info);
    }
    useScreenDefaults(ctx);
}

// ---- colour cube and grey ramp ----

// True when n^3 is more than 2^depth.
static bool cubeTooLarge(long n, int depth)
{
    if (n <= 0)
        return false;
    if (n > 2097151) // n^3 would not fit in 64 bits
        return true;
    long long cube = (long long)n * n * n;
    return depth < 62 && cube > (1LL << depth);
}

// Too many levels are cut to 2^(depth/3), whose cube fits into 2^depth: at depth 8, 7 levels would
// need 343 cells and become 4, which need 64. The new size is written back because the cube, the
// ramp and RDestroyContext compute their entry counts from it. At depth 2 the cut leaves 1 level,
// which is refused, since the level formula divides by n - 1.
static bool checkLevels(RContext *ctx)
{
    int n = ctx->attributes->colorsPerChannel;
    if (cubeTooLarge(n, ctx->depth)) {
        n = 1 << (ctx->depth / 3);
        ctx->attributes->colorsPerChannel = n;
    }
    if (n < 2 || cubeTooLarge(n, ctx->depth)) {
        lumraSetError("invalid colormap size %i", n);
        return false;
    }
    return true;
}

static int squaredDistance(const XColor &a, const XColor &b)
{
    int dr = (int(a.red) >> 8) - (int(b.red) >> 8);
    int dg = (int(a.green) >> 8) - (int(b.green) >> 8);
    int db = (int(a.blue) >> 8) - (int(b.blue) >> 8);
    return dr * dr + dg * dg + db * db;
}

// XColor.pad of an entry marks a share of its cell that the server granted
// us, so that releasing the context frees exactly those.
enum { SHARE_GRANTED = 1 };

// Allocates every entry read-only; entries that cannot have their own cell
// take the nearest existing cell of the colormap.
static bool allocateEntries(RContext *ctx, XColor *colors, int count)
{
    Display *dpy = ctx->display;
    bool *ok = (bool *)calloc(count, sizeof(bool));
    if (!ok) {
        lumraSetError("out of memory");
        return false;
    }
    bool anyFailed = false;
    for (int i = 0; i < count; i++) {
        colors[i].flags = DoRed | DoGreen | DoBlue;
        ok[i] = XAllocColor(dpy, ctx->colormap, &colors[i]) != 0;
        colors[i].pad = ok[i] ? SHARE_GRANTED : 0;
        if (!ok[i])
            anyFailed = true;
    }
    // The fallback waits until each entry has been asked for, so the colormap read below already
    // holds the cells just granted and they can serve as nearest colours too.
    if (anyFailed) {
        int cells = ctx->depth >= 8 ? 256 : 1 << ctx->depth;
        XColor avail[256];
        for (int i = 0; i < cells; i++) {
            avail[i].pixel = i;
            avail[i].flags = DoRed | DoGreen | DoBlue;
        }
        XQueryColors(dpy, ctx->colormap, avail, cells);
        for (int i = 0; i < count; i++) {
            if (ok[i])
                continue;
            int best = 0, bestDistance = 0;
            for (int c = 0; c < cells; c++) {
                int d = squaredDistance(colors[i], avail[c]);
                if (c == 0 || d < bestDistance) {
                    best = c;
                    bestDistance = d;
                }
            }
            // Even when no share of the cell can be had, its pixel shows the
            // nearest colour the colormap holds.
            colors[i] = avail[best];
            colors[i].flags = DoRed | DoGreen | DoBlue;
            colors[i].pad = 0;
            for (int attempt = 0; attempt < 2; attempt++) {
                // A copy is sent, so the entry keeps the nearest cell found above if the request
                // is refused, as when that cell is another client's private one and no cell is
                // free.
                XColor c = colors[i];
                if (XAllocColor(dpy, ctx->colormap, &c)) {
                    colors[i] = c;
                    colors[i].pad = SHARE_GRANTED;
                    break;
                }
            }
        }
    }
    free(ok);
    return true;
}

static unsigned short gammaCorrect(unsigned short c, float gamma)
{
    return (unsigned short)(65536.0 * pow(c / 65536.0, 1.0 / gamma));
}

// Level k of n becomes k * 65535 / (n - 1), which reaches both ends of the range: 4 levels give 0,
// 21845, 43690 and 65535. The array is handed to the context only after allocateEntries succeeds;
// until then it belongs to this function, which frees it on failure.
static bool allocateColorCube(RContext *ctx)
{
    if (!checkLevels(ctx))
        return false;
    int n = ctx->attributes->colorsPerChannel;
    int count = n * n * n;
    XColor *colors = (XColor *)calloc(count, sizeof(XColor));
    if (!colors) {
        lumraSetError("out of memory");
        return false;
    }
    const RContextAttributes *a = ctx->attributes;
    bool gamma =
        (a->flags & RC_GammaCorrection) && a->redGamma > 0 && a->greenGamma > 0 && a->blueGamma > 0;
    for (int r = 0; r < n; r++)
        for (int g = 0; g < n; g++)
            for (int b = 0; b < n; b++) {
                // Red varies slowest and blue fastest: with n = 4, levels (1, 2, 3) are entry 27.
                XColor &c = colors[(r * n + g) * n + b];
                c.red = (unsigned short)(r * 65535 / (n - 1));
                c.green = (unsigned short)(g * 65535 / (n - 1));
                c.blue = (unsigned short)(b * 65535 / (n - 1));
                if (gamma) {
                    c.red = gammaCorrect(c.red, a->redGamma);
                    c.green = gammaCorrect(c.green, a->greenGamma);
                    c.blue = gammaCorrect(c.blue, a->blueGamma);
                }
            }
    if (!allocateEntries(ctx, colors, count)) {
        free(colors);
        return false;
    }
    ctx->colors = colors;
    return true;
}

// GrayScale gets n^3 greys, as many as a cube has, so RDestroyContext can count the entries of
// both writable classes in one way. StaticGray takes all levels of its depth and ignores
// colorsPerChannel; from 256 levels on it also drops dithering.
static bool allocateGreyRamp(RContext *ctx)
{
    long levels;
    if (ctx->visualClass == GrayScale) {
        if (!checkLevels(ctx))
            return false;
        int n = ctx->attributes->colorsPerChannel;
        levels = (long)n * n * n;
    } else {
        // The quantisation tables hold at most 65536 levels.
        if (ctx->depth > 16) {
            lumraSetError("invalid colormap size %i", ctx->depth);
            return false;
        }
        levels = 1L << ctx->depth;
        if (levels > 255)
            ctx->attributes->renderMode = RRenderBestMatch;
    }
    if (levels < 2) {
        lumraSetError("invalid colormap size %i", (int)levels);
        return false;
    }
    XColor *colors = (XColor *)calloc(levels, sizeof(XColor));
    if (!colors) {
        lumraSetError("out of memory");
        return false;
    }
    for (long i = 0; i < levels; i++) {
        unsigned short v = (unsigned short)(i * 65535 / (levels - 1));
        colors[i].red = colors[i].green = colors[i].blue = v;
    }
    if (!allocateEntries(ctx, colors, (int)levels)) {
        free(colors);
        return false;
    }
    ctx->colors = colors;
    return true;
}

static int trailingZeros(unsigned long mask)
{
    // The builtin is undefined for 0, hence the test. For other masks the result is the shift of
    // the channel's lowest bit: 0xf800 gives 11.
    return mask ? __builtin_ctzl(mask) : 0;
}

// ---- creation ----

RContext *RCreateContext(Display *dpy, int screenNumber, const RContextAttributes *attributes)
{
    // Drops the text of an earlier call, so that what is there afterwards comes from this one.
    RErrorText[0] = 0;
    RContext *ctx = (RContext *)calloc(1, sizeof(RContext));
    if (!ctx) {
        lumraSetError("out of memory");
        return nullptr;
    }
    // A private copy, because gamma, level count and render mode may be changed below and the
    // caller's attributes must stay as they are.
    ctx->attributes = (RContextAttributes *)malloc(sizeof(RContextAttributes));
    if (!ctx->attributes) {
        free(ctx);
        lumraSetError("out of memory");
        return nullptr;
    }
    *ctx->attributes = attributes ? *attributes : defaultAttributes;
    ctx->display = dpy;
    ctx->screenNumber = screenNumber;

    gammaFromEnvironment(ctx->attributes, screenNumber);
    chooseVisual(ctx);

    XGCValues gcv;
    gcv.function = GXcopy;
    gcv.graphics_exposures = False;
    // A GC works only with drawables of the same root and depth as the one it was made for, so
    // this has to follow chooseVisual. Exposures are off to keep copies from queueing events.
    ctx->copyGC = XCreateGC(dpy, ctx->drawable, GCFunction | GCGraphicsExposures, &gcv);

    bool ok = true;
    switch (ctx->visualClass) {
    case PseudoColor:
    case StaticColor:
        ok = allocateColorCube(ctx);
        break;
    case GrayScale:
    case StaticGray:
        ok = allocateGreyRamp(ctx);
        break;
    case TrueColor:
        ctx->redOffset = trailingZeros(ctx->visual->red_mask);
        ctx->greenOffset = trailingZeros(ctx->visual->green_mask);
        ctx->blueOffset = trailingZeros(ctx->visual->blue_mask);
        if (ctx->depth >= 24)
            ctx->attributes->renderMode = RRenderBestMatch;
        break;
    default:
        break;
    }
    if (!ok) {
        // The message is put aside so that nothing in the teardown can replace the reason for the
        // failure.
        char saved[RERRORTEXT_SIZE];
        memcpy(saved, RErrorText, RERRORTEXT_SIZE);
        RDestroyContext(ctx);
        memcpy(RErrorText, saved, RERRORTEXT_SIZE);
        return nullptr;
    }
    return ctx;
}

void RDestroyContext(RContext *ctx)
{
    if (!ctx)
        return;
    Display *dpy = ctx->display;
    int s = ctx->screenNumber;
    // True for a published standard colormap as well; those are told apart further down, before
    // XFreeColormap.
    bool ownColormap = ctx->colormap != None && ctx->colormap != DefaultColormap(dpy, s);
    RReleaseSharedPut(ctx);
    if (ctx->colors) {
        // Fallback entries may point at cells that others own: only granted
        // shares are given back. A colormap of our own goes as a whole.
        bool dynamic = ctx->visualClass == PseudoColor || ctx->visualClass == GrayScale;
        // The static classes have read-only cells and nothing to give back. The count is computed
        // afresh, so colorsPerChannel must not change during the life of the context.
        if (dynamic && !ownColormap) {
            int n = ctx->attributes->colorsPerChannel;
            int count = n * n * n;
            for (int i = 0; i < count; i++)
                if (ctx->colors[i].pad == SHARE_GRANTED)
                    XFreeColors(dpy, ctx->colormap, &ctx->colors[i].pixel, 1, 0);
        }
        free(ctx->colors);
    }
    if (ctx->copyGC)
        XFreeGC(dpy, ctx->copyGC);
    if (ctx->drawable != None && ctx->drawable != RootWindow(dpy, s))
        XDestroyWindow(dpy, ctx->drawable);
    if (ownColormap) {
        // A standard colormap belongs to whoever published it.
        bool standard = false;
        XStandardColormap *maps = nullptr;
        int count = 0;
        if (XGetRGBColormaps(dpy, RootWindow(dpy, s), &maps, &count, XA_RGB_DEFAULT_MAP)) {
            for (int i = 0; i < count; i++)
                if (maps[i].colormap == ctx->colormap)
                    standard = true;
            XFree(maps);
        }
        if (!standard)
            XFreeColormap(dpy, ctx->colormap);
    }
    free(ctx->attributes);
    free(ctx);
}
