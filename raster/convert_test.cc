// Conversion of images into pixmaps and masks, colour matching and the
// reading of drawables back into images, on real servers of each visual
// class. Pixmaps are read back with XGetImage and checked against the
// quantisation and error-diffusion arithmetic written out independently
// below; the fast TrueColor path is checked byte for byte against the
// reference path.
#include "testkit/capture.h"
#include "testkit/raster.h"

#include <cstring>

using namespace testkit;

namespace {

using ConvertTrue24 = On<24, TrueColor>;
using ConvertTrue16 = On<16, TrueColor>;
using ConvertPseudo8 = On<8, PseudoColor>;
using ConvertGray8 = On<8, GrayScale>;
using ConvertStaticGray8 = On<8, StaticGray>;

// ---- the expected pixels, from the arithmetic alone ----

unsigned quantise(unsigned v, unsigned m)
{
    // Adding 127 before the division rounds to the nearest level; 255 is odd, so there are no
    // ties. 0 maps to 0 and 255 to m, so the result stays in 0..m for 8-bit input. With v = 128
    // and m = 63, 8191 / 255 gives 32.
    return (v * m + 127) / 255;
}

// Gives the position of the lowest set bit, so 0x07e0 yields 5. The test for m being non-zero ends
// the loop for an empty mask, which yields 0.
int trailingZeros(unsigned long m)
{
    int n = 0;
    while (m && !(m & 1)) {
        m >>= 1;
        n++;
    }
    return n;
}

// Predicts the pixels a conversion should give for one context. It borrows the context and still
// reads its colour table in pixel(), so it must not outlive it. The masks are read once, in the
// constructor, so a model built before a change of visual keeps the old levels. The render mode is
// not consulted; the caller picks bestMatch() or dithered().
struct Model {
    const RContext *ctx;
    int channels = 3;
    // The highest level of each channel, not the number of levels. On grey visuals entries 1 and 2
    // stay 0; the loops stop at channels, so those zeros are never used as divisors.
    unsigned maximum[3] = {0, 0, 0};
    int shift[3] = {0, 0, 0};

    explicit Model(const RContext *c) : ctx(c)
    {
        // Only the classes listed here are modelled. For another class the maxima would stay 0 and
        // dithered() would divide by zero, so a new class needs its own case first.
        switch (c->visualClass) {
        case TrueColor: {
            unsigned long masks[3] = {c->visual->red_mask, c->visual->green_mask,
                                      c->visual->blue_mask};
            for (int i = 0; i < 3; i++) {
                shift[i] = trailingZeros(masks[i]);
                // Shifting the mask down leaves its highest level, as long as its bits are
                // contiguous: 0xf800 >> 11 is 31, and 0x07e0 >> 5 is 63.
                maximum[i] = unsigned(masks[i] >> shift[i]);
            }
            break;
        }
        case PseudoColor:
        case StaticColor:
            // The colour table is a cube with colorsPerChannel steps along each side, so 4 per
            // channel gives levels 0 to 3.
            maximum[0] = maximum[1] = maximum[2] = unsigned(c->attributes->colorsPerChannel - 1);
            break;
        case GrayScale: {
            int n = c->attributes->colorsPerChannel;
            channels = 1;
            // The same n * n * n entries serve as a single grey ramp here: 4 per channel gives 64
            // greys, levels 0 to 63.
            maximum[0] = unsigned(n * n * n - 1);
            break;
        }
        case StaticGray:
            channels = 1;
            // One grey per pixel value, so depth 8 gives levels 0 to 255 and the dithering error
            // is always 0.
            maximum[0] = (1u << c->depth) - 1;
            break;
        }
    }

    // Turns quantised levels into a pixel value. TrueColor packs the bits directly; the other
    // classes go through the context's colour table, since the server chooses which pixel holds
    // which colour.
    unsigned long pixel(const unsigned q[3]) const
    {
        if (ctx->visualClass == TrueColor)
            return ((unsigned long)q[0] << shift[0]) | ((unsigned long)q[1] << shift[1]) |
                   ((unsigned long)q[2] << shift[2]);
        if (channels == 1)
            return ctx->colors[q[0]].pixel;
        unsigned n = unsigned(ctx->attributes->colorsPerChannel);
        // Red is the most significant digit in base n and blue the least. For n = 4, levels (1, 1,
        // 1) select entry 21 and (2, 2, 2) entry 42.
        return ctx->colors[(q[0] * n + q[1]) * n + q[2]].pixel;
    }

    int value(const RImage *img, int c, size_t i) const
    {
        // The weights add up to 100, so white stays at 255. The division truncates: (200, 100, 30)
        // gives 12230 / 100 = 122. Mixing happens before quantising, so grey visuals carry one
        // error term rather than three.
        if (channels == 1)
            return (30 * img->data[0][i] + 59 * img->data[1][i] + 11 * img->data[2][i]) / 100;
        return img->data[c][i];
    }

    // Rounds each pixel on its own, with no influence from its neighbours. The result is in row
    // order, as is that of dithered(), so checkAgainstModel can index both alike.
    std::vector<unsigned long> bestMatch(const RImage *img) const
    {
        std::vector<unsigned long> out;
        for (size_t i = 0; i < size_t(img->width) * img->height; i++) {
            unsigned q[3] = {0, 0, 0};
            for (int c = 0; c < channels; c++)
                q[c] = quantise(unsigned(value(img, c, i)), maximum[c]);
            out.push_back(pixel(q));
        }
        return out;
    }

