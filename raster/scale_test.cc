// Tests of lumra's filtered scaling: constant images, interpolated and
// averaged values worked out by hand, alpha-weighted colours, single rows
// and columns, and agreement with a floating-point model of both filters.
#include "raster/rimage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

// The fastest row path that scaling may take (0 plain, 1 SSSE3, 2 AVX2).
extern "C" int lumraScalePathLimit;

namespace {

struct ImageDeleter {
    void operator()(RImage *image) const { RDestroyImage(image); }
};
using ImagePtr = std::unique_ptr<RImage, ImageDeleter>;

unsigned char &at(RImage *image, int plane, unsigned x, unsigned y)
{
    return image->data[plane][(size_t)y * image->width + x];
}

// An image from rows of grey values (every colour plane the same).
ImagePtr grey(unsigned w, unsigned h, const std::vector<int> &values)
{
    ImagePtr image(RCreateImage(w, h, 0));
    for (int p = 0; p < 3; p++)
        for (size_t i = 0; i < values.size(); i++)
            image->data[p][i] = (unsigned char)values[i];
    return image;
}

std::vector<int> plane(RImage *image, int p)
{
    return std::vector<int>(image->data[p], image->data[p] + (size_t)image->width * image->height);
}

// The weights of one axis, as the filters are defined: growing maps pixel
// centres and interpolates the two neighbours (edges repeated), shrinking
// averages the covered source span.
std::vector<std::vector<double>> modelWeights(unsigned n, unsigned m)
{
    std::vector<std::vector<double>> w(m, std::vector<double>(n, 0.0));
    for (unsigned i = 0; i < m; i++) {
        if (m >= n) {
            double s = (i + 0.5) * n / m - 0.5;
            if (s < 0)
                s = 0;
            if (s > n - 1)
                s = n - 1;
            unsigned i0 = (unsigned)std::floor(s);
            double f = s - i0;
            w[i][i0] += 1 - f;
            if (f > 0)
                w[i][i0 + 1] += f;
        } else {
            double from = double(i) * n / m, to = double(i + 1) * n / m;
            for (unsigned s = 0; s < n; s++) {
                double lo = std::max<double>(s, from), hi = std::min<double>(s + 1, to);
                if (hi > lo)
                    w[i][s] = (hi - lo) * m / n;
            }
        }
    }
    return w;
}

// The filtered value of plane p at (x, y), alpha-weighted when the image has
// alpha; for the alpha plane itself the plain filtered alpha.
double model(RImage *image, unsigned W, unsigned H, int p, unsigned x, unsigned y)
{
    auto wx = modelWeights(image->width, W), wy = modelWeights(image->height, H);
    double sum = 0, weights = 0;
    for (unsigned sy = 0; sy < image->height; sy++)
        for (unsigned sx = 0; sx < image->width; sx++) {
            double w = wx[x][sx] * wy[y][sy];
            if (w == 0)
                continue;
            double a = image->data[3] && p != 3 ? at(image, 3, sx, sy) : 1;
            sum += w * a * at(image, p, sx, sy);
            weights += w * a;
        }
    if (p == 3)
        return sum;
    return weights > 0 ? sum / weights : 0;
}

TEST(SmoothScale, ConstantImagesStayConstant)
{
    const unsigned sizes[][4] = {{1, 1, 7, 5},    {3, 2, 64, 48}, {64, 48, 5, 3},
                                 {10, 10, 7, 13}, {17, 3, 1, 1},  {5, 5, 5, 9}};
    for (auto &s : sizes)
        for (bool alpha : {false, true}) {
            SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]) + " to " +
                         std::to_string(s[2]) + "x" + std::to_string(s[3]) +
                         (alpha ? " alpha" : ""));
            ImagePtr src(RCreateImage(s[0], s[1], alpha));
            RColor c = {201, 7, 99, 255};
            RFillImage(src.get(), &c);
            if (alpha)
                memset(src->data[3], 77, (size_t)s[0] * s[1]);
            ImagePtr out(RSmoothScaleImage(src.get(), s[2], s[3]));
            ASSERT_TRUE(out);
            ASSERT_EQ(out->width, s[2]);
            ASSERT_EQ(out->height, s[3]);
            EXPECT_EQ(out->data[3] != nullptr, alpha);
            for (size_t i = 0; i < (size_t)s[2] * s[3]; i++) {
                ASSERT_EQ(out->data[0][i], 201) << i;
                ASSERT_EQ(out->data[1][i], 7) << i;
                ASSERT_EQ(out->data[2][i], 99) << i;
                if (alpha) {
                    ASSERT_EQ(out->data[3][i], 77) << i;
                }
            }
        }
}

