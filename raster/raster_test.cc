// Tests of lumra's image records: creation, copies, crops, blending,
// flattening, tiling, scaling, filling and the HSV conversions.
#include "raster/rimage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

// The fastest row path that scaling may take (0 plain, 1 SSSE3, 2 AVX2).
extern "C" int lumraScalePathLimit;

namespace {

// unique_ptr skips its deleter when it holds null, and this wrapper depends on that: a refused
// RCreateImage leaves a null ImagePtr, while RDestroyImage(nullptr) ends the process, as the death
// test at the end checks.
struct ImageDeleter {
    void operator()(RImage *image) const { RDestroyImage(image); }
};
using ImagePtr = std::unique_ptr<RImage, ImageDeleter>;

// Planes are stored row by row with no padding, so the stride is the width. Widening y first keeps
// the product from wrapping in 32 bits. Nothing is checked here: plane 3 may be used only on an
// image with alpha, and x must stay below the width, or the result lies in a later row.
unsigned char &at(RImage *image, int plane, unsigned x, unsigned y)
{
    return image->data[plane][(size_t)y * image->width + x];
}

// An image whose every byte is a function of plane and position, so that
// copies can be traced back to their source pixel.
ImagePtr pattern(unsigned w, unsigned h, bool alpha)
{
    ImagePtr image(RCreateImage(w, h, alpha));
    // The value wraps at 256: plane 3, row 9, column 9 gives 192 + 144 + 9 = 345, stored as 89. Up
    // to 16x16 pixels no value repeats within a plane, so a byte names its pixel. Different planes
    // can share values, since row 4 of plane 0 starts at 64 just as row 0 of plane 1 does.
    for (int p = 0; p < (alpha ? 4 : 3); p++)
        for (unsigned y = 0; y < h; y++)
            for (unsigned x = 0; x < w; x++)
                at(image.get(), p, x, y) = (unsigned char)(p * 64 + y * 16 + x);
    return image;
}

// Must stay the same formula as in pattern(). Tests call it with source coordinates to get the
// expected byte without reading the source image, so a call that damaged its source could not hide
// a wrong result.
unsigned char patternValue(int p, unsigned x, unsigned y)
{
    return (unsigned char)(p * 64 + y * 16 + x);
}

TEST(RImageCreate, PlanesAndAlpha)
{
    ImagePtr one(RCreateImage(1, 1, 0));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->width, 1u);
    EXPECT_EQ(one->height, 1u);
    EXPECT_NE(one->data[0], nullptr);
    EXPECT_NE(one->data[1], nullptr);
    EXPECT_NE(one->data[2], nullptr);
    EXPECT_EQ(one->data[3], nullptr);
    // The OR is zero only when all four components are zero, so one comparison covers the whole
    // background.
    EXPECT_EQ(one->background.red | one->background.green | one->background.blue |
                  one->background.alpha,
              0);

    ImagePtr withAlpha(RCreateImage(7, 3, 1));
    ASSERT_TRUE(withAlpha);
    EXPECT_NE(withAlpha->data[3], nullptr);
}

TEST(RImageCreate, HugeSizesAreRefusedAsTooLarge)
{
    // The expected limit is 268435456, or 2^28 pixels. The first two products wrap in 32 bits, to
    // 1 and to 0, so a check on a 32-bit product would let them through. The last two fit in 32
    // bits and are simply over the limit; 2^28 x 2 is exactly twice it.
    const struct {
        unsigned w, h;
    } cases[] = {{0xffffffffu, 0xffffffffu}, {0x10000u, 0x10000u}, {1u << 28, 2}, {0xffffffffu, 1}};
    for (const auto &c : cases) {
        // Emptied on each round so that the message of the previous case cannot satisfy the
        // comparison below.
        RErrorText[0] = 0;
        EXPECT_EQ(RCreateImage(c.w, c.h, 1), nullptr) << c.w << "x" << c.h;
        EXPECT_EQ(RErrorText, "image is too large: " + std::to_string(c.w) + "x" +
                                  std::to_string(c.h) + " pixels, more than 268435456");
    }
}