    // Floyd-Steinberg-like spreading: 3/8 right, 3/8 below, the rest below
    // right, over two rows of terms one longer than the image.
    std::vector<unsigned long> dithered(const RImage *img) const
    {
        unsigned w = img->width, h = img->height;
        std::vector<unsigned long> out(size_t(w) * h);
        std::vector<int> cur[3], next[3];
        for (int c = 0; c < channels; c++) {
            // The extra cell at index w catches what the last pixel of a row spreads to the right,
            // so the inner loop needs no edge test.
            cur[c].assign(w + 1, 0);
            next[c].assign(w + 1, 0);
            for (unsigned x = 0; x < w; x++)
                cur[c][x] = value(img, c, x);
        }
        for (unsigned y = 0; y < h; y++) {
            // The row below is loaded with fresh samples before any error is added to it. On the
            // last row there is nothing to load; the errors still land in next, but no later row
            // reads them.
            if (y + 1 < h)
                for (int c = 0; c < channels; c++) {
                    for (unsigned x = 0; x < w; x++)
                        next[c][x] = value(img, c, size_t(y + 1) * w + x);
                    // Pixels are taken only from indexes below w, so this cell takes spill and
                    // does not affect the output.
                    next[c][w] = next[c][w - 1];
                }
            for (unsigned x = 0; x < w; x++) {
                unsigned q[3] = {0, 0, 0};
                for (int c = 0; c < channels; c++) {
                    // Clamping comes first because the spread errors can push a term outside
                    // 0..255, and a negative one would become a huge unsigned level. The error
                    // below is measured from the clamped term, so the excess is dropped and not
                    // passed on.
                    int term = std::min(255, std::max(0, cur[c][x]));
                    q[c] = quantise(unsigned(term), maximum[c]);
                    // The step between levels is a truncated integer, 8 for 31 levels and 4 for
                    // 63. The top level can therefore fall short of white: 255 becomes level 31,
                    // which counts as 248 and leaves an error of 7.
                    int e = term - int(q[c]) * int(255 / maximum[c]);
                    // Integer division truncates towards zero for both signs, so positive and
                    // negative errors of the same size spread symmetrically.
                    int t = 3 * e / 8;
                    cur[c][x + 1] += t;
                    next[c][x] += t;
                    // Taking what is left, rather than a quarter, makes the three shares add up to
                    // e exactly. For e = 35 they are 13, 13 and 9; for e = -37 they are -13, -13
                    // and -11.
                    next[c][x + 1] += e - 2 * t;
                }
                out[size_t(y) * w + x] = pixel(q);
            }
            // The row below, errors included, becomes the current one. The old row moves into next
            // and is overwritten by the load at the top of the loop, except on the last row.
            for (int c = 0; c < channels; c++)
                std::swap(cur[c], next[c]);
        }
        return out;
    }
};

// Converts, checks the size and depth of the pixmap with the server, reads it back and frees it. A
// failed conversion is reported and gives an empty vector, so callers must compare sizes before
// indexing.
std::vector<unsigned long> convertAndRead(Display *dpy, RContext *ctx, RImage *img)
{
    Pixmap p = None;
    // The function returns a value, so the ASSERT macros, which return nothing, cannot be used;
    // the check below does the early return instead.
    EXPECT_TRUE(RConvertImage(ctx, img, &p)) << RErrorText;
    if (!p)
        return {};
    int x, y;
    unsigned w, h, border, depth;
    Window root;
    XGetGeometry(dpy, p, &root, &x, &y, &w, &h, &border, &depth);
    EXPECT_EQ(w, img->width);
    EXPECT_EQ(h, img->height);
    EXPECT_EQ(int(depth), ctx->depth);
    auto pixels = readPixels(dpy, p, img->width, img->height);
    XFreePixmap(dpy, p);
    return pixels;
}

// A seeded random image and a smooth one (where the dithering pattern
// matters most), in both render modes, against the model.
void checkAgainstModel(Display *dpy, RContext *ctx)
{
    Image noise(randomImage(13, 7, false, 42));
    // The ramps stay within a byte without wrapping: red reaches 234, green 239, and blue falls
    // only to 138.
    Image smooth(40, 6, false);
    for (unsigned y = 0; y < 6; y++)
        for (unsigned x = 0; x < 40; x++)
            smooth.set(x, y,
                       RColor{(unsigned char)(x * 6), (unsigned char)(y * 40 + x),
                              (unsigned char)(255 - x * 3), 255});
    // One model serves both passes because it does not depend on the render mode.
    Model model(ctx);
    for (int mode : {RRenderBestMatch, RRenderDithered}) {
        SCOPED_TRACE(mode == RRenderDithered ? "dithered" : "best match");
        // This changes the caller's context, which is left in dithered mode on return. A test that
        // needs a particular mode afterwards has to set it again.
        ctx->attributes->renderMode = mode;
        for (RImage *img : {noise.image, smooth.image}) {
            auto got = convertAndRead(dpy, ctx, img);
            auto want = mode == RRenderDithered ? model.dithered(img) : model.bestMatch(img);
            // Stops the helper before the loop could index an empty result. ASSERT returns from
            // this function only; the calling test carries on.
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 0; i < got.size(); i++)
                ASSERT_EQ(got[i], want[i]) << "pixel " << i % img->width << "," << i / img->width;
        }
    }
}

// The colour count matters only to classes that fill a colour table by channel. The context starts
// in dithered mode, and the result is null on failure, which is why the tests assert it before
// use.
RContext *defaultVisualContext(Display *dpy, int colorsPerChannel = 4)
{
    RContextAttributes a = attributes(RC_DefaultVisual, RRenderDithered, colorsPerChannel);
    return RCreateContext(dpy, 0, &a);
}

// A context on the first visual of the given class and depth, or null.
RContext *visualContext(Display *dpy, int cls, int depth)
{
    XVisualInfo t = {};
    t.screen = 0;
    t.c_class = cls;
    t.depth = depth;
    int n = 0;
    XVisualInfo *v =
        XGetVisualInfo(dpy, VisualScreenMask | VisualClassMask | VisualDepthMask, &t, &n);
    // A null result can mean that no such visual exists or that RCreateContext failed further
    // down. RErrorText is of use only in the second case.
    if (!v)
        return nullptr;
    RContextAttributes a = attributes(RC_VisualID, RRenderDithered, 4);
    // The ID is copied before the list from Xlib is freed; v must not be touched after XFree.
    a.visualID = unsigned(v[0].visualid);
    XFree(v);
    return RCreateContext(dpy, 0, &a);
}

} // namespace