TEST(SmoothScale, HandWorkedValues)
{
    struct Case {
        const char *what;
        unsigned w, h;
        std::vector<int> in;
        unsigned W, H;
        std::vector<int> want;
    } cases[] = {
        // Centres at -1/4, 1/4, 3/4, 5/4 of the source: edges repeated,
        // quarters between.
        {"2x2 to 4x4",
         2,
         2,
         {0, 200, 100, 40},
         4,
         4,
         {0, 50, 150, 200, 25, 59, 126, 160, 75, 76, 79, 80, 100, 85, 55, 40}},
        {"1x2 to 1x4", 1, 2, {0, 200}, 1, 4, {0, 50, 150, 200}},
        {"2x1 to 3x1", 2, 1, {0, 240}, 3, 1, {0, 120, 240}},
        // Each output pixel covers 2 x 2 of the checkerboard: two of each.
        {"checkerboard 4x4 to 2x2",
         4,
         4,
         {0, 200, 0, 200, 200, 0, 200, 0, 0, 200, 0, 200, 200, 0, 200, 0},
         2,
         2,
         {100, 100, 100, 100}},
        {"checkerboard 4x4 to 1x1",
         4,
         4,
         {0, 200, 0, 200, 200, 0, 200, 0, 0, 200, 0, 200, 200, 0, 200, 0},
         1,
         1,
         {100}},
        // Thirds: 0 | 0 30 | 30 and so on; 3 to 2 covers 1.5 pixels each.
        {"3x1 to 2x1", 3, 1, {0, 30, 90}, 2, 1, {10, 70}},
        {"6x1 to 1x1", 6, 1, {10, 20, 30, 40, 50, 60}, 1, 1, {35}},
        {"1x5 to 1x2", 1, 5, {0, 50, 100, 150, 250}, 1, 2, {40, 180}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ImagePtr src = grey(c.w, c.h, c.in);
        ImagePtr out(RSmoothScaleImage(src.get(), c.W, c.H));
        ASSERT_TRUE(out);
        for (int p = 0; p < 3; p++)
            EXPECT_EQ(plane(out.get(), p), c.want);
    }
}

TEST(SmoothScale, TransparentPixelsLendNoColour)
{
    // Opaque green beside transparent red: the colour stays green, only the
    // alpha falls off.
    ImagePtr src(RCreateImage(2, 1, 1));
    const unsigned char px[2][4] = {{0, 255, 0, 255}, {255, 0, 0, 0}};
    for (unsigned x = 0; x < 2; x++)
        for (int p = 0; p < 4; p++)
            at(src.get(), p, x, 0) = px[x][p];
    ImagePtr up(RSmoothScaleImage(src.get(), 4, 1));
    ASSERT_TRUE(up);
    const int alpha[4] = {255, 191, 64, 0};
    for (unsigned x = 0; x < 4; x++) {
        SCOPED_TRACE(x);
        EXPECT_EQ(at(up.get(), 3, x, 0), alpha[x]);
        if (alpha[x]) {
            EXPECT_EQ(at(up.get(), 0, x, 0), 0);
            EXPECT_EQ(at(up.get(), 1, x, 0), 255);
        }
    }
    ImagePtr down(RSmoothScaleImage(src.get(), 1, 1));
    ASSERT_TRUE(down);
    EXPECT_EQ(at(down.get(), 3, 0, 0), 128);
    EXPECT_EQ(at(down.get(), 0, 0, 0), 0);
    EXPECT_EQ(at(down.get(), 1, 0, 0), 255);
}

// Seeded random images, growing and shrinking along either axis, rows and
// columns of one pixel among them: within one level of the model.
TEST(SmoothScale, MatchesTheModel)
{
    const unsigned sizes[][4] = {{1, 9, 1, 20}, {9, 1, 20, 1}, {1, 9, 1, 4},   {9, 1, 4, 1},
                                 {1, 1, 5, 3},  {7, 5, 16, 3}, {16, 12, 5, 7}, {13, 11, 13, 4},
                                 {5, 8, 9, 8},  {30, 2, 7, 9}, {1, 7, 6, 1},   {8, 1, 1, 6}};
    std::mt19937 rng(3);
    for (auto &s : sizes)
        for (bool alpha : {false, true}) {
            SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]) + " to " +
                         std::to_string(s[2]) + "x" + std::to_string(s[3]) +
                         (alpha ? " alpha" : ""));
            ImagePtr src(RCreateImage(s[0], s[1], alpha));
            for (int p = 0; p < (alpha ? 4 : 3); p++)
                for (size_t i = 0; i < (size_t)s[0] * s[1]; i++)
                    src->data[p][i] = (unsigned char)rng();
            ImagePtr out(RSmoothScaleImage(src.get(), s[2], s[3]));
            ASSERT_TRUE(out);
            for (int p = 0; p < (alpha ? 4 : 3); p++)
                for (unsigned y = 0; y < s[3]; y++)
                    for (unsigned x = 0; x < s[2]; x++) {
                        if (alpha && p < 3 && at(out.get(), 3, x, y) == 0)
                            continue; // no colour to speak of
                        double want = model(src.get(), s[2], s[3], p, x, y);
                        ASSERT_NEAR(at(out.get(), p, x, y), want, 1.0)
                            << "plane " << p << " at " << x << "," << y;
                    }
        }
}

