// Rendering context: visual choice, drawable and colormap, gamma from the
// environment, the colour cube and grey ramp and their allocation fallback.
#include "testkit/capture.h"
#include "testkit/raster.h"

#include <X11/Xatom.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace testkit;

namespace {

using ContextTrue24 = On<24, TrueColor>;
using ContextTrue16 = On<16, TrueColor>;
using ContextPseudo8 = On<8, PseudoColor>;
using ContextGray8 = On<8, GrayScale>;
using ContextStaticGray8 = On<8, StaticGray>;

// A server with two screens: 24-bit TrueColor and 8-bit PseudoColor.
class ContextTwoScreens : public testkit::XTest {
  protected:
    testkit::XvfbOptions serverOptions() override
    {
        testkit::XvfbOptions o;
        o.width = 64;
        o.height = 64;
        // Xvfb takes one -screen option for each screen; this one adds screen 1 beside the 64 by
        // 64 screen 0 set above.
        o.extraArgs = {"-screen", "1", "64x64x8"};
        return o;
    }
};

// What the deep-visual search should find on screen 0.
VisualID expectedDeepVisual(Display *dpy)
{
    // Works out the answer of deepVisual on its own, noting both candidates in one pass: the last
    // visual of depth 24 and the first deeper one. A class is left only when it has neither, and 0
    // means that no class had one.
    for (int cls : {TrueColor, DirectColor}) {
        XVisualInfo t = {};
        t.screen = 0;
        t.c_class = cls;
        int n = 0;
        XVisualInfo *v = XGetVisualInfo(dpy, VisualScreenMask | VisualClassMask, &t, &n);
        VisualID last24 = 0, firstDeeper = 0;
        for (int i = 0; i < n; i++) {
            if (v[i].depth == 24)
                last24 = v[i].visualid;
            if (v[i].depth > 24 && !firstDeeper)
                firstDeeper = v[i].visualid;
        }
        if (v)
            XFree(v);
        if (last24)
            return last24;
        if (firstDeeper)
            return firstDeeper;
    }
    return 0;
}

// Checks what useVisual creates against the server's own view of the window. The ASSERT returns
// from this helper only, so the calling test goes on after a failure here.
void expectOwnWindow(Display *dpy, const RContext *ctx)
{
    EXPECT_NE(ctx->drawable, DefaultRootWindow(dpy));
    EXPECT_NE(ctx->colormap, DefaultColormap(dpy, 0));
    XWindowAttributes wa;
    ASSERT_TRUE(XGetWindowAttributes(dpy, ctx->drawable, &wa));
    EXPECT_EQ(wa.x, 1);
    EXPECT_EQ(wa.y, 1);
    EXPECT_EQ(wa.width, 1);
    EXPECT_EQ(wa.height, 1);
    EXPECT_EQ(wa.border_width, 0);
    EXPECT_TRUE(wa.override_redirect);
    EXPECT_EQ(wa.visual, ctx->visual);
    EXPECT_EQ(wa.colormap, ctx->colormap);
}

// Looks at screen 0 alone, so it does not suit a context made for another screen.
void expectScreenDefaults(Display *dpy, const RContext *ctx)
{
    EXPECT_EQ(ctx->visual, DefaultVisual(dpy, 0));
    EXPECT_EQ(ctx->depth, DefaultDepth(dpy, 0));
    EXPECT_EQ(ctx->drawable, DefaultRootWindow(dpy));
    EXPECT_EQ(ctx->colormap, DefaultColormap(dpy, 0));
    EXPECT_EQ(ctx->blackPixel, BlackPixel(dpy, 0));
    EXPECT_EQ(ctx->whitePixel, WhitePixel(dpy, 0));
}

// The 8 significant bits that the server keeps of a 16-bit component.
unsigned top8(unsigned short v)
{
    return v >> 8;
}

} // namespace