// ---- pixel values worked out by hand ----

TEST_F(ConvertTrue24, HandWorkedPixels)
{
    ContextPtr ctx(defaultVisualContext(dpy));
    ASSERT_TRUE(ctx) << RErrorText;
    Image img(2, 1, false);
    img.set(0, 0, RColor{255, 128, 7, 255});
    img.set(1, 0, RColor{1, 2, 3, 255});
    auto px = convertAndRead(dpy, ctx.get(), img);
    // With 8 bits per channel the samples pass through unchanged, red on top: 255, 128 and 7
    // become 0xff, 0x80 and 0x07.
    EXPECT_EQ(px, (std::vector<unsigned long>{0xff8007, 0x010203}));
}

TEST_F(ConvertTrue16, HandWorkedPixels)
{
    ContextPtr ctx(defaultVisualContext(dpy));
    ASSERT_TRUE(ctx) << RErrorText;
    // Best match: red 31, green (128*63+127)/255 = 32, blue (7*31+127)/255 = 1.
    ctx->attributes->renderMode = RRenderBestMatch;
    Image one(1, 1, false);
    one.set(0, 0, RColor{255, 128, 7, 255});
    // The levels are packed as 31 << 11 | 32 << 5 | 1, which is 0xf800 + 0x400 + 1.
    EXPECT_EQ(convertAndRead(dpy, ctx.get(), one), (std::vector<unsigned long>{0xfc01}));
    // Dithered red 102 in steps of 8: level 12 leaves 6, of which 2 go
    // right; 104 is exactly level 13; then 102 again.
    ctx->attributes->renderMode = RRenderDithered;
    // A single row keeps the sum short: the shares for the row below go nowhere, so only the 3/8
    // to the right matters.
    Image row(3, 1, false);
    for (unsigned x = 0; x < 3; x++)
        row.set(x, 0, RColor{102, 0, 0, 255});
    EXPECT_EQ(convertAndRead(dpy, ctx.get(), row),
              (std::vector<unsigned long>{12u << 11, 13u << 11, 12u << 11}));
}

TEST_F(ConvertPseudo8, HandWorkedPixels)
{
    // The table indexes below hold only for 4 levels per channel, so the count is passed
    // explicitly.
    ContextPtr ctx(defaultVisualContext(dpy, 4));
    ASSERT_TRUE(ctx) << RErrorText;
    // (200, 100, 30) on 4 levels: (2, 1, 0), entry (2*4+1)*4+0 = 36.
    ctx->attributes->renderMode = RRenderBestMatch;
    Image one(1, 1, false);
    one.set(0, 0, RColor{200, 100, 30, 255});
    EXPECT_EQ(convertAndRead(dpy, ctx.get(), one),
              (std::vector<unsigned long>{ctx->colors[36].pixel}));
    // Dithered 120 in steps of 85: level 1 leaves 35 (13 to the right);
    // 133 is level 2 and leaves -37 (-13, truncated towards zero); 107 is 1.
    ctx->attributes->renderMode = RRenderDithered;
    Image row(3, 1, false);
    for (unsigned x = 0; x < 3; x++)
        row.set(x, 0, RColor{120, 120, 120, 255});
    // All three channels are equal, so the level sequence 1, 2, 1 selects entries (1, 1, 1) = 21
    // and (2, 2, 2) = 42.
    EXPECT_EQ(convertAndRead(dpy, ctx.get(), row),
              (std::vector<unsigned long>{ctx->colors[21].pixel, ctx->colors[42].pixel,
                                          ctx->colors[21].pixel}));
}

TEST_F(ConvertGray8, HandWorkedPixels)
{
    ContextPtr ctx(defaultVisualContext(dpy, 4));
    ASSERT_TRUE(ctx) << RErrorText;
    // Grey of (200, 100, 30) is 122; on 64 levels (122*63+127)/255 = 30.
    ctx->attributes->renderMode = RRenderBestMatch;
    Image one(1, 1, false);
    one.set(0, 0, RColor{200, 100, 30, 255});
    EXPECT_EQ(convertAndRead(dpy, ctx.get(), one),
              (std::vector<unsigned long>{ctx->colors[30].pixel}));
}

TEST_F(ConvertStaticGray8, HandWorkedPixels)
{
    ContextPtr ctx(defaultVisualContext(dpy));
    ASSERT_TRUE(ctx) << RErrorText;
    Image one(1, 1, false);
    one.set(0, 0, RColor{200, 100, 30, 255});
    // With 256 greys the mixed value 122 is its own level. The error is 0 and the image is one
    // pixel, so the render mode need not be set.
    EXPECT_EQ(convertAndRead(dpy, ctx.get(), one),
              (std::vector<unsigned long>{ctx->colors[122].pixel}));
}

// ---- every class against the model ----

TEST_F(ConvertTrue24, MatchesTheModelAndDitheringChangesNothing)
{
    ContextPtr ctx(defaultVisualContext(dpy));
    ASSERT_TRUE(ctx) << RErrorText;
    checkAgainstModel(dpy, ctx.get());
    // 8-bit channels: the error is always 0, so both forms agree.
    Image img(randomImage(17, 5, false, 7));
    ctx->attributes->renderMode = RRenderDithered;
    auto dithered = convertAndRead(dpy, ctx.get(), img);
    ctx->attributes->renderMode = RRenderBestMatch;
    EXPECT_EQ(dithered, convertAndRead(dpy, ctx.get(), img));
}

TEST_F(ConvertTrue16, MatchesTheModel)
{
    ContextPtr ctx(defaultVisualContext(dpy));
    ASSERT_TRUE(ctx) << RErrorText;
    checkAgainstModel(dpy, ctx.get());
}

