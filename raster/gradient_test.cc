// Tests of lumra's gradients: the fixed-point stepping, each direction's
// first, middle and last pixels, multi-colour segments and the diagonal
// strip, checked against the per-pixel rules on random sizes and colours.
#include "raster/rimage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// Hands images back through RDestroyImage when an ImagePtr goes out of scope, also when an ASSERT
// leaves the test early.
struct ImageDeleter {
    void operator()(RImage *image) const { RDestroyImage(image); }
};
using ImagePtr = std::unique_ptr<RImage, ImageDeleter>;

unsigned char at(const RImage *image, int plane, unsigned x, unsigned y)
{
    return image->data[plane][(size_t)y * image->width + x];
}

int channel(const RColor &c, int p)
{
    // Follows the plane order of image->data: 0 is red, 1 green and 2 blue.
    return p == 0 ? c.red : p == 1 ? c.green : c.blue;
}

// Step k of a channel going from a towards b over d steps, 16.16 fixed point.
int stepValue(int a, int b, unsigned d, unsigned k)
{
    // Truncates towards zero, as the division in Stepper does. An int is wide enough, since the
    // product is at most 255 * 65536, below 2^24.
    int s = ((b - a) * 65536) / (int)d;
    // Multiplying by k equals adding the step k times, as Stepper does. The sum stays between a
    // and b and so is not negative, which makes this division agree with Stepper's shift. From 0
    // to 255 over 4 steps, step 1 is 63.75 and gives 63.
    return (a * 65536 + (int)k * s) / 65536;
}

// Position k of the multi-colour gradient through n colours over extent.
int multiValue(const std::vector<RColor> &colors, unsigned extent, unsigned k, int p)
{
    // Colours beyond the extent are dropped, which keeps length at 1 or more: five colours on 3
    // pixels leave three colours and two segments of one pixel each.
    unsigned n = colors.size() < extent ? colors.size() : extent;
    if (n < 2)
        n = 2; // an extent of 1 shows the first colour
    unsigned length = extent / (n - 1);
    unsigned seg = k / length;
    // Pixels left over after the segments take the last colour. Three colours over 11 pixels give
    // length 5: k = 9 is step 4 of segment 1, while k = 10 gives segment 2, which does not exist,
    // and shows the last colour.
    if (seg >= n - 1)
        return channel(colors[n - 1], p);
    return stepValue(channel(colors[seg], p), channel(colors[seg + 1], p), length,
                     k - seg * length);
}

unsigned diagonalOffset(unsigned w, unsigned h, unsigned y)
{
    // Keeps to the renderer's float arithmetic so that both round alike. h must be above 1, or
    // this divides by zero. For 3 x 2 the ratio is 2, so row 1 starts at strip position 2.
    float r = (float)(w - 1) / (float)(h - 1);
    return (unsigned)(r * (float)y + 0.5);
}

// The expected pixel of a gradient through the colours (two or more).
int reference(const std::vector<RColor> &colors, unsigned w, unsigned h, int style, unsigned x,
              unsigned y, int p)
{
    // A diagonal needs both sides above 1. Width is tested first, as in the renderer, so 1 x 1
    // counts as vertical.
    if (style == RDiagonalGradient) {
        if (w == 1)
            style = RVerticalGradient;
        else if (h == 1)
            style = RHorizontalGradient;
    }
    std::vector<RColor> used = colors;
    if (style == RHorizontalGradient)
        return multiValue(used, w, x, p);
    if (style == RVerticalGradient)
        return multiValue(used, h, y, p);
    // On a diagonal the shorter side limits the number of colours, although the strip itself is
    // longer than the width.
    unsigned n = used.size();
    if (n > w)
        n = w;
    if (n > h)
        n = h;
    // Fewer than three colours means the plain gradient of the first two, so three colours at
    // height 2 use only the first pair.
    used.resize(n < 3 ? 2 : n);
    // The strip has 2 * w - 1 pixels, just enough for the largest offset, w - 1, plus the last x,
    // also w - 1.
    return multiValue(used, 2 * w - 1, diagonalOffset(w, h, y) + x, p);
}

const RColor black = {0, 0, 0, 255};
const RColor white = {255, 255, 255, 255};

std::vector<int> row(const RImage *image, int plane, unsigned y)
{
    std::vector<int> out;
    for (unsigned x = 0; x < image->width; x++)
        out.push_back(at(image, plane, x, y));
    return out;
}

std::vector<int> column(const RImage *image, int plane, unsigned x)
{
    std::vector<int> out;
    for (unsigned y = 0; y < image->height; y++)
        out.push_back(at(image, plane, x, y));
    return out;
}