// Null attributes select the built-in defaults, which ask for no particular visual and so lead to
// the deep-visual search. Whether that ends in a separate window or in the screen defaults depends
// on the order of the server's visual list, hence the two branches.
TEST_F(ContextTrue24, DefaultsChooseTheLastDepth24TrueColorVisualAndBestMatch)
{
    RContext *ctx = context(nullptr);
    ASSERT_NE(ctx, nullptr) << RErrorText;
    VisualID want = expectedDeepVisual(dpy);
    EXPECT_EQ(XVisualIDFromVisual(ctx->visual), want);
    EXPECT_EQ(ctx->visualClass, TrueColor);
    EXPECT_EQ(ctx->depth, 24);
    if (want != XVisualIDFromVisual(DefaultVisual(dpy, 0))) {
        expectOwnWindow(dpy, ctx);
    } else {
        expectScreenDefaults(dpy, ctx);
    }
    // The defaults, with dithering dropped at depth 24.
    EXPECT_EQ(ctx->attributes->flags, 19);
    EXPECT_EQ(ctx->attributes->renderMode, RRenderBestMatch);
    EXPECT_EQ(ctx->attributes->colorsPerChannel, 4);
    EXPECT_EQ(ctx->attributes->reserved, 1);
    // The offsets are the trailing zeros of the masks 0xff0000, 0xff00 and 0xff.
    EXPECT_EQ(ctx->redOffset, 16);
    EXPECT_EQ(ctx->greenOffset, 8);
    EXPECT_EQ(ctx->blueOffset, 0);
    EXPECT_EQ(ctx->colors, nullptr);
    // Black and white of the colormap in use.
    EXPECT_EQ(ctx->blackPixel, 0u);
    EXPECT_EQ(ctx->whitePixel, 0xffffffu);
}