TEST_F(ConvertPseudo8, MatchesTheModel)
{
    // Four levels divide 255 evenly into steps of 85. Two levels give the largest step, 255, and
    // five give 255 / 4 = 63, where the top level counts as 252 and white leaves an error.
    for (int n : {4, 2, 5}) {
        SCOPED_TRACE(n);
        ContextPtr ctx(defaultVisualContext(dpy, n));
        ASSERT_TRUE(ctx) << RErrorText;
        checkAgainstModel(dpy, ctx.get());
    }
}

TEST_F(ConvertPseudo8, EightBitTrueColorAndStaticColorVisuals)
{
    // The 8-bit TrueColor visual has 3, 3 and 2 bits with blue on top.
    ContextPtr tc(visualContext(dpy, TrueColor, 8));
    ASSERT_TRUE(tc) << RErrorText;
    EXPECT_EQ(tc->depth, 8);
    checkAgainstModel(dpy, tc.get());
    // visualContext asks for 4 levels per channel, so this class goes through the same colour-cube
    // arithmetic as PseudoColor.
    ContextPtr sc(visualContext(dpy, StaticColor, 8));
    ASSERT_TRUE(sc) << RErrorText;
    EXPECT_EQ(sc->visualClass, StaticColor);
    checkAgainstModel(dpy, sc.get());
}

TEST_F(ConvertGray8, MatchesTheModel)
{
    ContextPtr ctx(defaultVisualContext(dpy, 4));
    ASSERT_TRUE(ctx) << RErrorText;
    checkAgainstModel(dpy, ctx.get());
}

TEST_F(ConvertStaticGray8, MatchesTheModel)
{
    ContextPtr ctx(defaultVisualContext(dpy));
    ASSERT_TRUE(ctx) << RErrorText;
    checkAgainstModel(dpy, ctx.get());
}

// ---- the fast TrueColor path against the reference path ----

namespace {

// Makes a zeroed client-side image in the context's format. The buffer is zeroed so that padding
// bytes nobody writes compare equal under memcmp, and it comes from calloc because XDestroyImage
// releases it with free.
XImage *blankXImage(RContext *ctx, unsigned w, unsigned h, int byteOrder)
{
    XImage *x = XCreateImage(ctx->display, ctx->visual, unsigned(ctx->depth), ZPixmap, 0, nullptr,
                             w, h, 8, 0);
    x->data = (char *)calloc(size_t(x->bytes_per_line) * h, 1);
    if (byteOrder != x->byte_order) {
        x->byte_order = byteOrder;
        // Xlib picks the get and put functions from the header fields, so they must be chosen
        // again once the byte order changes.
        XInitImage(x);
    }
    return x;
}

// Fills the same picture three ways in both render modes. The last argument of RFillXImage selects
// the reference path when true.
void checkFastPath(RContext *ctx)
{
    const unsigned sizes[][2] = {{1, 1}, {2, 3}, {31, 17}, {64, 9}, {5, 40}};
    unsigned seed = 1;
    for (int mode : {RRenderBestMatch, RRenderDithered}) {
        ctx->attributes->renderMode = mode;
        for (auto &s : sizes) {
            SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]) +
                         (mode ? " best" : " dithered"));
            // Each size and mode gets its own seed, so the pictures differ yet stay the same from
            // run to run.
            Image img(randomImage(s[0], s[1], false, seed++));
            XImage *ref = blankXImage(ctx, s[0], s[1], LSBFirst);
            XImage *fast = blankXImage(ctx, s[0], s[1], LSBFirst);
            XImage *other = blankXImage(ctx, s[0], s[1], MSBFirst);
            ASSERT_TRUE(RFillXImage(ctx, img, ref, true));
            ASSERT_TRUE(RFillXImage(ctx, img, fast, false));
            ASSERT_TRUE(RFillXImage(ctx, img, other, false));
            // Whole lines are compared, padding included, so a fast path that writes past the end
            // of a row into the padding is caught as well.
            size_t bytes = size_t(ref->bytes_per_line) * s[1];
            EXPECT_EQ(memcmp(ref->data, fast->data, bytes), 0);
            // The other byte order goes through the pixel-store operation.
            for (unsigned y = 0; y < s[1]; y++)
                for (unsigned x = 0; x < s[0]; x++)
                    ASSERT_EQ(XGetPixel(other, int(x), int(y)), XGetPixel(ref, int(x), int(y)))
                        << x << "," << y;
            XDestroyImage(ref);
            XDestroyImage(fast);
            XDestroyImage(other);
        }
    }
}

} // namespace

// The probe pins the format down: depth 24 may be stored in 24 or 32 bits per pixel, and this test
// is meant for 32.
TEST_F(ConvertTrue24, FastPathMatchesReference)
{
    ContextPtr ctx(defaultVisualContext(dpy));
    ASSERT_TRUE(ctx) << RErrorText;
    XImage *probe = blankXImage(ctx.get(), 1, 1, LSBFirst);
    EXPECT_EQ(probe->bits_per_pixel, 32);
    XDestroyImage(probe);
    checkFastPath(ctx.get());
}

TEST_F(ConvertTrue16, FastPathMatchesReference)
{
    ContextPtr ctx(defaultVisualContext(dpy));
    ASSERT_TRUE(ctx) << RErrorText;
    checkFastPath(ctx.get());
}

// The server's default visual is grey, so both TrueColor contexts are looked up by class and
// depth. The 8-bit visual is required; the 32-bit one may be missing, and the skip then comes
// after the 8-bit check has run.
TEST_F(ConvertStaticGray8, FastPathMatchesReferenceOnEightAndThirtyTwoBitTrueColor)
{
    ContextPtr tc8(visualContext(dpy, TrueColor, 8));
    ASSERT_TRUE(tc8) << RErrorText;
    checkFastPath(tc8.get());
    ContextPtr tc32(visualContext(dpy, TrueColor, 32));
    if (!tc32)
        GTEST_SKIP() << "no 32-bit TrueColor visual";
    checkFastPath(tc32.get());
}