// Rows of two-tap filters go eight pixels at a time where the processor
// allows: the same bytes as the plain loops, for rows filtered first and for
// columns combined first, with widths that leave remainders.
TEST(SmoothScale, WideRowsMatchThePlainLoops)
{
    const unsigned sizes[][4] = {
        {37, 29, 100, 50}, {37, 29, 101, 13}, {200, 9, 203, 4}, {9, 40, 64, 41}, {640, 3, 1280, 7}};
    std::mt19937 rng(9);
    for (auto &s : sizes) {
        SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]) + " to " +
                     std::to_string(s[2]) + "x" + std::to_string(s[3]));
        ImagePtr src(RCreateImage(s[0], s[1], 0));
        for (int p = 0; p < 3; p++)
            for (size_t i = 0; i < (size_t)s[0] * s[1]; i++)
                src->data[p][i] = (unsigned char)rng();
        ImagePtr fast(RSmoothScaleImage(src.get(), s[2], s[3]));
        lumraScalePathLimit = 0;
        ImagePtr plain(RSmoothScaleImage(src.get(), s[2], s[3]));
        lumraScalePathLimit = 2;
        ASSERT_TRUE(fast && plain);
        for (int p = 0; p < 3; p++)
            EXPECT_EQ(plane(fast.get(), p), plane(plain.get(), p)) << "plane " << p;
    }
}

TEST(SmoothScale, SameSizeIsACopy)
{
    ImagePtr src = grey(3, 2, {1, 2, 3, 4, 5, 6});
    ImagePtr out(RSmoothScaleImage(src.get(), 3, 2));
    ASSERT_TRUE(out);
    EXPECT_NE(out.get(), src.get());
    EXPECT_EQ(plane(out.get(), 0), plane(src.get(), 0));
}

} // namespace