TEST(RImageCreate, CloneCopiesEverything)
{
    for (bool alpha : {false, true}) {
        ImagePtr src = pattern(5, 4, alpha);
        src->background = RColor{1, 2, 3, 4};
        ImagePtr copy(RCloneImage(src.get()));
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->width, 5u);
        EXPECT_EQ(copy->height, 4u);
        EXPECT_EQ(copy->data[3] != nullptr, alpha);
        EXPECT_EQ(memcmp(&copy->background, &src->background, sizeof(RColor)), 0);
        for (int p = 0; p < (alpha ? 4 : 3); p++) {
            // The planes must be separate memory, not shared pointers: both images are destroyed
            // on their own, and a shared plane would be released twice.
            EXPECT_NE(copy->data[p], src->data[p]);
            // 20 is the plane size in bytes, 5 x 4 pixels at one byte each.
            EXPECT_EQ(memcmp(copy->data[p], src->data[p], 20), 0);
        }
    }
}

TEST(RImageCrop, RectanglesAndEdgeCuts)
{
    // ew and eh are the size expected after cutting. From x = 8 in a 10 pixel wide source only 10
    // - 8 = 2 columns remain, so a width of 5 becomes 2. The start itself is not adjusted: one
    // outside the image is a contract failure, covered by the death test.
    const struct {
        int x, y;
        unsigned w, h, ew, eh;
    } cases[] = {
        {8, 8, 5, 5, 2, 2}, // runs past both edges: cut
        {0, 0, 10, 10, 10, 10}, {3, 2, 4, 5, 4, 5}, {9, 0, 1, 100, 1, 10}, {0, 9, 100, 1, 10, 1},
    };
    for (const auto &c : cases) {
        ImagePtr src = pattern(10, 10, true);
        src->background = RColor{9, 8, 7, 6};
        ImagePtr crop(RCropImage(src.get(), c.x, c.y, c.w, c.h));
        ASSERT_TRUE(crop);
        EXPECT_EQ(crop->width, c.ew);
        EXPECT_EQ(crop->height, c.eh);
        EXPECT_EQ(crop->background.red, 9);
        EXPECT_EQ(crop->background.alpha, 6);
        ASSERT_NE(crop->data[3], nullptr);
        // Crop pixel (x, y) must come from source pixel (x + c.x, y + c.y). The alpha plane is
        // included, since a crop copies it rather than blending.
        for (int p = 0; p < 4; p++)
            for (unsigned y = 0; y < c.eh; y++)
                for (unsigned x = 0; x < c.ew; x++)
                    ASSERT_EQ(at(crop.get(), p, x, y), patternValue(p, x + c.x, y + c.y));
    }
    // A source without alpha must give a crop without alpha, not one with an opaque plane added.
    ImagePtr plain = pattern(4, 4, false);
    ImagePtr crop(RCropImage(plain.get(), 1, 1, 2, 2));
    EXPECT_EQ(crop->data[3], nullptr);
}

// Fills every plane of an image with one value per plane.
ImagePtr solid(unsigned w, unsigned h, bool alpha, RColor c)
{
    // Without an alpha plane c.alpha is ignored, and data[3] must not be touched because it is
    // null.
    ImagePtr image(RCreateImage(w, h, alpha));
    size_t n = (size_t)w * h;
    memset(image->data[0], c.red, n);
    memset(image->data[1], c.green, n);
    memset(image->data[2], c.blue, n);
    if (alpha)
        memset(image->data[3], c.alpha, n);
    return image;
}