// Channels of one bit give the largest errors (up to 127 either way); the
// visual of an 8-bit TrueColor context is narrowed to one bit per channel.
TEST_F(ConvertPseudo8, FastPathMatchesReferenceOnOneBitChannels)
{
    ContextPtr ctx(visualContext(dpy, TrueColor, 8));
    ASSERT_TRUE(ctx) << RErrorText;
    // A copy is altered because the original Visual belongs to Xlib and is shared by everything on
    // this display.
    Visual narrow = *ctx->visual;
    narrow.red_mask = 0x1;
    narrow.green_mask = 0x2;
    narrow.blue_mask = 0x4;
    Visual *real = ctx->visual;
    ctx->visual = &narrow;
    // The offsets have to agree with the new masks; changing the visual pointer alone does not
    // update them.
    ctx->redOffset = 0;
    ctx->greenOffset = 1;
    ctx->blueOffset = 2;
    checkFastPath(ctx.get());
    // Values on both sides of the middle, where errors are largest.
    Image edge(23, 11, false);
    for (unsigned y = 0; y < 11; y++)
        for (unsigned x = 0; x < 23; x++) {
            // With one bit per channel the step is 255. A value of 128 rounds up to level 1 and
            // leaves -127, while 127 rounds down to 0 and leaves +127. Green takes the opposite
            // value, so its error has the opposite sign at the start.
            unsigned char v = (x + y) % 2 ? 127 : 128;
            edge.set(x, y,
                     RColor{v, (unsigned char)(255 - v), (unsigned char)((x * 7 + y) % 3 ? 0 : 255),
                            255});
        }
    ctx->attributes->renderMode = RRenderDithered;
    XImage *ref = blankXImage(ctx.get(), 23, 11, LSBFirst);
    XImage *fast = blankXImage(ctx.get(), 23, 11, LSBFirst);
    ASSERT_TRUE(RFillXImage(ctx.get(), edge, ref, true));
    ASSERT_TRUE(RFillXImage(ctx.get(), edge, fast, false));
    EXPECT_EQ(memcmp(ref->data, fast->data, size_t(ref->bytes_per_line) * 11), 0);
    // And the model agrees with both.
    auto want = Model(ctx.get()).dithered(edge);
    // The model has to be built while the narrowed visual is still installed, since it reads the
    // masks when constructed. This check catches an error that both paths share, which the memcmp
    // above cannot see.
    for (unsigned i = 0; i < 23 * 11; i++)
        ASSERT_EQ(XGetPixel(fast, int(i % 23), int(i / 23)), want[i]) << i;
    XDestroyImage(ref);
    XDestroyImage(fast);
    // Locals are destroyed in reverse order, so narrow goes away before ctx. Without this line the
    // context would be torn down with a dangling visual pointer.
    ctx->visual = real;
}

// ---- masks ----