// Takes the colours by value, so the pointers in list refer to a copy that lives until the call is
// over. The renderers write colour values into the planes and keep no pointer to them.
ImagePtr multi(unsigned w, unsigned h, std::vector<RColor> colors, int style)
{
    std::vector<RColor *> list;
    for (RColor &c : colors)
        list.push_back(&c);
    // RRenderMultiGradient gets no count; it reads the list up to this null.
    list.push_back(nullptr);
    return ImagePtr(RRenderMultiGradient(w, h, list.data(), style));
}

// Checks hand-worked red values. On the 3 x 2 diagonal the strip is 5 long and steps by 255 / 5 =
// 51, so row 0 reads 0, 51, 102 and row 1, starting at offset 2, reads 102, 153, 204.
TEST(RRenderGradient, TwoColourFigures)
{
    const RColor red = {255, 0, 0, 255};
    const struct {
        const char *name;
        unsigned w, h;
        RColor from, to;
        int style;
        bool byRow; // compare a row (else a column)
        // A row number when byRow is set, otherwise a column number.
        unsigned index;
        std::vector<int> red;
    } cases[] = {
        {"horizontal black to white",
         4,
         3,
         black,
         white,
         RHorizontalGradient,
         true,
         2,
         {0, 63, 127, 191}},
        {"vertical black to white", 3, 2, black, white, RVerticalGradient, false, 1, {0, 127}},
        {"diagonal row 0", 3, 2, black, white, RDiagonalGradient, true, 0, {0, 51, 102}},
        {"diagonal row 1", 3, 2, black, white, RDiagonalGradient, true, 1, {102, 153, 204}},
        {"descending channel",
         5,
         1,
         red,
         black,
         RHorizontalGradient,
         true,
         0,
         {255, 204, 153, 102, 51}},
        {"diagonal of height 1 is horizontal",
         4,
         1,
         black,
         white,
         RDiagonalGradient,
         true,
         0,
         {0, 63, 127, 191}},
        {"diagonal of width 1 is vertical",
         1,
         4,
         black,
         white,
         RDiagonalGradient,
         false,
         0,
         {0, 63, 127, 191}},
        {"one pixel is the first colour", 1, 1, white, black, RDiagonalGradient, true, 0, {255}},
        {"never arrives at the end colour", 256, 1, black, white, RHorizontalGradient, true, 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ImagePtr image(RRenderGradient(c.w, c.h, &c.from, &c.to, c.style));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, c.w);
        EXPECT_EQ(image->height, c.h);
        EXPECT_EQ(image->data[3], nullptr) << "gradients have no alpha";
        // The 256-wide case leaves its list empty; its values are checked after the loop instead.
        if (!c.red.empty()) {
            EXPECT_EQ(c.byRow ? row(image.get(), 0, c.index) : column(image.get(), 0, c.index),
                      c.red);
        }
    }
    // Each step is 255 / 256, so pixel 255 holds a little over 254 and pixel 128 holds 127.5, both
    // cut down to whole numbers.
    ImagePtr wide(RRenderGradient(256, 1, &black, &white, RHorizontalGradient));
    EXPECT_EQ(at(wide.get(), 0, 255, 0), 254);
    EXPECT_EQ(at(wide.get(), 0, 128, 0), 127);
}

// Red rises, green falls and blue stands still in the same image. Both rows are checked because
// the horizontal gradient computes row 0 and copies it down.
TEST(RRenderGradient, ChannelsMoveIndependently)
{
    const RColor from = {10, 200, 30, 0}, to = {250, 20, 30, 0};
    ImagePtr image(RRenderGradient(7, 2, &from, &to, RHorizontalGradient));
    for (unsigned x = 0; x < 7; x++)
        for (unsigned y = 0; y < 2; y++) {
            EXPECT_EQ(at(image.get(), 0, x, y), stepValue(10, 250, 7, x));
            EXPECT_EQ(at(image.get(), 1, x, y), stepValue(200, 20, 7, x));
            EXPECT_EQ(at(image.get(), 2, x, y), 30);
        }
    EXPECT_EQ(at(image.get(), 0, 0, 0), 10);
    EXPECT_EQ(at(image.get(), 0, 6, 1), 215); // 10 + 240 * 6 / 7, truncated
    EXPECT_EQ(at(image.get(), 1, 6, 1), 45);  // 200 - 180 * 6 / 7, truncated
}