TEST(RBlend, SourceAlphaWeightsAndCopies)
{
    // Destination pixels are (10, 20, 30) with alpha 77 everywhere.
    const struct {
        const char *name;
        bool srcAlpha;
        RColor src;
        int opacity; // < 0: RBlendArea
        int red, green, blue;
    } cases[] = {
        {"opaque white blends to 254", true, {255, 255, 255, 255}, -1, 254, 254, 254},
        {"no alpha copies exactly", false, {255, 255, 255, 0}, -1, 255, 255, 255},
        {"half alpha", true, {200, 0, 255, 128}, -1, 104, 9, 142},
        {"transparent keeps 255/256", true, {200, 0, 255, 0}, -1, 9, 19, 29},
        {"opacity without alpha", false, {200, 0, 255, 0}, 128, 104, 9, 142},
        {"opacity times alpha", true, {200, 200, 200, 255}, 255, 198, 198, 198},
        {"opacity halves alpha", true, {200, 0, 255, 128}, 128, 57, 14, 86},
    };
    // Opacity and pixel alpha combine as opacity * alpha / 256, rounded down. 128 with 128 gives
    // 64, so red is (10 * 191 + 200 * 64) / 256 = 57. Two values of 255 give 254, so red is (10 *
    // 1 + 200 * 254) / 256 = 198.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ImagePtr dst = solid(4, 3, true, {10, 20, 30, 77});
        ImagePtr src = solid(2, 2, c.srcAlpha, c.src);
        if (c.opacity < 0)
            RBlendArea(dst.get(), src.get(), 0, 0, 2, 2, 1, 1);
        else
            RBlendAreaWithOpacity(dst.get(), src.get(), 0, 0, 2, 2, 1, 1, c.opacity);
        for (unsigned y = 0; y < 3; y++)
            for (unsigned x = 0; x < 4; x++) {
                // The 2x2 source lands at (1, 1) in a 4x3 image, so it covers columns 1 and 2 and
                // rows 1 and 2. The pixels around it are checked too, to catch writes outside the
                // rectangle.
                bool inside = x >= 1 && x <= 2 && y >= 1;
                EXPECT_EQ(at(dst.get(), 0, x, y), inside ? c.red : 10) << x << "," << y;
                EXPECT_EQ(at(dst.get(), 1, x, y), inside ? c.green : 20) << x << "," << y;
                EXPECT_EQ(at(dst.get(), 2, x, y), inside ? c.blue : 30) << x << "," << y;
                EXPECT_EQ(at(dst.get(), 3, x, y), 77) << "alpha is never touched";
            }
    }
}

TEST(RBlend, SourceRectangleAndClipping)
{
    ImagePtr src = pattern(6, 5, false);
    // Height runs past the bottom, width past the right edge: both are cut,
    // so neither the next row nor memory past the planes is written.
    ImagePtr dst = solid(4, 3, false, {1, 1, 1, 0});
    // The source rectangle fits exactly, as 1 + 4 = 5 rows, so only the destination cuts it: 4 - 2
    // = 2 columns and 3 - 1 = 2 rows are left. With no alpha in the source the bytes are copied
    // unchanged.
    RBlendArea(dst.get(), src.get(), 2, 1, 3, 4, 2, 1);
    for (unsigned y = 0; y < 3; y++)
        for (unsigned x = 0; x < 4; x++) {
            bool inside = x >= 2 && y >= 1;
            // Subtracts the destination start (2, 1) and adds the source start (2, 1). The
            // smallest expected value is 18, so a copied pixel cannot be mistaken for the fill
            // value 1.
            unsigned char want = inside ? patternValue(0, x - 2 + 2, y - 1 + 1) : 1;
            EXPECT_EQ(at(dst.get(), 0, x, y), want) << x << "," << y;
        }
}

TEST(RBlend, ColumnShiftedDownOntoItself)
{
    ImagePtr column(RCreateImage(1, 4, false));
    const unsigned char values[4] = {10, 20, 30, 40};
    for (int p = 0; p < 3; p++)
        memcpy(column->data[p], values, 4);
    // The four rows are cut to three because the copy starts at row 1. Copying from the top down
    // would read rows already overwritten and give 10, 10, 10, 10, so the rows have to be taken in
    // an order that reads each one first.
    RBlendArea(column.get(), column.get(), 0, 0, 1, 4, 0, 1);
    const int want[4] = {10, 10, 20, 30};
    for (unsigned y = 0; y < 4; y++)
        for (int p = 0; p < 3; p++)
            EXPECT_EQ((int)at(column.get(), p, 0, y), want[y]) << "row " << y << " plane " << p;
}

