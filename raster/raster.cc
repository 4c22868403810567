/* lumra images: creation, copies and crops of RImage records, RErrorText,
 * area blending, flattening over a colour, tiling, nearest-neighbour
 * scaling, filling and the HSV conversions. Drawing lives in draw.cc and
 * gradients in gradient.cc. */
#include "rimage.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

char RErrorText[RERRORTEXT_SIZE];

namespace {

/* Contract checks stay on in every build: a bad call stops the process and
 * names this file and the broken expression. */
[[noreturn]] void assertFailed(const char *text, const char *file, int line, const char *func)
{
    fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", file, line, func, text);
    fflush(stderr);
    abort();
}

#define RASSERT(cond, text)                                        \
    do {                                                           \
        if (!(cond))                                               \
            assertFailed(text, __FILE__, __LINE__, __func__);      \
    } while (0)

void setError(const char *text)
{
    snprintf(RErrorText, RERRORTEXT_SIZE, "%s", text);
}

inline unsigned char blend(int d, int s, int a)
{
    return (unsigned char)((d * (255 - a) + s * a) >> 8);
}

inline size_t planeSize(const RImage *image)
{
    return (size_t)image->width * image->height;
}

} // namespace

RImage *RCreateImage(unsigned width, unsigned height, int alpha)
{
    RASSERT(width > 0 && height > 0, "width>0 && height>0");

    uint64_t pixels = (uint64_t)width * height;
    if (pixels > RMAX_IMAGE_PIXELS) {
        setError("out of memory");
        return nullptr;
    }
    RImage *image = (RImage *)calloc(1, sizeof(RImage));
    if (!image) {
        setError("out of memory");
        return nullptr;
    }
    image->width = width;
    image->height = height;
    int planes = alpha ? 4 : 3;
    for (int i = 0; i < planes; i++) {
        image->data[i] = (unsigned char *)malloc((size_t)pixels);
        if (!image->data[i]) {
            for (int j = 0; j < i; j++)
                free(image->data[j]);
            free(image);
            setError("out of memory");
            return nullptr;
        }
    }
    return image;
}

RImage *RCloneImage(RImage *image)
{
    RASSERT(image != nullptr, "image!=NULL");

    RImage *copy = RCreateImage(image->width, image->height, image->data[3] != nullptr);
    if (!copy)
        return nullptr;
    copy->background = image->background;
    size_t n = planeSize(image);
    for (int i = 0; i < 4; i++)
        if (image->data[i])
            memcpy(copy->data[i], image->data[i], n);
    return copy;
}

RImage *RCropImage(RImage *image, int x, int y, unsigned width, unsigned height)
{
    RASSERT(image != nullptr, "image!=NULL");
    RASSERT(x >= 0 && y >= 0, "x>=0 && y>=0");
    RASSERT((unsigned)x < image->width && (unsigned)y < image->height,
            "x<image->width && y<image->height");
    RASSERT(width > 0 && height > 0, "width>0 && height>0");

    if (width > image->width - (unsigned)x)
        width = image->width - (unsigned)x;
    if (height > image->height - (unsigned)y)
        height = image->height - (unsigned)y;

    RImage *crop = RCreateImage(width, height, image->data[3] != nullptr);
    if (!crop)
        return nullptr;
    crop->background = image->background;
    for (int i = 0; i < 4; i++) {
        if (!image->data[i])
            continue;
        const unsigned char *src = image->data[i] + (size_t)y * image->width + (unsigned)x;
        unsigned char *dst = crop->data[i];
        for (unsigned row = 0; row < height; row++) {
            memcpy(dst, src, width);
            dst += width;
            src += image->width;
        }
    }
    return crop;
}

void RDestroyImage(RImage *image)
{
    RASSERT(image != nullptr, "image!=NULL");
    for (int i = 0; i < 4; i++)
        free(image->data[i]);
    free(image);
}