TEST(RRenderGradient, DiagonalCornersAndMiddle)
{
    // Wide, tall, square and smallest sizes. None has a side of 1, so each one goes through the
    // strip.
    const struct {
        unsigned w, h;
    } sizes[] = {{3, 2}, {10, 10}, {100, 7}, {7, 100}, {640, 480}, {2, 2}};
    for (const auto &s : sizes) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        ImagePtr image(RRenderGradient(s.w, s.h, &black, &white, RDiagonalGradient));
        ASSERT_TRUE(image);
        unsigned strip = 2 * s.w - 1;
        EXPECT_EQ(at(image.get(), 0, 0, 0), 0) << "top-left is the first colour";
        // The last row's offset w - 1 plus the last x, w - 1, is 2 * w - 2, the last index of the
        // strip. Black to white moves the three planes alike, so each check here can read a
        // different one.
        EXPECT_EQ(at(image.get(), 1, s.w - 1, s.h - 1), stepValue(0, 255, strip, strip - 1))
            << "bottom-right is the strip's last pixel";
        EXPECT_EQ(at(image.get(), 2, 0, s.h - 1), stepValue(0, 255, strip, s.w - 1))
            << "the last row starts at offset width - 1";
        unsigned y = s.h / 2;
        EXPECT_EQ(at(image.get(), 0, s.w / 2, y),
                  stepValue(0, 255, strip, diagonalOffset(s.w, s.h, y) + s.w / 2));
    }
}

// Checks segment lengths by hand-worked values. Width 10 with three colours makes two segments of
// 5 that step by 51, and the second starts at pixel 5 with the full 255; width 11 adds one pixel
// of the last colour.
TEST(RRenderMultiGradient, SegmentFigures)
{
    const RColor red = {255, 0, 0, 0}, green = {0, 255, 0, 0}, blue = {0, 0, 255, 0};
    const struct {
        const char *name;
        unsigned w, h;
        std::vector<RColor> colors;
        int style;
        bool byRow;
        int plane;
        std::vector<int> values;
    } cases[] = {
        {"black white black, width 10",
         10,
         2,
         {black, white, black},
         RHorizontalGradient,
         true,
         0,
         {0, 51, 102, 153, 204, 255, 204, 153, 102, 51}},
        {"width 11 ends in the last colour",
         11,
         1,
         {black, white, black},
         RHorizontalGradient,
         true,
         1,
         {0, 51, 102, 153, 204, 255, 204, 153, 102, 51, 0}},
        {"vertical",
         2,
         10,
         {black, white, black},
         RVerticalGradient,
         false,
         2,
         {0, 51, 102, 153, 204, 255, 204, 153, 102, 51}},
        {"five colours on 3 pixels: red",
         3,
         1,
         {red, green, blue, white, black},
         RHorizontalGradient,
         true,
         0,
         {255, 0, 0}},
        {"five colours on 3 pixels: green",
         3,
         1,
         {red, green, blue, white, black},
         RHorizontalGradient,
         true,
         1,
         {0, 255, 0}},
        {"five colours on 3 pixels: blue",
         3,
         1,
         {red, green, blue, white, black},
         RHorizontalGradient,
         true,
         2,
         {0, 0, 255}},
        {"extent 1 shows the first colour",
         1,
         3,
         {red, green, blue},
         RHorizontalGradient,
         false,
         0,
         {255, 255, 255}},
        {"height 1 vertical shows the first colour",
         4,
         1,
         {green, red, blue},
         RVerticalGradient,
         true,
         1,
         {255, 255, 255, 255}},
        {"extent 2 is the first pair",
         2,
         1,
         {black, white, red},
         RHorizontalGradient,
         true,
         0,
         {0, 127}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ImagePtr image = multi(c.w, c.h, c.colors, c.style);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->data[3], nullptr);
        // Goes through all rows, or all columns, since each of them must hold the same values when
        // the gradient runs along the compared direction.
        for (unsigned i = 0; i < (c.byRow ? c.h : c.w); i++)
            EXPECT_EQ(c.byRow ? row(image.get(), c.plane, i) : column(image.get(), c.plane, i),
                      c.values);
    }
}