TEST(RBlend, OntoItselfInEveryDirection)
{
    // Blending an image onto itself gives what blending from an untouched
    // copy gives, whichever way the rectangles overlap.
    const struct {
        const char *name;
        int sx, sy, dx, dy;
    } shifts[] = {
        {"down", 1, 0, 1, 2},     {"up", 1, 2, 1, 0},         {"right", 0, 1, 2, 1},
        {"left", 2, 1, 0, 1},     {"down right", 0, 0, 1, 1}, {"down left", 2, 0, 1, 1},
        {"up right", 0, 2, 1, 1}, {"up left", 2, 2, 1, 1},    {"in place", 1, 1, 1, 1},
    };
    const struct {
        const char *name;
        bool alpha;
        int opacity; // < 0: RBlendArea
    } kinds[] = {
        {"copy", false, -1},
        {"alpha", true, -1},
        {"opacity", false, 200},
        {"opacity and alpha", true, 200},
    };
    for (const auto &kind : kinds)
        for (const auto &c : shifts) {
            SCOPED_TRACE(std::string(kind.name) + ", " + c.name);
            // With alpha, plane 3 varies by position too: rows 0 to 3 hold 192 to 246 and rows 4
            // and 5 wrap round to 0 to 22. Reading the alpha of a wrong pixel therefore shows up
            // in the colours.
            ImagePtr self = pattern(7, 6, kind.alpha);
            ImagePtr copy(RCloneImage(self.get()));
            // The reference needs two clones: copy stays untouched as the source, while want takes
            // the result and keeps the original pixels outside the rectangle.
            ImagePtr want(RCloneImage(self.get()));
            if (kind.opacity < 0) {
                RBlendArea(self.get(), self.get(), c.sx, c.sy, 5, 4, c.dx, c.dy);
                RBlendArea(want.get(), copy.get(), c.sx, c.sy, 5, 4, c.dx, c.dy);
            } else {
                RBlendAreaWithOpacity(self.get(), self.get(), c.sx, c.sy, 5, 4, c.dx, c.dy,
                                      kind.opacity);
                RBlendAreaWithOpacity(want.get(), copy.get(), c.sx, c.sy, 5, 4, c.dx, c.dy,
                                      kind.opacity);
            }
            for (int p = 0; p < (kind.alpha ? 4 : 3); p++)
                for (unsigned y = 0; y < 6; y++)
                    for (unsigned x = 0; x < 7; x++)
                        ASSERT_EQ((int)at(self.get(), p, x, y), (int)at(want.get(), p, x, y))
                            << x << "," << y << " plane " << p;
        }
}

TEST(RFlatten, CompositesOverTheColour)
{
    ImagePtr image = solid(3, 1, true, {200, 100, 0, 0});
    at(image.get(), 3, 0, 0) = 128;
    at(image.get(), 3, 1, 0) = 255;
    at(image.get(), 3, 2, 0) = 0;
    // The zero alpha of the background colour does not weaken it: where the pixel is fully
    // transparent the result is still 255/256 of this colour.
    RColor bg = {100, 50, 255, 0};
    RFlattenImage(image.get(), &bg);
    // Same weighting as in blending. At alpha 128, red is (100 * 127 + 200 * 128) / 256 = 149; at
    // alpha 0, blue is 255 * 255 / 256 = 254. The alpha plane must come out unchanged.
    const int want[3][3] = {{149, 74, 126}, {199, 99, 0}, {99, 49, 254}};
    for (unsigned x = 0; x < 3; x++)
        for (int p = 0; p < 3; p++)
            EXPECT_EQ(at(image.get(), p, x, 0), want[x][p]) << x << " plane " << p;
    EXPECT_EQ(at(image.get(), 3, 0, 0), 128);
    EXPECT_EQ(at(image.get(), 3, 1, 0), 255);
    EXPECT_EQ(at(image.get(), 3, 2, 0), 0);

    // With no alpha plane there is nothing to composite, so the pixels stay exactly as they are
    // instead of losing 1/256.
    ImagePtr plain = solid(2, 2, false, {7, 8, 9, 0});
    RFlattenImage(plain.get(), &bg);
    EXPECT_EQ(at(plain.get(), 0, 1, 1), 7);
}