TEST_F(ConvertTrue24, MaskIsSetWhereAlphaIsAboveTheThreshold)
{
    ContextPtr ctx(defaultVisualContext(dpy));
    ASSERT_TRUE(ctx) << RErrorText;
    // 127, 128 and 129 straddle the middle threshold. The comparison is strict, so an alpha equal
    // to the threshold gives 0.
    const unsigned char alpha[] = {0, 1, 127, 128, 129, 200, 254, 255, 128, 129};
    Image img(5, 2, true);
    for (unsigned i = 0; i < 10; i++)
        img.set(i % 5, i / 5, RColor{(unsigned char)(i * 20), 0, 0, alpha[i]});
    struct Case {
        // At 0 only fully transparent pixels are masked out. At 255 no alpha can exceed the
        // threshold, yet an all-zero mask is still created, as the ASSERT_NE on m requires.
        int threshold;
        std::vector<unsigned long> want;
    } cases[] = {
        {128, {0, 0, 0, 0, 1, 1, 1, 1, 0, 1}},
        {0, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {255, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.threshold);
        Pixmap p = None, m = None;
        ASSERT_TRUE(RConvertImageWithMask(ctx.get(), img, &p, &m, c.threshold)) << RErrorText;
        ASSERT_NE(m, None);
        Window root;
        int x, y;
        unsigned w, h, border, depth;
        XGetGeometry(dpy, m, &root, &x, &y, &w, &h, &border, &depth);
        EXPECT_EQ(depth, 1u);
        EXPECT_EQ(w, 5u);
        EXPECT_EQ(h, 2u);
        EXPECT_EQ(readPixels(dpy, m, 5, 2), c.want);
        // The colour pixmap is the plain conversion.
        auto colours = readPixels(dpy, p, 5, 2);
        // The red sample sits in bits 16 to 23. Pixels keep their colour even where alpha is 0;
        // transparency shows in the mask alone.
        for (unsigned i = 0; i < 10; i++)
            EXPECT_EQ(colours[i], (unsigned long)(i * 20) << 16);
        XFreePixmap(dpy, p);
        XFreePixmap(dpy, m);
    }
    // Without alpha: the pixmap and no mask.
    Image opaque(3, 3, false);
    memset(opaque->data[0], 9, 9);
    memset(opaque->data[1], 9, 9);
    memset(opaque->data[2], 9, 9);
    // The mask starts with a made-up ID so that the test notices if the call leaves it untouched
    // instead of setting None.
    Pixmap p = None, m = 12345;
    ASSERT_TRUE(RConvertImageWithMask(ctx.get(), opaque, &p, &m, 128));
    EXPECT_NE(p, None);
    EXPECT_EQ(m, None);
    XFreePixmap(dpy, p);
}

// ---- failures ----

TEST_F(ConvertTrue24, ImageTooLargeForTheProtocolFails)
{
    ContextPtr ctx(defaultVisualContext(dpy));
    ASSERT_TRUE(ctx) << RErrorText;
    // X11 carries widths and heights in 16 bits, so 70000 is over the limit of 65535 although the
    // image itself can be allocated.
    Image wide(70000, 1, false);
    ASSERT_TRUE(wide.image);
    memset(wide->data[0], 0, 70000);
    memset(wide->data[1], 0, 70000);
    memset(wide->data[2], 0, 70000);
    Pixmap p = None;
    EXPECT_FALSE(RConvertImage(ctx.get(), wide, &p));
    EXPECT_STREQ(RErrorText, "error creating XImage:could not convert RImage to XImage");
    EXPECT_EQ(p, None);
}

// ---- single colours ----

TEST_F(ConvertTrue24, MatchXColor)
{
    ContextPtr ctx(defaultVisualContext(dpy));
    ASSERT_TRUE(ctx) << RErrorText;
    RColor c = {255, 128, 7, 255};
    XColor x = {};
    ASSERT_TRUE(RMatchXColor(ctx.get(), &c, &x));
    EXPECT_EQ(x.pixel, 0xff8007u);
    // XColor components have 16 bits and the sample goes into the high byte, so 255 becomes
    // 0xff00, not 0xffff.
    EXPECT_EQ(x.red, 0xff00);
    EXPECT_EQ(x.green, 0x8000);
    EXPECT_EQ(x.blue, 0x0700);
    EXPECT_EQ(x.flags, DoRed | DoGreen | DoBlue);
    EXPECT_STREQ(RErrorText, "");
}

TEST_F(ConvertTrue16, MatchXColor)
{
    ContextPtr ctx(defaultVisualContext(dpy));
    ASSERT_TRUE(ctx) << RErrorText;
    RColor c = {255, 128, 7, 255};
    XColor x = {};
    ASSERT_TRUE(RMatchXColor(ctx.get(), &c, &x));
    EXPECT_EQ(x.pixel, 0xfc01u);
    // Levels 31/31, 32/63 and 1/31 brought back to 8 bits.
    EXPECT_EQ(x.red, 255 << 8);
    // Scaling back truncates: 32 * 255 / 63 is 129.5 and gives 129, and 1 * 255 / 31 gives 8. This
    // differs from the truncated steps used in dithering, where green level 32 would count as 128.
    EXPECT_EQ(x.green, 129 << 8);
    EXPECT_EQ(x.blue, 8 << 8);
}

TEST_F(ConvertPseudo8, MatchXColor)
{
    ContextPtr ctx(defaultVisualContext(dpy, 4));
    ASSERT_TRUE(ctx) << RErrorText;
    RColor c = {200, 100, 30, 255};
    XColor x = {};
    ASSERT_TRUE(RMatchXColor(ctx.get(), &c, &x));
    EXPECT_EQ(x.pixel, ctx->colors[36].pixel);
    // The reported colour is the one stored in the table entry, not the one asked for.
    EXPECT_EQ(x.red, ctx->colors[36].red);
    EXPECT_EQ(x.green, ctx->colors[36].green);
    EXPECT_EQ(x.blue, ctx->colors[36].blue);

    // DirectColor is not matched.
    ContextPtr dc(visualContext(dpy, DirectColor, 8));
    ASSERT_TRUE(dc) << RErrorText;
    // A DirectColor context can be created, but matching on it must fail. The 5 in the message is
    // the X11 class number of DirectColor.
    EXPECT_FALSE(RMatchXColor(dc.get(), &c, &x));
    EXPECT_STREQ(RErrorText, "internal bug:unsupported visual:5");
}

TEST_F(ConvertGray8, MatchXColor)
{
    ContextPtr ctx(defaultVisualContext(dpy, 4));
    ASSERT_TRUE(ctx) << RErrorText;
    RColor c = {200, 100, 30, 255};
    XColor x = {};
    ASSERT_TRUE(RMatchXColor(ctx.get(), &c, &x));
    EXPECT_EQ(x.pixel, ctx->colors[30].pixel);
    EXPECT_EQ(x.red, ctx->colors[30].red);
}

TEST_F(ConvertStaticGray8, MatchXColor)
{
    ContextPtr ctx(defaultVisualContext(dpy));
    ASSERT_TRUE(ctx) << RErrorText;
    RColor c = {200, 100, 30, 255};
    XColor x = {};
    ASSERT_TRUE(RMatchXColor(ctx.get(), &c, &x));
    EXPECT_EQ(x.pixel, ctx->colors[122].pixel);
}

// ---- quantisation tables ----

TEST(ConvertTables, NearestLevelAndShared)
{
    // At 65535 the top entry just fits an unsigned short, and 255 * 65535 + 127 still fits 32
    // bits.
    for (unsigned m : {1u, 3u, 7u, 31u, 63u, 255u, 1023u, 65535u}) {
        const unsigned short *t = RQuantisationTable(m);
        ASSERT_NE(t, nullptr);
        for (unsigned v = 0; v < 256; v++)
            ASSERT_EQ(t[v], (v * m + 127) / 255) << m << " " << v;
        // A second request returns the same pointer, so the table is shared between callers and
        // has to stay unchanged.
        EXPECT_EQ(RQuantisationTable(m), t);
    }
    const unsigned short *t31 = RQuantisationTable(31);
    // These entries lie on both sides of the first rounding edge: 3 * 31 + 127 = 220 is below 255,
    // while 5 * 31 + 127 = 282 is above it.
    EXPECT_EQ(t31[3], 0);
    EXPECT_EQ(t31[5], 1);
    EXPECT_EQ(t31[255], 31);
}

// ---- reading drawables back ----

TEST_F(ConvertTrue16, ImageFromXImageScalesByTheMasks)
{
    ContextPtr ctx(defaultVisualContext(dpy));
    ASSERT_TRUE(ctx) << RErrorText;
    XImage *x = XCreateImage(dpy, ctx->visual, 16, ZPixmap, 0, nullptr, 4, 1, 8, 0);
    x->data = (char *)calloc(size_t(x->bytes_per_line), 1);
    XPutPixel(x, 0, 0, 0xf800);
    XPutPixel(x, 1, 0, 0x07e0);
    XPutPixel(x, 2, 0, 0x001f);
    XPutPixel(x, 3, 0, 0x8410);
    Image img(RCreateImageFromXImage(ctx.get(), x));
    ASSERT_TRUE(img.image) << RErrorText;
    // Destroying the source first means that the checks below fail if the new image still depends
    // on its data.
    XDestroyImage(x);
    EXPECT_EQ(img->data[3], nullptr);
    // Levels are shifted up, not stretched to 255: red 31 gives 31 << 3 = 248 and green 63 gives
    // 63 << 2 = 252. 0x8410 holds levels 16, 32 and 16, which all become 128.
    struct {
        unsigned char r, g, b;
    } want[] = {{248, 0, 0}, {0, 252, 0}, {0, 0, 248}, {128, 128, 128}};
    for (unsigned i = 0; i < 4; i++) {
        RColor c = img.at(i, 0);
        EXPECT_EQ(c.red, want[i].r) << i;
        EXPECT_EQ(c.green, want[i].g) << i;
        EXPECT_EQ(c.blue, want[i].b) << i;
    }
}

TEST_F(ConvertTrue24, ImageFromPixmapRoundTrip)
{
    ContextPtr ctx(defaultVisualContext(dpy));
    ASSERT_TRUE(ctx) << RErrorText;
    Image img(randomImage(9, 4, false, 99));
    Pixmap p = None;
    ASSERT_TRUE(RConvertImage(ctx.get(), img, &p));
    Image back(RCreateImageFromPixmap(ctx.get(), p));
    ASSERT_TRUE(back.image) << RErrorText;
    ASSERT_EQ(back->width, 9u);
    ASSERT_EQ(back->height, 4u);
    // The round trip is exact because 8-bit channels lose nothing, even in the dithered mode set
    // by default. Each plane holds 9 * 4 = 36 bytes.
    for (int c = 0; c < 3; c++)
        EXPECT_EQ(memcmp(back->data[c], img->data[c], 36), 0) << c;
    XFreePixmap(dpy, p);
}

TEST_F(ConvertTrue24, ImageFromPixmapFailures)
{
    RContextAttributes a = attributes(0, RRenderDithered, 4);
    ContextPtr ctx(RCreateContext(dpy, 0, &a));
    ASSERT_TRUE(ctx) << RErrorText;
    // The default Xlib error handler ends the process, so errors have to be swallowed while bad
    // drawables are passed on purpose.
    IgnoreXErrors quiet(dpy);
    RImage *img = nullptr;
    OutputCapture capture(STDOUT_FILENO);
    img = RCreateImageFromPixmap(ctx.get(), 0x1234567);
    std::string out = capture.finish();
    EXPECT_EQ(img, nullptr);
    EXPECT_EQ(out, "lumra:invalid window or pixmap passed to RCreateImageFromPixmap\n");
    // An unmapped window has no contents to fetch.
    Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 4, 4, 0, 0, 0);
    OutputCapture again(STDOUT_FILENO);
    img = RCreateImageFromPixmap(ctx.get(), w);
    out = again.finish();
    EXPECT_EQ(img, nullptr);
    // The window exists, so the message about an invalid drawable must not appear; this failure is
    // reported through RErrorText only.
    EXPECT_EQ(out, "");
    EXPECT_STREQ(RErrorText, "could not get image");
}