TEST(RRenderMultiGradient, ShortListsAndShallowDiagonals)
{
    const RColor red = {255, 0, 0, 0}, grey = {90, 90, 90, 0};
    for (int style : {RHorizontalGradient, RVerticalGradient, RDiagonalGradient}) {
        SCOPED_TRACE(testing::Message() << "style " << style);
        // One colour gives no segment to step through, so the image is filled evenly under each
        // style; 20 is its 5 x 4 pixels.
        ImagePtr one = multi(5, 4, {grey}, style);
        ASSERT_TRUE(one);
        for (int p = 0; p < 3; p++)
            for (size_t i = 0; i < 20; i++)
                ASSERT_EQ(one->data[p][i], 90);

        // A list of two is passed on to RRenderGradient, so both calls must give the same bytes, 9
        // * 6 = 54 in each plane.
        ImagePtr two = multi(9, 6, {red, white}, style);
        ImagePtr plain(RRenderGradient(9, 6, &red, &white, style));
        for (int p = 0; p < 3; p++)
            EXPECT_EQ(memcmp(two->data[p], plain->data[p], 54), 0);
    }
    // Two rows leave room for the first two colours only.
    ImagePtr shallow = multi(5, 2, {black, white, red}, RDiagonalGradient);
    ImagePtr pair(RRenderGradient(5, 2, &black, &white, RDiagonalGradient));
    for (int p = 0; p < 3; p++)
        EXPECT_EQ(memcmp(shallow->data[p], pair->data[p], 10), 0);
}

TEST(RRenderGradient, MatchesThePerPixelRulesOnRandomInputs)
{
    // A fixed seed gives the same inputs on every run, so a failure can be repeated.
    std::mt19937 rng(424242);
    for (int round = 0; round < 400; round++) {
        // Sides run from 1 to 60, which allows for single rows and columns and for sides shorter
        // than the colour list.
        unsigned w = 1 + rng() % 60, h = 1 + rng() % 60;
        // Relies on the three style constants being consecutive with RHorizontalGradient the
        // lowest; a gap would run into the style assertion.
        int style = RHorizontalGradient + (int)(rng() % 3);
        // Gives 2 to 7 colours, and exactly two in every third round, so the two-colour function
        // is sure to be called.
        std::vector<RColor> colors(2 + (round % 3 == 0 ? 0 : rng() % 6));
        // Values in braces are evaluated from left to right, so the order of the random draws is
        // fixed as well.
        for (RColor &c : colors)
            c = RColor{(unsigned char)rng(), (unsigned char)rng(), (unsigned char)rng(), 255};
        ImagePtr image = colors.size() == 2
                             ? ImagePtr(RRenderGradient(w, h, &colors[0], &colors[1], style))
                             : multi(w, h, colors, style);
        ASSERT_TRUE(image);
        for (int p = 0; p < 3; p++)
            for (unsigned y = 0; y < h; y++)
                for (unsigned x = 0; x < w; x++)
                    ASSERT_EQ(at(image.get(), p, x, y), reference(colors, w, h, style, x, y, p))
                        << w << "x" << h << " style " << style << " colours " << colors.size()
                        << " at " << x << "," << y << " plane " << p;
    }
}

// 2^20 by 2^20 is 2^40 pixels, which a 32-bit product would wrap to 0, so this fails if the size
// check multiplies in 32 bits.
TEST(RRenderGradient, HugeSizesAreRefusedAsTooLarge)
{
    for (int style : {RHorizontalGradient, RVerticalGradient, RDiagonalGradient}) {
        // Emptied so that the text compared next must come from this call.
        RErrorText[0] = 0;
        EXPECT_EQ(RRenderGradient(1u << 20, 1u << 20, &black, &white, style), nullptr);
        EXPECT_STREQ(RErrorText, "image is too large: 1048576x1048576 pixels, more than 268435456");
        RErrorText[0] = 0;
        // Here 2 * width - 1 would wrap to 1 in 32 bits. diagonalFromStrip creates the image
        // first, so the size is refused before a strip length is worked out.
        EXPECT_EQ(multi(0x80000001u, 2, {black, white, black}, style), nullptr);
        EXPECT_STREQ(RErrorText, "image is too large: 2147483649x2 pixels, more than 268435456");
    }
}

using RGradientDeathTest = ::testing::Test;

TEST_F(RGradientDeathTest, BadStylesAndEmptyLists)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 1 and 5 match no style, so RRenderGradient ends in the assertion of its default case.
    EXPECT_DEATH(RRenderGradient(4, 4, &black, &white, 1), "gradient.*style==RHorizontalGradient");
    EXPECT_DEATH(RRenderGradient(4, 4, &black, &white, 5), "style==RHorizontalGradient");
    // A list with nothing but the closing null has no first colour and is rejected before the
    // style is looked at. The brackets are escaped below because the text is a regular expression.
    RColor *empty[] = {nullptr};
    EXPECT_DEATH(RRenderMultiGradient(4, 4, empty, RVerticalGradient), "colors\\[0\\]!=NULL");
    // RRenderMultiGradient checks the style before it counts the colours; its last switch would
    // otherwise draw any unknown value as a diagonal.
    EXPECT_DEATH(multi(4, 4, {black, white, black}, 0), "style==RHorizontalGradient");
}

} // namespace
