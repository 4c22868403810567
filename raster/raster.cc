/* lumra images: creation, copies and crops of RImage records, RErrorText,
 * area blending, flattening over a colour, tiling, nearest-neighbour
 * scaling, filling and the HSV conversions. Drawing lives in draw.cc and
 * gradients in gradient.cc. */
#include "raster/rimage.h"
#include "raster/rprivate.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

char RErrorText[RERRORTEXT_SIZE];

void lumraSetError(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    vsnprintf(RErrorText, RERRORTEXT_SIZE, format, ap);
    va_end(ap);
}

void lumraAppendError(const char *format, ...)
{
    size_t used = strnlen(RErrorText, RERRORTEXT_SIZE - 1);
    va_list ap;
    va_start(ap, format);
    vsnprintf(RErrorText + used, RERRORTEXT_SIZE - used, format, ap);
    va_end(ap);
}

void lumraAssertFailed(const char *text, const char *file, int line, const char *func)
{
    fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", file, line, func, text);
    fflush(stderr);
    abort();
}

namespace {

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
        lumraSetError("image is too large: %ux%u pixels, more than %llu", width, height,
                      (unsigned long long)RMAX_IMAGE_PIXELS);
        return nullptr;
    }
    RImage *image = (RImage *)calloc(1, sizeof(RImage));
    if (!image) {
        lumraSetError("out of memory");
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
            lumraSetError("out of memory");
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

namespace {

/* Checks the blending rectangle and cuts it to the image; returns false when
 * nothing is left to do. */
bool blendRectangle(RImage *image, RImage *src, int sx, int sy, unsigned *width, unsigned *height,
                    int dx, int dy)
{
    RASSERT(image != nullptr && src != nullptr, "image!=NULL && src!=NULL");
    RASSERT(dy >= 0 && (unsigned)dy < image->height, "dy < image->height");
    RASSERT(dx >= 0 && (unsigned)dx < image->width, "dx < image->width");
    RASSERT(sy >= 0 && (uint64_t)sy + *height <= src->height, "sy + height <= src->height");
    RASSERT(sx >= 0 && (uint64_t)sx + *width <= src->width, "sx + width <= src->width");

    if (*height > image->height - (unsigned)dy)
        *height = image->height - (unsigned)dy;
    /* A rectangle wider than the room right of dx would run into the next
     * rows and past the planes' end: cut it like the height. */
    if (*width > image->width - (unsigned)dx)
        *width = image->width - (unsigned)dx;
    return *width > 0 && *height > 0;
}

} // namespace

namespace {

/* The order of rows and columns that makes blending an image onto itself read
 * every source pixel before it is overwritten, as memmove does: from the
 * bottom when the destination lies below the source, from the right when it
 * lies right of it on the same rows. */
struct BlendOrder {
    bool rowsUp;
    bool columnsLeft;
};

BlendOrder blendOrder(const RImage *image, const RImage *src, int sx, int sy, int dx, int dy)
{
    bool self = image == src;
    return {self && dy > sy, self && dy == sy && dx > sx};
}

} // namespace

void RBlendArea(RImage *image, RImage *src, int sx, int sy, unsigned width, unsigned height, int dx,
                int dy)
{
    if (!blendRectangle(image, src, sx, sy, &width, &height, dx, dy))
        return;
    const BlendOrder order = blendOrder(image, src, sx, sy, dx, dy);
    for (unsigned i = 0; i < height; i++) {
        unsigned row = order.rowsUp ? height - 1 - i : i;
        size_t s = ((size_t)sy + row) * src->width + (unsigned)sx;
        size_t d = ((size_t)dy + row) * image->width + (unsigned)dx;
        if (!src->data[3]) {
            for (int p = 0; p < 3; p++)
                memmove(image->data[p] + d, src->data[p] + s, width);
            continue;
        }
        // The alpha plane is only read, so overlap cannot change it.
        const unsigned char *a = src->data[3] + s;
        for (int p = 0; p < 3; p++) {
            const unsigned char *sp = src->data[p] + s;
            unsigned char *dp = image->data[p] + d;
            if (order.columnsLeft)
                for (unsigned x = width; x-- > 0;)
                    dp[x] = blend(dp[x], sp[x], a[x]);
            else
                for (unsigned x = 0; x < width; x++)
                    dp[x] = blend(dp[x], sp[x], a[x]);
        }
    }
}

void RBlendAreaWithOpacity(RImage *image, RImage *src, int sx, int sy, unsigned width,
                           unsigned height, int dx, int dy, int opacity)
{
    if (!blendRectangle(image, src, sx, sy, &width, &height, dx, dy))
        return;
    const BlendOrder order = blendOrder(image, src, sx, sy, dx, dy);
    for (unsigned i = 0; i < height; i++) {
        unsigned row = order.rowsUp ? height - 1 - i : i;
        size_t s = ((size_t)sy + row) * src->width + (unsigned)sx;
        size_t d = ((size_t)dy + row) * image->width + (unsigned)dx;
        const unsigned char *a = src->data[3] ? src->data[3] + s : nullptr;
        for (int p = 0; p < 3; p++) {
            const unsigned char *sp = src->data[p] + s;
            unsigned char *dp = image->data[p] + d;
            for (unsigned n = 0; n < width; n++) {
                unsigned x = order.columnsLeft ? width - 1 - n : n;
                int weight = a ? (opacity * a[x]) >> 8 : opacity;
                dp[x] = blend(dp[x], sp[x], weight);
            }
        }
    }
}

void RFlattenImage(RImage *image, const RColor *background)
{
    RASSERT(image != nullptr, "image!=NULL");
    if (!image->data[3])
        return;
    const int bg[3] = {background->red, background->green, background->blue};
    const unsigned char *a = image->data[3];
    size_t n = planeSize(image);
    for (int p = 0; p < 3; p++) {
        unsigned char *dp = image->data[p];
        for (size_t i = 0; i < n; i++)
            dp[i] = (unsigned char)((dp[i] * a[i] + bg[p] * (255 - a[i])) >> 8);
    }
}

RImage *RTileImage(RImage *image, unsigned width, unsigned height)
{
    RASSERT(image != nullptr, "image!=NULL");
    if (width == image->width && height == image->height)
        return RCloneImage(image);
    if (width <= image->width && height <= image->height)
        return RCropImage(image, 0, 0, width, height);

    RImage *tile = RCreateImage(width, height, image->data[3] != nullptr);
    if (!tile)
        return nullptr;
    for (int p = 0; p < 4; p++) {
        if (!image->data[p])
            continue;
        unsigned char *out = tile->data[p];
        /* The first source-height rows repeat the source rows along x; every
         * later row is a copy of the row one source height above. */
        for (unsigned y = 0; y < height; y++) {
            unsigned char *dst = out + (size_t)y * width;
            if (y >= image->height) {
                memcpy(dst, dst - (size_t)image->height * width, width);
                continue;
            }
            const unsigned char *src = image->data[p] + (size_t)y * image->width;
            for (unsigned x = 0; x < width; x += image->width) {
                unsigned n = width - x < image->width ? width - x : image->width;
                memcpy(dst + x, src, n);
            }
        }
    }
    return tile;
}

/* The fastest row path scaling may take: 0 plain, 1 SSSE3, 2 AVX2. Not part
 * of the interface; the tests lower it to check every path against the plain
 * one on the same machine. */
extern "C" int lumraScalePathLimit;
int lumraScalePathLimit = 2;

namespace {

/* Nearest-neighbour rows. The plain path reads one source byte per output
 * byte through the column map. On x86 a faster path handles each block of 16
 * output bytes whose sources lie within 16 x chunks bytes of the block's
 * first source column: it loads those bytes and picks the outputs with byte
 * shuffles whose masks are worked out once per scaling (SSSE3, or AVX2 two
 * blocks at a time). The blocks whose loads would pass the end of the source
 * row, and the last partial block, take the plain path, so no byte outside
 * the row is read. All paths give the same bytes. */
struct ScalePlan {
    const unsigned *columns; /* source column of every output column */
    unsigned width;          /* output columns */
    unsigned chunks;         /* 16-byte loads per block; 0: plain path only */
    unsigned blocks;         /* leading 16-byte blocks whose loads stay in the row */
    bool wide;               /* AVX2 available */
    unsigned char *masks;    /* chunks x blocks x 16 shuffle masks */
};

void scaleRowPlain(unsigned char *dst, const unsigned char *src, const unsigned *columns,
                   unsigned from, unsigned to)
{
    for (unsigned x = from; x < to; x++)
        dst[x] = src[columns[x]];
}

#if defined(__x86_64__) || defined(__i386__)
#define LUMRA_SHUFFLE_SCALING 1

constexpr unsigned kMaxChunks = 4;

/* Works out the shuffle masks; leaves plan->chunks at 0 when the steps are
 * too wide for the shuffles, the processor lacks them or memory is short. */
void planShuffles(ScalePlan *plan, unsigned sourceWidth)
{
    plan->chunks = 0;
    plan->blocks = 0;
    unsigned whole = plan->width / 16;
    if (whole == 0 || lumraScalePathLimit < 1 || !__builtin_cpu_supports("ssse3"))
        return;
    unsigned chunks = 1;
    for (unsigned b = 0; b < whole; b++) {
        unsigned span = plan->columns[16 * b + 15] - plan->columns[16 * b];
        if (span / 16 + 1 > chunks)
            chunks = span / 16 + 1;
    }
    if (chunks > kMaxChunks)
        return;
    /* First columns never decrease, so the blocks that fit come first. */
    unsigned blocks = 0;
    while (blocks < whole && (uint64_t)plan->columns[16 * blocks] + 16 * chunks <= sourceWidth)
        blocks++;
    if (blocks == 0)
        return;
    plan->masks = (unsigned char *)malloc((size_t)blocks * chunks * 16);
    if (!plan->masks)
        return;
    for (unsigned j = 0; j < chunks; j++)
        for (unsigned b = 0; b < blocks; b++) {
            unsigned first = plan->columns[16 * b];
            unsigned char *mask = plan->masks + ((size_t)j * blocks + b) * 16;
            for (unsigned i = 0; i < 16; i++) {
                unsigned d = plan->columns[16 * b + i] - first;
                mask[i] = d >= 16 * j && d < 16 * (j + 1) ? (unsigned char)(d - 16 * j) : 0x80;
            }
        }
    plan->chunks = chunks;
    plan->blocks = blocks;
    plan->wide = lumraScalePathLimit >= 2 && __builtin_cpu_supports("avx2");
}

template <unsigned Chunks>
__attribute__((target("ssse3"))) inline __m128i
shuffleBlock(const unsigned char *from, const unsigned char *masks, size_t b, size_t blocks)
{
    __m128i out = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i *)from),
                                   _mm_loadu_si128((const __m128i *)(masks + b * 16)));
    for (unsigned j = 1; j < Chunks; j++)
        out = _mm_or_si128(
            out,
            _mm_shuffle_epi8(_mm_loadu_si128((const __m128i *)(from + 16 * j)),
                             _mm_loadu_si128((const __m128i *)(masks + (j * blocks + b) * 16))));
    return out;
}