// ---- the shared-memory put against the plain put ----

namespace {

// Both vectors are in row order. The mask stays empty when the image has no alpha, so two results
// without masks compare equal.
struct Converted {
    std::vector<unsigned long> pixels, mask;
};

// Converts with a fixed threshold of 100, which FallsBackToThePlainPut repeats in its own check;
// change both together. Both pixmaps are freed here.
Converted convertWithMask(Display *dpy, RContext *ctx, RImage *img)
{
    Converted out;
    Pixmap p = None, m = None;
    EXPECT_TRUE(RConvertImageWithMask(ctx, img, &p, &m, 100)) << RErrorText;
    if (p == None)
        return out;
    out.pixels = readPixels(dpy, p, img->width, img->height);
    XFreePixmap(dpy, p);
    EXPECT_EQ(m != None, img->data[3] != nullptr);
    if (m != None) {
        out.mask = readPixels(dpy, m, img->width, img->height);
        XFreePixmap(dpy, m);
    }
    return out;
}

// Seeded random images of awkward sizes, with and without alpha, in both
// render modes: the same pixels and masks through a segment and through the
// connection.
void checkSharedAgainstPlain(Display *dpy)
{
    // Two contexts are needed because each remembers in sharedPut whether it may use shared
    // memory: 1 for yes, -1 for no.
    ContextPtr shared(defaultVisualContext(dpy));
    ASSERT_TRUE(shared) << RErrorText;
    ContextPtr plain(defaultVisualContext(dpy));
    ASSERT_TRUE(plain) << RErrorText;
    // Width, height, and the puts through the segment for the pixmap and
    // for the mask: images under 32 KiB go through the connection (at every
    // depth here: 300 x 120 is 36000 bytes at 8 bits, its mask 4800).
    const unsigned sizes[][4] = {{1, 1, 0, 0},  {7, 3, 0, 0},     {33, 17, 0, 0},   {131, 5, 0, 0},
                                 {1, 40, 0, 0}, {300, 120, 1, 0}, {1000, 270, 1, 1}};
    unsigned seed = 100;
    for (int mode : {RRenderBestMatch, RRenderDithered}) {
        shared->attributes->renderMode = plain->attributes->renderMode = mode;
        for (auto &s : sizes)
            for (bool alpha : {false, true}) {
                SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]) +
                             (alpha ? " alpha" : "") + (mode ? " best" : " dithered"));
                Image img(randomImage(s[0], s[1], alpha, seed++));
                unsigned long before = shared->sharedPuts;
                Converted a = convertWithMask(dpy, shared.get(), img);
                ASSERT_EQ(shared->sharedPut, 1) << "the local server refused the segment";
                // Only the increase for this image counts. The mask adds a put only with alpha and
                // only at 1000 x 270, where at least 125 bytes a row make 33750, just above 32768.
                EXPECT_EQ(shared->sharedPuts - before, s[2] + (alpha ? s[3] : 0));
                // The variable is set only after the shared conversion and is restored at the end
                // of each pass, so it affects the plain context alone.
                ScopedEnv off("LUMRA_NO_SHM", "1");
                Converted b = convertWithMask(dpy, plain.get(), img);
                EXPECT_EQ(plain->sharedPut, -1);
                EXPECT_EQ(plain->sharedPuts, 0u);
                // Without this check two empty results from failed conversions would compare as
                // equal.
                ASSERT_EQ(a.pixels.size(), size_t(s[0]) * s[1]);
                EXPECT_TRUE(a.pixels == b.pixels);
                EXPECT_TRUE(a.mask == b.mask);
            }
    }
    // The segment is still held by the context after the last put, not released after each image.
    EXPECT_NE(shared->sharedSegment, nullptr);
}

} // namespace

