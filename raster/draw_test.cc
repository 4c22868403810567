// Tests of lumra's drawing: the pixel operations, line rasterisation and the
// bevels.
#include "raster/rimage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace {

// Lets unique_ptr release images through RDestroyImage, so a failed ASSERT that leaves a test
// early still frees them.
struct ImageDeleter {
    void operator()(RImage *image) const { RDestroyImage(image); }
};
using ImagePtr = std::unique_ptr<RImage, ImageDeleter>;

// Fills each plane with a single value. c.alpha counts only when the image has an alpha plane.
ImagePtr solid(unsigned w, unsigned h, bool alpha, RColor c)
{
    ImagePtr image(RCreateImage(w, h, alpha));
    size_t n = (size_t)w * h;
    memset(image->data[0], c.red, n);
    memset(image->data[1], c.green, n);
    memset(image->data[2], c.blue, n);
    if (alpha)
        memset(image->data[3], c.alpha, n);
    return image;
}

unsigned char at(const RImage *image, int plane, unsigned x, unsigned y)
{
    return image->data[plane][(size_t)y * image->width + x];
}

// The pixels a line touched: those whose red plane changed from 0.
std::set<std::pair<int, int>> touched(const RImage *image)
{
    // Works because the line is white on a black image. A set also ignores the order in which the
    // pixels were visited, so only the shape is compared.
    std::set<std::pair<int, int>> out;
    for (unsigned y = 0; y < image->height; y++)
        for (unsigned x = 0; x < image->width; x++)
            if (at(image, 0, x, y) != 0)
                out.insert({(int)x, (int)y});
    return out;
}

// Pins which pixels the line loop picks, ties included: on (0,0)-(4,1) the error equals major at x
// = 1, and the step taken there puts (2,1) in the set rather than (2,0).
TEST(RDrawLine, Rasterisation)
{
    using P = std::pair<int, int>;
    const struct {
        int x0, y0, x1, y1;
        std::set<P> pixels;
    } cases[] = {
        {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {0, 0, 2, 2, {{0, 0}, {1, 1}, {2, 2}}},
        {3, 1, 0, 0, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}}, // drawn from the other end
        {1, 0, 2, 3, {{1, 0}, {1, 1}, {2, 2}, {2, 3}}}, // vertical major axis
        {4, 4, 4, 4, {{4, 4}}},
        {0, 2, 4, 2, {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}}},
        {2, 4, 2, 1, {{2, 4}, {2, 3}, {2, 2}, {2, 1}}},
        {4, 0, 0, 4, {{4, 0}, {3, 1}, {2, 2}, {1, 3}, {0, 4}}},
        {0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
    };
    for (const auto &c : cases) {
        ImagePtr image = solid(5, 5, false, {0, 0, 0, 0});
        // Opaque, so the colour is stored without blending and the red plane reads 255 at drawn
        // pixels and 0 elsewhere.
        RColor white = {255, 255, 255, 255};
        RDrawLine(image.get(), c.x0, c.y0, c.x1, c.y1, &white);
        EXPECT_EQ(touched(image.get()), c.pixels)
            << "(" << c.x0 << "," << c.y0 << ")-(" << c.x1 << "," << c.y1 << ")";
    }
}

// Both end points are equal, so the line loop runs once and each expected value comes from a
// single operation. In the blending row, red 100 under 0 at alpha 128 gives 100 * 127 >> 8 = 49.
TEST(RDrawLine, PixelOperations)
{
    // Every case draws one pixel over (100, 150, 200) with alpha 120.
    const struct {
        const char *name;
        // A plain int, because one row passes 9, which matches no operation and must fall through
        // to the default case.
        int op;
        RColor color;
        int red, green, blue, alpha;
    } cases[] = {
        {"clear", ROpClear, {10, 20, 30, 40}, 0, 0, 0, 0},
        {"copy sets and makes opaque", ROpCopy, {10, 20, 30, 40}, 10, 20, 30, 255},
        {"normal blends, keeps alpha", ROpNormal, {0, 0, 255, 128}, 49, 74, 226, 120},
        {"normal opaque sets", ROpNormal, {1, 2, 3, 255}, 1, 2, 3, 255},
        {"add saturates, smaller alpha", ROpAdd, {80, 80, 80, 0}, 180, 230, 255, 0},
        {"add keeps smaller pixel alpha", ROpAdd, {1, 1, 1, 200}, 101, 151, 201, 120},
        {"subtract floors", ROpSubtract, {120, 40, 40, 90}, 0, 110, 160, 90},
        {"unknown code leaves the pixel", 9, {1, 2, 3, 10}, 100, 150, 200, 120},
        {"any opaque colour is set", ROpClear, {7, 8, 9, 255}, 7, 8, 9, 255},
        {"opaque subtract is set too", ROpSubtract, {7, 8, 9, 255}, 7, 8, 9, 255},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ImagePtr image = solid(3, 3, true, {100, 150, 200, 120});
        RDrawLineWithOperation(image.get(), c.op, 1, 1, 1, 1, &c.color);
        EXPECT_EQ(at(image.get(), 0, 1, 1), c.red);
        EXPECT_EQ(at(image.get(), 1, 1, 1), c.green);
        EXPECT_EQ(at(image.get(), 2, 1, 1), c.blue);
        EXPECT_EQ(at(image.get(), 3, 1, 1), c.alpha);
        // The pixels to the left and above must keep their values, which catches a wrong offset in
        // either direction.
        EXPECT_EQ(at(image.get(), 0, 0, 1), 100) << "neighbours untouched";
        EXPECT_EQ(at(image.get(), 3, 1, 0), 120) << "neighbours untouched";

        // The same operation on an image without alpha changes only colour.
        ImagePtr plain = solid(3, 3, false, {100, 150, 200, 0});
        // The alpha plane is null in this image, so the same table also runs the branches that
        // skip alpha.
        RDrawLineWithOperation(plain.get(), c.op, 1, 1, 1, 1, &c.color);
        EXPECT_EQ(at(plain.get(), 0, 1, 1), c.red);
        EXPECT_EQ(at(plain.get(), 2, 1, 1), c.blue);
    }
}