template <unsigned Chunks>
__attribute__((target("ssse3"))) void scaleRowShuffled(unsigned char *__restrict dst,
                                                       const unsigned char *__restrict src,
                                                       const ScalePlan *plan)
{
    const unsigned *columns = plan->columns;
    const unsigned char *masks = plan->masks;
    const unsigned blocks = plan->blocks;
    for (unsigned b = 0; b < blocks; b++)
        _mm_storeu_si128((__m128i *)(dst + 16 * b),
                         shuffleBlock<Chunks>(src + columns[16 * b], masks, b, blocks));
    scaleRowPlain(dst, src, columns, 16 * blocks, plan->width);
}

/* Two blocks at a time: the low lane picks block b, the high lane b + 1. */
template <unsigned Chunks>
__attribute__((target("avx2"))) void scaleRowShuffledWide(unsigned char *__restrict dst,
                                                          const unsigned char *__restrict src,
                                                          const ScalePlan *plan)
{
    const unsigned *columns = plan->columns;
    const unsigned char *masks = plan->masks;
    const size_t blocks = plan->blocks;
    size_t b = 0;
    for (; b + 1 < blocks; b += 2) {
        const unsigned char *lo = src + columns[16 * b];
        const unsigned char *hi = src + columns[16 * b + 16];
        __m256i out = _mm256_setzero_si256();
        for (unsigned j = 0; j < Chunks; j++) {
            __m256i bytes = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128((const __m128i *)(lo + 16 * j))),
                _mm_loadu_si128((const __m128i *)(hi + 16 * j)), 1);
            __m256i mask = _mm256_loadu_si256((const __m256i *)(masks + (j * blocks + b) * 16));
            out = _mm256_or_si256(out, _mm256_shuffle_epi8(bytes, mask));
        }
        _mm256_storeu_si256((__m256i *)(dst + 16 * b), out);
    }
    if (b < blocks)
        _mm_storeu_si128((__m128i *)(dst + 16 * b),
                         shuffleBlock<Chunks>(src + columns[16 * b], masks, b, blocks));
    scaleRowPlain(dst, src, columns, 16 * (unsigned)blocks, plan->width);
}