TEST_F(ConvertTrue24, SharedPutMatchesPlainPut)
{
    checkSharedAgainstPlain(dpy);
}

TEST_F(ConvertTrue16, SharedPutMatchesPlainPut)
{
    checkSharedAgainstPlain(dpy);
}

TEST_F(ConvertPseudo8, SharedPutMatchesPlainPut)
{
    checkSharedAgainstPlain(dpy);
}

// A server without MIT-SHM: the conversion falls back to the plain put and
// still gives the model's pixels and the mask.
class ConvertWithoutShm : public ConvertTrue24 {
  protected:
    XvfbOptions serverOptions() override
    {
        XvfbOptions o = ConvertTrue24::serverOptions();
        // This assignment replaces any extra arguments set by the base fixture; it does not add to
        // them.
        o.extraArgs = {"-extension", "MIT-SHM"};
        return o;
    }
};

TEST_F(ConvertWithoutShm, FallsBackToThePlainPut)
{
    int major, event, error;
    // Confirms that the server really lacks the extension; otherwise the test could pass without
    // reaching the fallback.
    ASSERT_FALSE(XQueryExtension(dpy, "MIT-SHM", &major, &event, &error));
    ContextPtr ctx(defaultVisualContext(dpy));
    ASSERT_TRUE(ctx) << RErrorText;
    checkAgainstModel(dpy, ctx.get());
    EXPECT_EQ(ctx->sharedPut, -1);
    // At 32 bits per pixel this is 160000 bytes, well past the size at which the shared path would
    // be used if it were available.
    Image img(randomImage(1000, 40, true, 5));
    Converted c = convertWithMask(dpy, ctx.get(), img);
    ASSERT_EQ(c.mask.size(), size_t(1000 * 40));
    for (size_t i = 0; i < c.mask.size(); i++)
        ASSERT_EQ(c.mask[i], img->data[3][i] > 100 ? 1u : 0u) << i;
}

// Packed masks against one XPutPixel per pixel, for every bitmap unit, bit
// order and byte order, on widths around the byte, unit and sixteen-pixel
// edges, with thresholds across the range.
TEST_F(ConvertTrue24, PackedMaskMatchesPixelByPixel)
{
    ContextPtr ctx(defaultVisualContext(dpy));
    ASSERT_TRUE(ctx) << RErrorText;
    unsigned seed = 1;
    for (int unit : {8, 16, 32})
        for (int bitOrder : {LSBFirst, MSBFirst})
            for (int byteOrder : {LSBFirst, MSBFirst})
                for (unsigned w : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 32u, 33u, 47u, 70u}) {
                    SCOPED_TRACE(std::to_string(unit) + (bitOrder == MSBFirst ? " msb" : " lsb") +
                                 (byteOrder == MSBFirst ? " MSB " : " LSB ") + std::to_string(w));
                    Image img(randomImage(w, 3, true, seed++));
                    XImage *x[2];
                    for (XImage *&xi : x) {
                        // The header is created without data because its layout is about to
                        // change. XInitImage then applies the new unit and orders, and only after
                        // that is bytes_per_line used to size the buffer.
                        xi = XCreateImage(dpy, ctx->visual, 1, ZPixmap, 0, nullptr, w, 3, 32, 0);
                        xi->bitmap_unit = unit;
                        xi->bitmap_bit_order = bitOrder;
                        xi->byte_order = byteOrder;
                        XInitImage(xi);
                        xi->data = (char *)calloc(size_t(xi->bytes_per_line) * 3, 1);
                    }
                    // The seed has already moved on, so the first threshold is 2 * 37 = 74. As 37
                    // is odd, none of the 144 combinations repeats a threshold.
                    int threshold = int(seed * 37 % 256);
                    ASSERT_TRUE(RFillXMask(img, x[0], threshold, true));
                    ASSERT_TRUE(RFillXMask(img, x[1], threshold, false));
                    EXPECT_EQ(memcmp(x[0]->data, x[1]->data, size_t(x[0]->bytes_per_line) * 3), 0);
                    // Checks the packed mask against the alpha plane itself, so a mistake common
                    // to both ways of filling is still found. XGetPixel takes the bit and byte
                    // orders into account.
                    for (unsigned i = 0; i < w * 3; i++)
                        ASSERT_EQ(XGetPixel(x[1], int(i % w), int(i / w)),
                                  img->data[3][i] > threshold ? 1u : 0u)
                            << i;
                    for (XImage *xi : x)
                        XDestroyImage(xi);
                }
}