// Uses the light colour of the bevels: the channels rise by 80, and its alpha 0 is smaller than
// 255, so the drawn row turns transparent. Row 1 must keep 255.
TEST(RDrawLine, AddBrightensAndMakesTransparent)
{
    ImagePtr image = solid(4, 2, true, {50, 60, 70, 255});
    RColor light = {80, 80, 80, 0};
    RDrawLineWithOperation(image.get(), ROpAdd, 0, 0, 3, 0, &light);
    for (unsigned x = 0; x < 4; x++) {
        EXPECT_EQ(at(image.get(), 0, x, 0), 130);
        EXPECT_EQ(at(image.get(), 1, x, 0), 140);
        EXPECT_EQ(at(image.get(), 2, x, 0), 150);
        EXPECT_EQ(at(image.get(), 3, x, 0), 0);
        EXPECT_EQ(at(image.get(), 3, x, 1), 255);
    }
}

// Red plane and alpha plane of a 5 x 4 image that starts at 100, alpha 200.
struct BevelCase {
    int kind;
    // Both tables are indexed [y][x], so their rows read like the rows of the picture.
    int red[4][5];
    int alpha[4][5];
};

// The odd values come from overlaps: 140 is one light and one dark line, 100 + 80 - 40. In
// RBevelRaised3 the 255 at (1,1) is 100 + 80 + 80 capped: at height 4 the inner column runs from y
// = 2 up to y = 1 and crosses the inner row. Alpha 255 marks the black lines, alpha 0 the light
// and dark ones.
const BevelCase bevelCases[] = {
    {RBevelSunken,
     {{60, 60, 60, 60, 140},
      {60, 100, 100, 100, 180},
      {60, 100, 100, 100, 180},
      {140, 180, 180, 180, 180}},
     {{0, 0, 0, 0, 0}, {0, 200, 200, 200, 0}, {0, 200, 200, 200, 0}, {0, 0, 0, 0, 0}}},
    {RBevelRaised,
     {{180, 180, 180, 180, 140},
      {180, 100, 100, 100, 60},
      {180, 100, 100, 100, 60},
      {140, 60, 60, 60, 60}},
     {{0, 0, 0, 0, 0}, {0, 200, 200, 200, 0}, {0, 200, 200, 200, 0}, {0, 0, 0, 0, 0}}},
    {RBevelRaised2,
     {{180, 180, 180, 140, 0}, {180, 100, 100, 60, 0}, {140, 60, 60, 60, 0}, {0, 0, 0, 0, 0}},
     {{0, 0, 0, 0, 255}, {0, 200, 200, 0, 255}, {0, 0, 0, 0, 255}, {255, 255, 255, 255, 255}}},
    {RBevelRaised3,
     {{180, 180, 180, 140, 0}, {180, 255, 180, 60, 0}, {140, 140, 60, 60, 0}, {0, 0, 0, 0, 0}},
     {{0, 0, 0, 0, 255}, {0, 0, 0, 0, 255}, {0, 0, 0, 0, 255}, {255, 255, 255, 255, 255}}},
    {-3, // negative kinds are sunken
     {{60, 60, 60, 60, 140},
      {60, 100, 100, 100, 180},
      {60, 100, 100, 100, 180},
      {140, 180, 180, 180, 180}},
     {{0, 0, 0, 0, 0}, {0, 200, 200, 200, 0}, {0, 200, 200, 200, 0}, {0, 0, 0, 0, 0}}},
};