TEST(RTile, RepeatsFromTheTopLeft)
{
    const struct {
        unsigned sw, sh, w, h;
        bool alpha;
    } cases[] = {
        {3, 2, 7, 5, true}, // row 4 is source row 0, column 6 source column 0
        {3, 2, 7, 5, false}, {1, 1, 5, 3, false},   {4, 4, 3, 9, true},
        {5, 3, 2, 8, false}, {10, 10, 4, 6, false}, // crop
        {5, 4, 5, 4, true},                         // clone
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " to " << c.w << "x" << c.h);
        ImagePtr src = pattern(c.sw, c.sh, c.alpha);
        src->background = RColor{3, 3, 3, 3};
        ImagePtr tile(RTileImage(src.get(), c.w, c.h));
        ASSERT_TRUE(tile);
        ASSERT_EQ(tile->width, c.w);
        ASSERT_EQ(tile->height, c.h);
        EXPECT_EQ(tile->data[3] != nullptr, c.alpha);
        for (int p = 0; p < (c.alpha ? 4 : 3); p++)
            for (unsigned y = 0; y < c.h; y++)
                for (unsigned x = 0; x < c.w; x++)
                    ASSERT_EQ(at(tile.get(), p, x, y), patternValue(p, x % c.sw, y % c.sh))
                        << x << "," << y << " plane " << p;
    }
    ImagePtr src = pattern(3, 2, false);
    ImagePtr tile(RTileImage(src.get(), 7, 5));
    EXPECT_EQ(at(tile.get(), 1, 6, 4), at(src.get(), 1, 0, 0));
}

// The nearest-neighbour rule written out per pixel in 32-bit steps.
unsigned char scaledReference(RImage *src, int p, unsigned w, unsigned h, unsigned x, unsigned y)
{
    // The step is the source size over the target size in 16.16 fixed point, rounded down, which
    // keeps the index inside the source. The rounding is part of the rule: from 3 to 9 pixels the
    // step is 21845, so x = 3 gives 65535 >> 16 = 0, although 3 * 3 / 9 is 1. The product wraps
    // for sources of 65536 pixels or more; the sizes used here are far smaller.
    uint32_t sx = (src->width * 65536u) / w;
    uint32_t sy = (src->height * 65536u) / h;
    return src->data[p][((y * sy) >> 16) * src->width + ((x * sx) >> 16)];
}

TEST(RScale, NearestNeighbour)
{
    ImagePtr two = pattern(2, 2, true);
    ImagePtr four(RScaleImage(two.get(), 4, 4));
    ASSERT_TRUE(four);
    ASSERT_NE(four->data[3], nullptr);
    for (int p = 0; p < 4; p++)
        for (unsigned y = 0; y < 4; y++)
            for (unsigned x = 0; x < 4; x++)
                EXPECT_EQ(at(four.get(), p, x, y), patternValue(p, x / 2, y / 2));

    ImagePtr big = pattern(5, 7, false);
    ImagePtr one(RScaleImage(big.get(), 1, 1));
    EXPECT_EQ(one->data[3], nullptr);
    for (int p = 0; p < 3; p++)
        EXPECT_EQ(one->data[p][0], patternValue(p, 0, 0));

    ImagePtr three = pattern(3, 3, false);
    // From 3 to 2 pixels the step is 196608 / 2 = 98304, and 98304 >> 16 = 1, so the last target
    // pixel takes the middle source pixel, not the last one.
    ImagePtr down(RScaleImage(three.get(), 2, 2));
    EXPECT_EQ(at(down.get(), 0, 1, 1), patternValue(0, 1, 1));

    ImagePtr same(RScaleImage(three.get(), 3, 3));
    EXPECT_EQ(memcmp(same->data[2], three->data[2], 9), 0);
}