template <unsigned Chunks>
void scaleRowWith(unsigned char *dst, const unsigned char *src, const ScalePlan *plan)
{
    if (plan->wide)
        scaleRowShuffledWide<Chunks>(dst, src, plan);
    else
        scaleRowShuffled<Chunks>(dst, src, plan);
}
#else
void planShuffles(ScalePlan *plan, unsigned)
{
    plan->chunks = 0;
}
#endif

constexpr unsigned kPrefetchRows = 3;

/* Asks for the part of a source row that scaling reads: sources larger than
 * the caches would otherwise stall on every row. */
void prefetchRow(const unsigned char *src, const ScalePlan *plan)
{
    size_t last = plan->columns[plan->width - 1];
    for (size_t at = plan->columns[0]; at <= last; at += 64)
        __builtin_prefetch(src + at);
    __builtin_prefetch(src + last);
}

void scaleRow(unsigned char *dst, const unsigned char *src, const ScalePlan *plan)
{
#ifdef LUMRA_SHUFFLE_SCALING
    switch (plan->chunks) {
    case 1:
        scaleRowWith<1>(dst, src, plan);
        return;
    case 2:
        scaleRowWith<2>(dst, src, plan);
        return;
    case 3:
        scaleRowWith<3>(dst, src, plan);
        return;
    case 4:
        scaleRowWith<4>(dst, src, plan);
        return;
    default:
        break;
    }
#endif
    scaleRowPlain(dst, src, plan->columns, 0, plan->width);
}

} // namespace