TEST(RDrawBevel, Kinds)
{
    for (const BevelCase &c : bevelCases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind);
        ImagePtr image = solid(5, 4, true, {100, 100, 100, 200});
        EXPECT_TRUE(RDrawBevel(image.get(), c.kind));
        for (unsigned y = 0; y < 4; y++)
            for (unsigned x = 0; x < 5; x++) {
                EXPECT_EQ(at(image.get(), 0, x, y), c.red[y][x]) << x << "," << y;
                // Green starts at the same value as red and the bevel colours are grey, so one
                // table serves both planes.
                EXPECT_EQ(at(image.get(), 1, x, y), c.red[y][x]) << x << "," << y;
                EXPECT_EQ(at(image.get(), 3, x, y), c.alpha[y][x]) << x << "," << y;
            }
    }
}

// At 6 x 6 the inner highlights no longer cross: the row covers x 1 to 3 at y = 1 and the column y
// 2 to 3 at x = 1, so each of these pixels is lit once, to 180.
TEST(RDrawBevel, LargerDoubleHighlight)
{
    ImagePtr image = solid(6, 6, false, {100, 100, 100, 0});
    ASSERT_TRUE(RDrawBevel(image.get(), RBevelRaised3));
    // Row 4 begins with 140 because the left highlight reaches it before the dark row does, 180 -
    // 40; the next four pixels are only darkened, to 60.
    const int want[6][6] = {
        {180, 180, 180, 180, 140, 0}, {180, 180, 180, 180, 60, 0}, {180, 180, 100, 100, 60, 0},
        {180, 180, 100, 100, 60, 0},  {140, 60, 60, 60, 60, 0},    {0, 0, 0, 0, 0, 0},
    };
    for (unsigned y = 0; y < 6; y++)
        for (unsigned x = 0; x < 6; x++)
            EXPECT_EQ(at(image.get(), 2, x, y), want[y][x]) << x << "," << y;
}

// Covers both refusals, a side of 2 or less and a kind past RBevelRaised3, and the smallest size
// that is accepted.
TEST(RDrawBevel, SmallImagesAndUnknownKinds)
{
    const struct {
        unsigned w, h;
        int kind;
        bool result;
    } cases[] = {
        {2, 10, RBevelRaised, false}, {10, 2, RBevelSunken, false}, {1, 1, RBevelRaised2, false},
        {3, 3, RBevelRaised3, true},  {3, 3, RBevelRaised2, true},  {8, 8, 4, false},
    };
    for (const auto &c : cases) {
        ImagePtr image = solid(c.w, c.h, false, {100, 100, 100, 0});
        EXPECT_EQ(RDrawBevel(image.get(), c.kind), c.result) << c.w << "x" << c.h;
        // A refusal has to come before the first line is drawn, so the red plane must still hold
        // 100 throughout.
        if (!c.result) {
            for (size_t i = 0; i < (size_t)c.w * c.h; i++)
                ASSERT_EQ(image->data[0][i], 100) << "nothing drawn";
        }
    }
    // The smallest bevelled image: a 3 x 3 of kind 2.
    ImagePtr image = solid(3, 3, false, {100, 100, 100, 0});
    RDrawBevel(image.get(), RBevelRaised2);
    // With both sides 3 the dark row shrinks to the pixel (0,1) and the dark column covers (1,0)
    // and (1,1). The first two were lit before, 180 - 40 = 140; the centre was not, 100 - 40 = 60.
    const int want[3][3] = {{180, 140, 0}, {140, 60, 0}, {0, 0, 0}};
    for (unsigned y = 0; y < 3; y++)
        for (unsigned x = 0; x < 3; x++)
            EXPECT_EQ(at(image.get(), 0, x, y), want[y][x]) << x << "," << y;
}

using RDrawDeathTest = ::testing::Test;

// Each call has one coordinate outside the 4 x 3 image. A coordinate equal to the width or height
// is already outside, as 4 and 3 show.
TEST_F(RDrawDeathTest, EndPointsOutsideTheImage)
{
    // The threadsafe style runs the dying statement in a newly started test process instead of
    // continuing in a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ImagePtr image = solid(4, 3, false, {0, 0, 0, 0});
    RColor c = {1, 1, 1, 255};
    RImage *img = image.get();
    EXPECT_DEATH(RDrawLine(img, 4, 0, 0, 0, &c), "draw.*x0>=0 && x0<image->width");
    EXPECT_DEATH(RDrawLine(img, -1, 0, 0, 0, &c), "x0>=0 && x0<image->width");
    // Only y1 is wrong, yet the message names x1 as well, since one check covers both coordinates
    // of an end point.
    EXPECT_DEATH(RDrawLine(img, 0, 0, 0, 3, &c), "x1>=0 && x1<image->width && y1>=0");
    EXPECT_DEATH(RDrawLineWithOperation(img, ROpAdd, 0, 0, 0, -1, &c), "y1>=0 && y1<image->height");
}

} // namespace