TEST(RScale, MatchesThePerPixelRuleOnRandomSizes)
{
    // A fixed seed makes every run use the same sizes and bytes, so a failure can be repeated.
    // Adding or reordering rng() calls changes all later cases.
    std::mt19937 rng(20261220);
    for (int round = 0; round < 200; round++) {
        // Adding 1 keeps sizes from being zero, which RCreateImage refuses by ending the process.
        unsigned sw = 1 + rng() % 40, sh = 1 + rng() % 40;
        unsigned w = 1 + rng() % 90, h = 1 + rng() % 90;
        bool alpha = rng() & 1;
        ImagePtr src(RCreateImage(sw, sh, alpha));
        for (int p = 0; p < (alpha ? 4 : 3); p++)
            for (size_t i = 0; i < (size_t)sw * sh; i++)
                src->data[p][i] = (unsigned char)rng();
        ImagePtr out(RScaleImage(src.get(), w, h));
        ASSERT_TRUE(out);
        for (int p = 0; p < (alpha ? 4 : 3); p++)
            for (unsigned y = 0; y < h; y++)
                for (unsigned x = 0; x < w; x++)
                    ASSERT_EQ(at(out.get(), p, x, y), scaledReference(src.get(), p, w, h, x, y))
                        << sw << "x" << sh << " to " << w << "x" << h << " at " << x << "," << y;
    }
}

// Wide rows at every ratio from a quarter to many times the source width take
// the shuffled row paths where the processor has them, including the blocks
// near the row end that fall back to the plain path; every path must agree
// with the rule.
class RScalePaths : public ::testing::TestWithParam<int> {
  protected:
    // The limit is a global that outlives the test, so it is set before each case and put back to
    // 2 afterwards; otherwise later scaling tests would stay held to a slower path. It is a cap,
    // not a demand: a processor without AVX2 can still pass the case of that name.
    void SetUp() override { lumraScalePathLimit = GetParam(); }
    void TearDown() override { lumraScalePathLimit = 2; }
};