RImage *RScaleImage(RImage *image, unsigned width, unsigned height)
{
    RASSERT(image != nullptr, "image!=NULL");
    RASSERT(width > 0 && height > 0, "width>0 && height>0");
    if (width == image->width && height == image->height)
        return RCloneImage(image);

    RImage *scaled = RCreateImage(width, height, image->data[3] != nullptr);
    if (!scaled)
        return nullptr;
    /* 16.16 steps; 64-bit so that sources of 65536 pixels and more scale
     * correctly too (smaller ones give the same values as 32-bit steps). */
    uint64_t stepX = ((uint64_t)image->width << 16) / width;
    uint64_t stepY = ((uint64_t)image->height << 16) / height;

    unsigned *columns = (unsigned *)malloc(sizeof(unsigned) * width);
    if (!columns) {
        RDestroyImage(scaled);
        lumraSetError("out of memory");
        return nullptr;
    }
    uint64_t px = 0;
    for (unsigned x = 0; x < width; x++, px += stepX)
        columns[x] = (unsigned)(px >> 16);
    ScalePlan plan = {columns, width, 0, 0, false, nullptr};
    planShuffles(&plan, image->width);

    for (int p = 0; p < 4; p++) {
        if (!image->data[p])
            continue;
        uint64_t py = 0;
        size_t lastRow = SIZE_MAX;
        for (unsigned y = 0; y < height; y++, py += stepY) {
            size_t row = (size_t)(py >> 16);
            unsigned char *dst = scaled->data[p] + (size_t)y * width;
            if (row == lastRow) {
                /* Same source row as the row above. */
                memcpy(dst, dst - width, width);
                continue;
            }
            lastRow = row;
            /* A few rows ahead, so that the source arrives in time. */
            if (y + kPrefetchRows < height)
                prefetchRow(image->data[p] +
                                (size_t)((py + kPrefetchRows * stepY) >> 16) * image->width,
                            &plan);
            scaleRow(dst, image->data[p] + row * image->width, &plan);
        }
    }
    free(plan.masks);
    free(columns);
    return scaled;
}

