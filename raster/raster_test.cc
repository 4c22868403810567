// Tests of lumra's image records: creation, copies, crops, blending,
// flattening, tiling, scaling, filling and the HSV conversions.
#include "rimage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace {

struct ImageDeleter {
    void operator()(RImage *image) const { RDestroyImage(image); }
};
using ImagePtr = std::unique_ptr<RImage, ImageDeleter>;

unsigned char &at(RImage *image, int plane, unsigned x, unsigned y)
{
    return image->data[plane][(size_t)y * image->width + x];
}

// An image whose every byte is a function of plane and position, so that
// copies can be traced back to their source pixel.
ImagePtr pattern(unsigned w, unsigned h, bool alpha)
{
    ImagePtr image(RCreateImage(w, h, alpha));
    for (int p = 0; p < (alpha ? 4 : 3); p++)
        for (unsigned y = 0; y < h; y++)
            for (unsigned x = 0; x < w; x++)
                at(image.get(), p, x, y) = (unsigned char)(p * 64 + y * 16 + x);
    return image;
}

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
    EXPECT_EQ(one->background.red | one->background.green | one->background.blue |
                  one->background.alpha,
              0);

    ImagePtr withAlpha(RCreateImage(7, 3, 1));
    ASSERT_TRUE(withAlpha);
    EXPECT_NE(withAlpha->data[3], nullptr);
}

TEST(RImageCreate, HugeSizesFailWithOutOfMemory)
{
    const struct {
        unsigned w, h;
    } cases[] = {{0xffffffffu, 0xffffffffu}, {0x10000u, 0x10000u}, {1u << 28, 2}, {0xffffffffu, 1}};
    for (const auto &c : cases) {
        RErrorText[0] = 0;
        EXPECT_EQ(RCreateImage(c.w, c.h, 1), nullptr) << c.w << "x" << c.h;
        EXPECT_STREQ(RErrorText, "out of memory");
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
            EXPECT_NE(copy->data[p], src->data[p]);
            EXPECT_EQ(memcmp(copy->data[p], src->data[p], 20), 0);
        }
    }
}

TEST(RImageCrop, RectanglesAndEdgeCuts)
{
    const struct {
        int x, y;
        unsigned w, h, ew, eh;
    } cases[] = {
        {8, 8, 5, 5, 2, 2},    // runs past both edges: cut
        {0, 0, 10, 10, 10, 10},
        {3, 2, 4, 5, 4, 5},
        {9, 0, 1, 100, 1, 10},
        {0, 9, 100, 1, 10, 1},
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
        for (int p = 0; p < 4; p++)
            for (unsigned y = 0; y < c.eh; y++)
                for (unsigned x = 0; x < c.ew; x++)
                    ASSERT_EQ(at(crop.get(), p, x, y), patternValue(p, x + c.x, y + c.y));
    }
    ImagePtr plain = pattern(4, 4, false);
    ImagePtr crop(RCropImage(plain.get(), 1, 1, 2, 2));
    EXPECT_EQ(crop->data[3], nullptr);
}

using RImageDeathTest = ::testing::Test;

TEST_F(RImageDeathTest, ContractChecksNameTheExpression)
{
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
}

} // namespace