std::string pathName(const ::testing::TestParamInfo<int> &info)
{
    // The parameter is used directly as an index, so a value added to the suite below needs a name
    // here as well. googletest accepts only letters, digits and underscores in these names.
    static const char *const names[] = {"Plain", "SSSE3", "AVX2"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(RowPaths, RScalePaths, ::testing::Values(0, 1, 2), pathName);

TEST_P(RScalePaths, WideRowsMatchThePerPixelRule)
{
    std::mt19937 rng(977);
    for (int round = 0; round < 300; round++) {
        unsigned sw = 1 + rng() % 700, w = 1 + rng() % 700;
        // Every fourth round forces a target at a quarter to about the full source width, which
        // independent random widths would reach less often. The final + 1 keeps w above zero when
        // the division gives 0, as with sw = 3 and a divisor of 4.
        if (round % 4 == 0)
            w = sw / (1 + rng() % 4) + rng() % 3 + 1; // downscaling by up to 4
        unsigned sh = 1 + rng() % 5, h = 1 + rng() % 5;
        ImagePtr src(RCreateImage(sw, sh, 1));
        for (int p = 0; p < 4; p++)
            for (size_t i = 0; i < (size_t)sw * sh; i++)
                src->data[p][i] = (unsigned char)rng();
        ImagePtr out(RScaleImage(src.get(), w, h));
        ASSERT_TRUE(out);
        for (int p = 0; p < 4; p++)
            for (unsigned y = 0; y < h; y++)
                for (unsigned x = 0; x < w; x++)
                    ASSERT_EQ(at(out.get(), p, x, y), scaledReference(src.get(), p, w, h, x, y))
                        << sw << "x" << sh << " to " << w << "x" << h << " at " << x << "," << y;
    }
}

TEST(RFill, OpaqueSetsTranslucentTints)
{
    ImagePtr image = solid(3, 2, true, {10, 20, 30, 77});
    RColor tint = {200, 0, 255, 128};
    // Alpha 128 over (10, 20, 30) gives the same 104, 9, 142 as the half alpha blend, and the
    // image's own alpha stays 77.
    EXPECT_TRUE(RFillImage(image.get(), &tint));
    for (size_t i = 0; i < 6; i++) {
        EXPECT_EQ(image->data[0][i], 104);
        EXPECT_EQ(image->data[1][i], 9);
        EXPECT_EQ(image->data[2][i], 142);
        EXPECT_EQ(image->data[3][i], 77);
    }
    // Alpha 255 has to store the colour directly and write the alpha plane as well. Going through
    // the blend would turn 3 into 3 * 255 / 256 = 2.
    RColor opaque = {1, 2, 3, 255};
    EXPECT_TRUE(RFillImage(image.get(), &opaque));
    for (size_t i = 0; i < 6; i++) {
        EXPECT_EQ(image->data[0][i], 1);
        EXPECT_EQ(image->data[1][i], 2);
        EXPECT_EQ(image->data[2][i], 3);
        EXPECT_EQ(image->data[3][i], 255);
    }
    // Filling must also work where there is no alpha plane to write. Index 3 is the last of the
    // four pixels.
    ImagePtr plain = solid(2, 2, false, {0, 0, 0, 0});
    EXPECT_TRUE(RFillImage(plain.get(), &opaque));
    EXPECT_EQ(plain->data[2][3], 3);
}

TEST(RHSV, RGBToHSV)
{
    // Hue is in degrees, saturation and value run from 0 to 255. For (200, 100, 50) the spread is
    // 150, so saturation is 150 * 255 / 200 = 191 and hue is 60 * (100 - 50) / 150 = 20. For (10,
    // 20, 30) blue is largest, so hue is 240 + 60 * (10 - 20) / 20 = 210.
    const struct {
        RColor rgb;
        int hue, saturation, value;
    } cases[] = {
        {{255, 0, 0, 0}, 0, 255, 255},     {{0, 0, 255, 0}, 240, 255, 255},
        {{0, 255, 0, 0}, 120, 255, 255},   {{255, 255, 0, 0}, 60, 255, 255},
        {{255, 0, 255, 0}, 300, 255, 255}, {{128, 128, 128, 0}, 0, 0, 128},
        {{0, 0, 0, 0}, 0, 0, 0},           {{200, 100, 50, 0}, 20, 191, 200},
        {{10, 20, 30, 0}, 210, 170, 30},
    };
    for (const auto &c : cases) {
        // Starting values that no case expects show up any field left unwritten, above all the hue
        // of greys, which has no natural value and must be set to 0.
        RHSVColor hsv = {999, 1, 1};
        RRGBToHSV(&c.rgb, &hsv);
        EXPECT_EQ(hsv.hue, c.hue) << int(c.rgb.red) << "," << int(c.rgb.green) << ","
                                  << int(c.rgb.blue);
        EXPECT_EQ(hsv.saturation, c.saturation);
        EXPECT_EQ(hsv.value, c.value);
    }
}

TEST(RHSV, HSVToRGB)
{
    // Rounding happens at each step. At hue 359, 255 * 59 / 60 is cut to 250 and blue becomes 255
    // - 250 = 5, where the exact 4.25 would give 4. For (30, 128, 200), green is 200 * (255 - 64)
    // / 255 = 149.
    const struct {
        RHSVColor hsv;
        int red, green, blue;
    } cases[] = {
        {{120, 255, 255}, 0, 255, 0},   {{480, 255, 255}, 0, 255, 0}, // modulo 360
        {{0, 0, 77}, 77, 77, 77},       {{300, 255, 255}, 255, 0, 255},
        {{60, 255, 255}, 255, 255, 0},  {{359, 255, 255}, 255, 0, 5},
        {{30, 128, 200}, 200, 149, 99}, {{20, 191, 200}, 200, 100, 50},
        {{180, 255, 255}, 0, 255, 255}, {{240, 255, 255}, 0, 0, 255},
    };
    for (const auto &c : cases) {
        RColor rgb = {1, 2, 3, 42};
        RHSVToRGB(&c.hsv, &rgb);
        EXPECT_EQ(rgb.red, c.red) << "hue " << c.hsv.hue;
        EXPECT_EQ(rgb.green, c.green) << "hue " << c.hsv.hue;
        EXPECT_EQ(rgb.blue, c.blue) << "hue " << c.hsv.hue;
        EXPECT_EQ(rgb.alpha, 42) << "alpha untouched";
    }
}

TEST(RHSV, RoundTripsOfExactColours)
{
    // Both conversions round to whole numbers, yet these colours must come back exactly. (200,
    // 100, 50), for example, goes through hue 20, saturation 191 and value 200.
    const RColor colors[] = {
        {255, 0, 0, 0},   {0, 255, 0, 0},    {0, 0, 255, 0},  {255, 255, 0, 0}, {0, 255, 255, 0},
        {255, 0, 255, 0}, {200, 100, 50, 0}, {90, 90, 90, 0}, {0, 0, 0, 0},     {255, 255, 255, 0}};
    for (const RColor &c : colors) {
        RHSVColor hsv;
        RColor back = {0, 0, 0, 0};
        RRGBToHSV(&c, &hsv);
        RHSVToRGB(&hsv, &back);
        EXPECT_EQ(back.red, c.red);
        EXPECT_EQ(back.green, c.green);
        EXPECT_EQ(back.blue, c.blue);
    }
}

using RImageDeathTest = ::testing::Test;

TEST_F(RImageDeathTest, ContractChecksNameTheExpression)
{
    // In this style the child process starts the test program afresh and runs this test up to the
    // checked statement, rather than carrying on from a bare fork. Each failing call ends only its
    // child, so img stays usable for the next line.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ImagePtr image = pattern(4, 4, false);
    RImage *img = image.get();
    EXPECT_DEATH(RCreateImage(0, 3, 0), "raster.*width>0 && height>0");
    EXPECT_DEATH(RCreateImage(3, 0, 0), "width>0 && height>0");
    EXPECT_DEATH(RCropImage(img, -1, 0, 1, 1), "raster.*x>=0 && y>=0");
    EXPECT_DEATH(RCropImage(img, 4, 0, 1, 1), "x<image->width && y<image->height");
    EXPECT_DEATH(RCropImage(img, 0, 4, 1, 1), "x<image->width && y<image->height");
    EXPECT_DEATH(RCropImage(img, 0, 0, 0, 1), "width>0 && height>0");
    EXPECT_DEATH(RCloneImage(nullptr), "image!=NULL");
    EXPECT_DEATH(RDestroyImage(nullptr), "image!=NULL");

    ImagePtr src = pattern(2, 2, false);
    RImage *s = src.get();
    // The patterns are regular expressions searched for in the child's error output, hence the
    // escaped plus signs. Rewording a checked condition in the library means changing it here too.
    EXPECT_DEATH(RBlendArea(img, s, 0, 0, 1, 1, 0, 4), "raster.*dy < image->height");
    EXPECT_DEATH(RBlendArea(img, s, 0, 0, 1, 1, 4, 0), "dx < image->width");
    EXPECT_DEATH(RBlendArea(img, s, 0, 1, 1, 2, 0, 0), "sy \\+ height <= src->height");
    EXPECT_DEATH(RBlendArea(img, s, 1, 0, 2, 1, 0, 0), "sx \\+ width <= src->width");
    // Plain addition gives -1 + 2 = 1, which is within the 2 source columns, so the check must
    // catch a negative start that the width seems to make up for.
    EXPECT_DEATH(RBlendArea(img, s, -1, 0, 2, 1, 0, 0), "sx \\+ width <= src->width");
    // A signed comparison would accept -1 < 4; the negative position has to fail this same upper
    // bound check.
    EXPECT_DEATH(RBlendAreaWithOpacity(img, s, 0, 0, 1, 1, -1, 0, 9), "dx < image->width");
}

} // namespace