bool RFillImage(RImage *image, const RColor *color)
{
    RASSERT(image != nullptr, "image!=NULL");
    size_t n = planeSize(image);
    const int c[3] = {color->red, color->green, color->blue};
    if (color->alpha == 255) {
        for (int p = 0; p < 3; p++)
            memset(image->data[p], c[p], n);
        if (image->data[3])
            memset(image->data[3], 255, n);
        return true;
    }
    for (int p = 0; p < 3; p++) {
        unsigned char *dp = image->data[p];
        for (size_t i = 0; i < n; i++)
            dp[i] = blend(dp[i], c[p], color->alpha);
    }
    return true;
}

void RHSVToRGB(const RHSVColor *hsv, RColor *rgb)
{
    int h = hsv->hue % 360;
    int s = hsv->saturation;
    int v = hsv->value;
    if (s == 0) {
        rgb->red = rgb->green = rgb->blue = (unsigned char)v;
        return;
    }
    int i = h / 60;
    int f = h % 60;
    int p = (255 - s) * v / 255;
    int q = (255 - s * f / 60) * v / 255;
    int t = (255 - s * (60 - f) / 60) * v / 255;
    int r, g, b;
    switch (i) {
    case 0:
        r = v, g = t, b = p;
        break;
    case 1:
        r = q, g = v, b = p;
        break;
    case 2:
        r = p, g = v, b = t;
        break;
    case 3:
        r = p, g = q, b = v;
        break;
    case 4:
        r = t, g = p, b = v;
        break;
    default:
        r = v, g = p, b = q;
        break;
    }
    rgb->red = (unsigned char)r;
    rgb->green = (unsigned char)g;
    rgb->blue = (unsigned char)b;
}

void RRGBToHSV(const RColor *rgb, RHSVColor *hsv)
{
    int r = rgb->red, g = rgb->green, b = rgb->blue;
    int max = r > g ? (r > b ? r : b) : (g > b ? g : b);
    int min = r < g ? (r < b ? r : b) : (g < b ? g : b);
    int s = max == 0 ? 0 : 255 * (max - min) / max;
    int h = 0;
    if (s != 0) {
        int d = max - min;
        int rc = 255 * (max - r) / d;
        int gc = 255 * (max - g) / d;
        int bc = 255 * (max - b) / d;
        if (r == max)
            h = (bc - gc) * 60 / 255;
        else if (g == max)
            h = 120 + (rc - bc) * 60 / 255;
        else
            h = 240 + (gc - rc) * 60 / 255;
        if (h < 0)
            h += 360;
    }
    hsv->hue = (unsigned short)h;
    hsv->saturation = (unsigned char)s;
    hsv->value = (unsigned char)max;
}