// Walks through the order of decisions in chooseVisual: a valid id of another visual wins, then
// comes the default flag, then the search. The DirectColor visual serves as the other one because
// the search looks at TrueColor first, so ending there shows that the id was followed.
TEST_F(ContextTrue24, VisualByIdAndTheDefaultVisualFlag)
{
    VisualID deflt = XVisualIDFromVisual(DefaultVisual(dpy, 0));
    XVisualInfo t = {};
    t.screen = 0;
    t.c_class = DirectColor;
    int n = 0;
    XVisualInfo *dc = XGetVisualInfo(dpy, VisualScreenMask | VisualClassMask, &t, &n);
    ASSERT_GT(n, 0);
    VisualID direct = dc[0].visualid;
    XFree(dc);

    struct Case {
        const char *what;
        int flags;
        VisualID id;
        VisualID want; // 0: the deep-visual search
        const char *error;
    } cases[] = {
        {"default visual flag", RC_DefaultVisual, 0, deflt, ""},
        {"id of the default visual: as if none", RC_VisualID, unsigned(deflt), 0, ""},
        {"id of another visual", RC_VisualID, unsigned(direct), direct, ""},
        {"id of another visual wins over the default flag", RC_VisualID | RC_DefaultVisual,
         unsigned(direct), direct, ""},
        {"unknown id", RC_VisualID, 0x7777, 0, "invalid visual id 7777\n"},
        {"unknown id with the default flag", RC_VisualID | RC_DefaultVisual, 0x7777, deflt,
         "invalid visual id 7777\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RContextAttributes a = attributes(c.flags, RRenderDithered, 4);
        a.visualID = unsigned(c.id);
        ContextPtr holder(RCreateContext(dpy, 0, &a));
        RContext *ctx = holder.get();
        ASSERT_NE(ctx, nullptr) << RErrorText;
        // The context exists in each case, even after an unknown id; the text is then a remark
        // beside a good result and not the reason for a null one. The other cases must leave it
        // empty.
        EXPECT_STREQ(RErrorText, c.error);
        VisualID want = c.want ? c.want : expectedDeepVisual(dpy);
        EXPECT_EQ(XVisualIDFromVisual(ctx->visual), want);
        // Compares the visual and not the flag, because the search may also end at the default
        // visual, which then has to come with the root window and the default colormap.
        if (want == deflt)
            expectScreenDefaults(dpy, ctx);
        else
            expectOwnWindow(dpy, ctx);
        if (want == direct) {
            EXPECT_EQ(ctx->visualClass, DirectColor);
            // A window of a visual asked for by id has background pixel 0:
            // nothing to observe beyond its creation; the conversion refuses
            // DirectColor.
            RImage *img = RCreateImage(2, 2, 0);
            memset(img->data[0], 0, 4);
            memset(img->data[1], 0, 4);
            memset(img->data[2], 0, 4);
            Pixmap p = None;
            EXPECT_FALSE(RConvertImage(ctx, img, &p));
            EXPECT_STREQ(RErrorText, ":could not convert RImage to XImage");
            RDestroyImage(img);
        }
    }
}

// The map has to be published on the root window before the context is made, since findColormap
// reads the property during creation. Its layout puts white at 255 * 65536 + 255 * 256 + 255 =
// 0xffffff.
TEST_F(ContextTrue24, StandardColormapOfTheChosenVisualIsUsed)
{
    VisualID deep = expectedDeepVisual(dpy);
    if (deep == XVisualIDFromVisual(DefaultVisual(dpy, 0)))
        GTEST_SKIP() << "the deep visual is the default one";
    XVisualInfo t = {};
    t.visualid = deep;
    int n = 0;
    XVisualInfo *v = XGetVisualInfo(dpy, VisualIDMask, &t, &n);
    ASSERT_EQ(n, 1);
    Colormap published = XCreateColormap(dpy, DefaultRootWindow(dpy), v[0].visual, AllocNone);
    XFree(v);
    XStandardColormap map = {};
    map.colormap = published;
    map.red_max = 255;
    map.red_mult = 65536;
    map.green_max = 255;
    map.green_mult = 256;
    map.blue_max = 255;
    map.blue_mult = 1;
    map.base_pixel = 0;
    map.visualid = deep;
    XSetRGBColormaps(dpy, DefaultRootWindow(dpy), &map, 1, XA_RGB_DEFAULT_MAP);

    ContextPtr ctx(RCreateContext(dpy, 0, nullptr));
    ASSERT_TRUE(ctx) << RErrorText;
    EXPECT_EQ(XVisualIDFromVisual(ctx->visual), deep);
    EXPECT_EQ(ctx->colormap, published);
    // Black and white follow from the map's layout.
    EXPECT_EQ(ctx->blackPixel, 0u);
    EXPECT_EQ(ctx->whitePixel, 0xffffffu);
    ctx.reset();
    // The published colormap belongs to its publisher and outlives the
    // context.
    IgnoreXErrors errors(dpy);
    // XQueryColor waits for the server's answer, so an error about a freed colormap would have
    // been counted by the time it returns. The context must be gone by then, or the query would
    // prove nothing.
    XColor c;
    c.pixel = 0;
    XQueryColor(dpy, published, &c);
    EXPECT_EQ(errors.errors(), 0);
}

// The default-visual flag keeps the search from taking a deeper visual that the server may offer
// as well. The offsets belong to the masks 0xf800, 0x07e0 and 0x001f, and the requested dithering
// survives because RCreateContext replaces it only from depth 24 on.
TEST_F(ContextTrue16, TrueColor565KeepsDitheringAndFindsTheOffsets)
{
    RContextAttributes a = attributes(RC_DefaultVisual, RRenderDithered, 4);
    RContext *ctx = context(&a);
    ASSERT_NE(ctx, nullptr) << RErrorText;
    EXPECT_EQ(ctx->visualClass, TrueColor);
    EXPECT_EQ(ctx->depth, 16);
    EXPECT_EQ(ctx->attributes->renderMode, RRenderDithered);
    EXPECT_EQ(ctx->redOffset, 11);
    EXPECT_EQ(ctx->greenOffset, 5);
    EXPECT_EQ(ctx->blueOffset, 0);
}

// Xvfb adds 32-bit TrueColor visuals to an 8-bit screen with a grey default.
TEST_F(ContextStaticGray8, DeepTrueColorVisualIsPreferredToAnEightBitDefault)
{
    RContext *ctx = context(nullptr);
    ASSERT_NE(ctx, nullptr) << RErrorText;
    VisualID want = expectedDeepVisual(dpy);
    if (!want)
        GTEST_SKIP() << "the server offers no deep TrueColor visual";
    EXPECT_EQ(XVisualIDFromVisual(ctx->visual), want);
    EXPECT_EQ(ctx->visualClass, TrueColor);
    EXPECT_GE(ctx->depth, 24);
    expectOwnWindow(dpy, ctx);
    // Black and white allocated in the new colormap.
    XColor c;
    c.pixel = ctx->whitePixel;
    XQueryColor(dpy, ctx->colormap, &c);
    // The sum reaches 765 only if all three components are at 255, so one comparison covers them;
    // a sum of 0 does the same for black.
    EXPECT_EQ(top8(c.red) + top8(c.green) + top8(c.blue), 3u * 255u);
    c.pixel = ctx->blackPixel;
    XQueryColor(dpy, ctx->colormap, &c);
    EXPECT_EQ(top8(c.red) + top8(c.green) + top8(c.blue), 0u);

    // The same server with the default-visual flag: the search is skipped and the 8-bit grey
    // default is used although a deeper visual exists.
    RContextAttributes a = attributes(RC_DefaultVisual, RRenderDithered, 4);
    RContext *def = context(&a);
    ASSERT_NE(def, nullptr) << RErrorText;
    EXPECT_EQ(def->visualClass, StaticGray);
    expectScreenDefaults(dpy, def);
}

// An 8-bit colormap has 256 cells. Sizes 2, 4 and 5 need 8, 64 and 125 and are kept, while 7 would
// need 343 and 300 far more, so both are cut to 1 << (8 / 3) = 4 levels.
TEST_F(ContextPseudo8, ColourCubeSizeEntriesAndOrder)
{
    struct Case {
        int requested, levels;
    } cases[] = {{4, 4}, {2, 2}, {5, 5}, {7, 4}, {300, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.requested);
        RContextAttributes a = attributes(RC_DefaultVisual, RRenderDithered, c.requested);
        ContextPtr holder(RCreateContext(dpy, 0, &a));
        RContext *ctx = holder.get();
        ASSERT_NE(ctx, nullptr) << RErrorText;
        int n = c.levels;
        EXPECT_EQ(ctx->attributes->colorsPerChannel, n);
        EXPECT_EQ(ctx->attributes->renderMode, RRenderDithered);
        ASSERT_NE(ctx->colors, nullptr);
        for (int r = 0; r < n; r++)
            for (int g = 0; g < n; g++)
                for (int b = 0; b < n; b++) {
                    const XColor &e = ctx->colors[(r * n + g) * n + b];
                    XColor cell;
                    cell.pixel = e.pixel;
                    XQueryColor(dpy, ctx->colormap, &cell);
                    // For 4 levels the expected upper bytes are 0, 85, 170 and 255. They are
                    // compared with the server's cell and with the stored entry, since XAllocColor
                    // writes the granted colour back into the entry.
                    unsigned want[3] = {top8(r * 65535 / (n - 1)), top8(g * 65535 / (n - 1)),
                                        top8(b * 65535 / (n - 1))};
                    EXPECT_EQ(top8(cell.red), want[0]);
                    EXPECT_EQ(top8(cell.green), want[1]);
                    EXPECT_EQ(top8(cell.blue), want[2]);
                    EXPECT_EQ(top8(e.red), want[0]);
                    EXPECT_EQ(top8(e.green), want[1]);
                    EXPECT_EQ(top8(e.blue), want[2]);
                }
    }
}

// Sizes below 2 are not too large for the colormap, so they are not adjusted and the message shows
// the number that was asked for. With 1 level the step between levels would divide by zero.
TEST_F(ContextPseudo8, ImpossibleColourCubeFailsTheContext)
{
    for (int n : {1, 0, -3}) {
        SCOPED_TRACE(n);
        RContextAttributes a = attributes(RC_DefaultVisual, RRenderDithered, n);
        EXPECT_EQ(context(&a), nullptr);
        EXPECT_EQ(std::string(RErrorText), "invalid colormap size " + std::to_string(n));
    }
}

// Three different gammas show a mix-up of channels at once. The middle level is 32767: red at
// gamma 2.0 rises to 46340, green at 1.0 stays, and blue at 0.5 falls to 16383, so the upper bytes
// are 181, 127 and 63.
TEST_F(ContextPseudo8, GammaShapesTheColourCube)
{
    testkit::ScopedEnv gamma("LUMRA_GAMMA", "2.0/1.0/0.5");
    RContextAttributes a = attributes(RC_DefaultVisual, RRenderDithered, 3);
    RContext *ctx = context(&a);
    ASSERT_NE(ctx, nullptr) << RErrorText;
    EXPECT_TRUE(ctx->attributes->flags & RC_GammaCorrection);
    EXPECT_FLOAT_EQ(ctx->attributes->redGamma, 2.0f);
    EXPECT_FLOAT_EQ(ctx->attributes->greenGamma, 1.0f);
    EXPECT_FLOAT_EQ(ctx->attributes->blueGamma, 0.5f);
    auto corrected = [](int k, double g) {
        unsigned short c = (unsigned short)(k * 65535 / 2);
        return (unsigned)(65536.0 * pow(c / 65536.0, 1.0 / g));
    };
    // The diagonal entries are 0, 13 and 26, and each shows the same level in all three channels.
    for (int k = 0; k < 3; k++) {
        // Entry (k, k, k) of the 3-level cube.
        const XColor &e = ctx->colors[(k * 3 + k) * 3 + k];
        XColor cell;
        cell.pixel = e.pixel;
        XQueryColor(dpy, ctx->colormap, &cell);
        EXPECT_EQ(top8(cell.red), corrected(k, 2.0) >> 8) << k;
        EXPECT_EQ(top8(cell.green), corrected(k, 1.0) >> 8) << k;
        EXPECT_EQ(top8(cell.blue), corrected(k, 0.5) >> 8) << k;
    }
    // 1 of 2 levels at gamma 2: 65536 * sqrt(0.5) = 46340.
    EXPECT_EQ(corrected(1, 2.0), 46340u);
}

// Each row sets the three variables and names the gamma that should win. Once a variable is found,
// a bad value in it is reported and does not lead on to the numbered one.
TEST_F(ContextTwoScreens, GammaVariablesByScreen)
{
    int screens = ScreenCount(dpy);
    ASSERT_EQ(screens, 2);
    struct Case {
        const char *what;
        const char *gamma, *gamma0, *gamma1;
        int screen;
        float want; // 0: the attributes' gammas stay
        bool message;
    } cases[] = {
        {"screen 0 reads LUMRA_GAMMA", "2/2/2", "3/3/3", nullptr, 0, 2, false},
        {"screen 0 falls back to LUMRA_GAMMA0", nullptr, "3/3/3", nullptr, 0, 3, false},
        {"screen 1 reads LUMRA_GAMMA1 only", "2/2/2", nullptr, "1.5/1.5/1.5", 1, 1.5f, false},
        {"screen 1 ignores LUMRA_GAMMA", "2/2/2", nullptr, nullptr, 1, 0, false},
        {"a missing third value", "1.0/2.0", nullptr, nullptr, 0, 0, true},
        {"a zero value", "0/1/1", nullptr, nullptr, 0, 0, true},
        {"a negative value", "1/-1/1", nullptr, nullptr, 0, 0, true},
        {"words", "bright", nullptr, nullptr, 0, 0, true},
        {"blanks before numbers", " 1.2/ 1.2/ 1.2", nullptr, nullptr, 0, 1.2f, false},
        {"trailing text is ignored", "1.25/1.25/1.25 and more", nullptr, nullptr, 0, 1.25f, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testkit::ScopedEnv g("LUMRA_GAMMA", c.gamma), g0("LUMRA_GAMMA0", c.gamma0),
            g1("LUMRA_GAMMA1", c.gamma1);
        RContextAttributes a =
            attributes(RC_DefaultVisual | RC_GammaCorrection, RRenderDithered, 4);
        // Three different starting values, so that a rejected variable which had changed even one
        // gamma, or swapped two, would be noticed.
        a.redGamma = 0.7f;
        a.greenGamma = 0.8f;
        a.blueGamma = 0.9f;
        RContext *ctx = nullptr;
        // Capturing starts before the creation, because the gamma message is printed from inside
        // RCreateContext, which also flushes it. The valid rows must print nothing at all.
        OutputCapture capture(STDOUT_FILENO);
        ctx = RCreateContext(dpy, c.screen, &a);
        std::string out = capture.finish();
        ASSERT_NE(ctx, nullptr) << RErrorText;
        if (c.message)
            EXPECT_EQ(out, std::string("lumra: invalid value(s) for gamma correction \"") +
                               c.gamma + "\"\n");
        else
            EXPECT_EQ(out, "");
        // The flag was set by the caller here, so this shows that a rejected value does not clear
        // it; the last context of the test covers its absence.
        EXPECT_TRUE(ctx->attributes->flags & RC_GammaCorrection);
        // Zero can mark "unchanged" because a gamma of 0 is refused and so can never be an
        // expected result.
        if (c.want) {
            EXPECT_FLOAT_EQ(ctx->attributes->redGamma, c.want);
            EXPECT_FLOAT_EQ(ctx->attributes->greenGamma, c.want);
            EXPECT_FLOAT_EQ(ctx->attributes->blueGamma, c.want);
        } else {
            EXPECT_FLOAT_EQ(ctx->attributes->redGamma, 0.7f);
            EXPECT_FLOAT_EQ(ctx->attributes->greenGamma, 0.8f);
            EXPECT_FLOAT_EQ(ctx->attributes->blueGamma, 0.9f);
        }
        RDestroyContext(ctx);
    }
    // No variable and no flag: no gamma.
    RContextAttributes a = attributes(RC_DefaultVisual, RRenderDithered, 4);
    RContext *ctx = RCreateContext(dpy, 0, &a);
    ASSERT_NE(ctx, nullptr);
    EXPECT_FALSE(ctx->attributes->flags & RC_GammaCorrection);
    RDestroyContext(ctx);
}

TEST_F(ContextPseudo8, FullColormapGivesEveryEntryTheNearestCell)
{
    // Another client takes every free cell read-write and fills it with
    // seeded colours. Only the cells that the server allocated read-only at
    // start remain shareable.
    Display *other = server.open();
    ASSERT_NE(other, nullptr);
    Colormap cmap = DefaultColormap(other, 0);
    // Marks the cells that are private to the other client. XAllocColor never hands out a share of
    // such a cell, whatever colour it holds.
    std::vector<bool> taken(256, false);
    std::vector<XColor> stores;
    std::mt19937 gen(1234);
    unsigned long pixel;
    // One cell per call, so the loop ends when no cell is free and not already when a larger block
    // fails to fit. The fixed seed gives the same colours in each run.
    while (XAllocColorCells(other, cmap, False, nullptr, 0, &pixel, 1)) {
        taken[pixel] = true;
        XColor c;
        c.pixel = pixel;
        c.red = (unsigned short)(gen() & 0xff00);
        c.green = (unsigned short)(gen() & 0xff00);
        c.blue = (unsigned short)(gen() & 0xff00);
        c.flags = DoRed | DoGreen | DoBlue;
        stores.push_back(c);
    }
    ASSERT_GT(stores.size(), 100u);
    XStoreColors(other, cmap, stores.data(), int(stores.size()));
    // The context uses another connection, and the server keeps no order between two of them.
    // Without this wait its queries could run before the colours are stored.
    XSync(other, False);

    const int n = 5;
    RContextAttributes a = attributes(RC_DefaultVisual, RRenderDithered, n);
    RContext *ctx = context(&a);
    ASSERT_NE(ctx, nullptr) << RErrorText;
    ASSERT_EQ(ctx->attributes->colorsPerChannel, n);

    XColor cells[256];
    // Read after the context was made. No free cell was left by then, so the creation could share
    // cells but not add any, and the table is the one the fallback searched.
    for (int i = 0; i < 256; i++)
        cells[i].pixel = i;
    XQueryColors(dpy, cmap, cells, 256);
    int fellBack = 0;
    for (int i = 0; i < n * n * n; i++) {
        SCOPED_TRACE(i);
        // Undoes the cube index: entry 117 of 5 levels is red 4, green 3, blue 2, as 117 = (4 * 5
        // + 3) * 5 + 2.
        int level[3] = {i / (n * n), (i / n) % n, i % n};
        int want[3];
        for (int c = 0; c < 3; c++)
            want[c] = level[c] * 65535 / (n - 1);
        const XColor &e = ctx->colors[i];
        bool shareable = false;
        for (int c = 0; c < 256; c++)
            if (!taken[c] && top8(cells[c].red) == top8(want[0]) &&
                top8(cells[c].green) == top8(want[1]) && top8(cells[c].blue) == top8(want[2]))
                shareable = true;
        // An entry whose colour already stands in a shareable cell gets a share of that or an
        // equal cell, so only the colour is checked and not which pixel was chosen.
        if (shareable) {
            EXPECT_EQ(top8(cells[e.pixel].red), top8(want[0]));
            EXPECT_EQ(top8(cells[e.pixel].green), top8(want[1]));
            EXPECT_EQ(top8(cells[e.pixel].blue), top8(want[2]));
            continue;
        }
        // The cell with the least squared distance in 8-bit steps; the
        // lower pixel wins a tie.
        int best = 0, bestD = 0;
        for (int c = 0; c < 256; c++) {
            int dr = (want[0] >> 8) - (cells[c].red >> 8);
            int dg = (want[1] >> 8) - (cells[c].green >> 8);
            int db = (want[2] >> 8) - (cells[c].blue >> 8);
            int d = dr * dr + dg * dg + db * db;
            if (c == 0 || d < bestD) {
                best = c;
                bestD = d;
            }
        }
        // The entry must carry the colour of the cell as well as its pixel; the colour first
        // wanted is gone after the fallback.
        EXPECT_EQ(e.pixel, (unsigned long)best);
        EXPECT_EQ(e.red, cells[best].red);
        EXPECT_EQ(e.green, cells[best].green);
        EXPECT_EQ(e.blue, cells[best].blue);
        fellBack++;
    }
    // Guards the test itself: of the 125 entries more than 100 must have taken the fallback, or
    // the comparison above would have had little to check.
    EXPECT_GT(fellBack, 100);

    // A conversion uses the fallback pixels: pure red is entry (4, 0, 0).
    Image img(1, 1, false);
    // Red 255 is the top one of 5 levels, so with green and blue at 0 the entry is 4 * 25 = 100.
    img.set(0, 0, RColor{255, 0, 0, 255});
    Pixmap p = None;
    ASSERT_TRUE(RConvertImage(ctx, img, &p));
    EXPECT_EQ(readPixels(dpy, p, 1, 1)[0], ctx->colors[4 * n * n].pixel);
    XFreePixmap(dpy, p);
    // The other connection has to stay open until here: closing it gives its cells back, and their
    // colours could then change under the checks.
    XCloseDisplay(other);
}

// The number of greys is n^3 and goes through the same limit as the cube: 6 gives 216 greys and
// fits into 256 cells, while 7 would give 343 and is cut to 4, thus 64 greys. Dithering stays on
// for this class.
TEST_F(ContextGray8, GrayScaleRampHasTheCubeOfLevels)
{
    struct Case {
        int requested, n;
    } cases[] = {{4, 4}, {6, 6}, {7, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.requested);
        RContextAttributes a = attributes(RC_DefaultVisual, RRenderDithered, c.requested);
        ContextPtr holder(RCreateContext(dpy, 0, &a));
        RContext *ctx = holder.get();
        ASSERT_NE(ctx, nullptr) << RErrorText;
        EXPECT_EQ(ctx->visualClass, GrayScale);
        EXPECT_EQ(ctx->attributes->colorsPerChannel, c.n);
        EXPECT_EQ(ctx->attributes->renderMode, RRenderDithered);
        int levels = c.n * c.n * c.n;
        for (int i = 0; i < levels; i++) {
            XColor cell;
            cell.pixel = ctx->colors[i].pixel;
            XQueryColor(dpy, ctx->colormap, &cell);
            unsigned want = top8((unsigned short)(i * 65535 / (levels - 1)));
            EXPECT_EQ(top8(cell.red), want) << i;
            EXPECT_EQ(top8(cell.green), want) << i;
            EXPECT_EQ(top8(cell.blue), want) << i;
        }
    }
    // A single level is refused here just as for the colour cube.
    RContextAttributes a = attributes(RC_DefaultVisual, RRenderDithered, 1);
    EXPECT_EQ(context(&a), nullptr);
    EXPECT_STREQ(RErrorText, "invalid colormap size 1");
}

// One level per channel would make a GrayScale context fail; that it works here shows that
// StaticGray ignores the number. Depth 8 gives 256 levels, enough for best match to replace the
// dithering that was asked for.
TEST_F(ContextStaticGray8, StaticGrayRampHasAllLevelsAndNoDithering)
{
    RContextAttributes a = attributes(RC_DefaultVisual, RRenderDithered, 1);
    RContext *ctx = context(&a);
    ASSERT_NE(ctx, nullptr) << RErrorText;
    EXPECT_EQ(ctx->visualClass, StaticGray);
    EXPECT_EQ(ctx->attributes->renderMode, RRenderBestMatch);
    for (int i = 0; i < 256; i++) {
        XColor cell;
        cell.pixel = ctx->colors[i].pixel;
        XQueryColor(dpy, ctx->colormap, &cell);
        // Level i of 256 is i * 65535 / 255 = i * 257, whose upper byte is i itself.
        EXPECT_EQ(top8(cell.red), unsigned(i));
    }
}
