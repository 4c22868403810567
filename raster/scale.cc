/* lumra filtered scaling: bilinear interpolation along an axis that grows
 * and an area average along one that shrinks, done one axis at a time
 * through per-axis tables of source taps and weights. Images with alpha are
 * filtered with colours weighted by alpha, so that transparent pixels lend
 * no colour to their neighbours. */
#include "raster/rimage.h"
#include "raster/rprivate.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

/* Weights are fixed point with this sum: exact for halves and quarters. */
constexpr int kWeightBits = 12;
constexpr int kWeightOne = 1 << kWeightBits;

/* Which source pixels make each output pixel along one axis, and how much
 * each counts: output i reads count[i] pixels from first[i] with the weights
 * at weight[i * taps]; every output's weights add up to kWeightOne. */
struct AxisFilter {
    unsigned taps = 0;
    unsigned *first = nullptr;
    unsigned *count = nullptr;
    int *weight = nullptr;
    float *fweight = nullptr; /* the same weights over 1 */
    bool uniform = false;     /* every output reads exactly taps pixels */
    /* Uniform two-tap filters: the weights as 16-bit pairs (w0 | w1 << 16),
     * and how many leading outputs may read four bytes from their first
     * source pixel without passing the end of an 8-bit row. */
    uint32_t *pairs = nullptr;
    unsigned wideLimit = 0;
    ~AxisFilter()
    {
        free(first);
        free(count);
        free(weight);
        free(fweight);
        free(pairs);
    }
};

/* Makes the weights of one output pixel add up to kWeightOne exactly by
 * giving the rounding remainder to its largest weight. */
void balance(int *w, unsigned n)
{
    int sum = 0;
    unsigned largest = 0;
    for (unsigned k = 0; k < n; k++) {
        sum += w[k];
        if (w[k] > w[largest])
            largest = k;
    }
    w[largest] += kWeightOne - sum;
}

/* Source size n to output size m. Growing (m >= n): pixel centres map onto
 * each other, (i + 1/2) n / m - 1/2, and the two source pixels around that
 * point are interpolated, the edge pixel repeated beyond the edge.
 * Shrinking: output i covers source [i n / m, (i + 1) n / m) and takes each
 * source pixel by the length it shares with that span. All in integers, so
 * the weights are the exact fractions rounded once. */
bool buildFilter(AxisFilter &f, unsigned n, unsigned m, bool even)
{
    /* Taps: the most source pixels that one output pixel reads. */
    f.taps = 2;
    if (m < n) {
        f.taps = 1;
        for (unsigned i = 0; i < m; i++) {
            uint64_t from = (uint64_t)i * n, to = from + n;
            unsigned c = (unsigned)((to + m - 1) / m - from / m);
            if (c > f.taps)
                f.taps = c;
        }
    }
    f.first = (unsigned *)malloc(sizeof(unsigned) * m);
    f.count = (unsigned *)malloc(sizeof(unsigned) * m);
    f.weight = (int *)calloc((size_t)m * f.taps, sizeof(int));
    f.fweight = (float *)malloc(sizeof(float) * (size_t)m * f.taps);
    if (!f.first || !f.count || !f.weight || !f.fweight) {
        lumraSetError("out of memory");
        return false;
    }
    for (unsigned i = 0; i < m; i++) {
        int *w = f.weight + (size_t)i * f.taps;
        if (m >= n) {
            /* Position times 2m: (2i + 1) n - m. */
            int64_t at = (int64_t)(2 * (uint64_t)i + 1) * n - m;
            uint64_t twoM = 2 * (uint64_t)m;
            unsigned i0 = 0;
            uint64_t frac = 0;
            if (at > 0) {
                i0 = (unsigned)((uint64_t)at / twoM);
                frac = (uint64_t)at % twoM;
            }
            if (i0 >= n - 1) {
                i0 = n - 1;
                frac = 0;
            }
            f.first[i] = i0;
            int w1 = (int)((frac * kWeightOne + twoM / 2) / twoM);
            if (w1 == 0) {
                f.count[i] = 1;
                w[0] = kWeightOne;
            } else {
                f.count[i] = 2;
                w[0] = kWeightOne - w1;
                w[1] = w1;
            }
        } else {
            /* Spans in units of 1/m of a source pixel. */
            uint64_t from = (uint64_t)i * n, to = from + n;
            unsigned s0 = (unsigned)(from / m), s1 = (unsigned)((to + m - 1) / m);
            f.first[i] = s0;
            f.count[i] = s1 - s0;
            for (unsigned s = s0; s < s1; s++) {
                uint64_t lo = (uint64_t)s * m, hi = lo + m;
                uint64_t shared = (hi < to ? hi : to) - (lo > from ? lo : from);
                w[s - s0] = (int)((shared * kWeightOne + n / 2) / n);
            }
            balance(w, f.count[i]);
        }
        for (unsigned k = 0; k < f.taps; k++)
            f.fweight[(size_t)i * f.taps + k] = (float)w[k] / kWeightOne;
    }
    /* The x filter can read a fixed number of taps per output pixel: the
     * spare taps get weight 0, and a window that would pass the source's
     * end starts earlier. */
    if (even && f.taps <= n) {
        for (unsigned i = 0; i < m; i++) {
            int *w = f.weight + (size_t)i * f.taps;
            unsigned shift = f.first[i] + f.taps > n ? f.first[i] + f.taps - n : 0;
            if (shift) {
                memmove(w + shift, w, sizeof(int) * (f.taps - shift));
                for (unsigned k = 0; k < shift; k++)
                    w[k] = 0;
                f.first[i] -= shift;
            }
            f.count[i] = f.taps;
            for (unsigned k = 0; k < f.taps; k++)
                f.fweight[(size_t)i * f.taps + k] = (float)w[k] / kWeightOne;
        }
        f.uniform = true;
        if (f.taps == 2) {
            f.pairs = (uint32_t *)malloc(sizeof(uint32_t) * m);
            if (!f.pairs) {
                lumraSetError("out of memory");
                return false;
            }
            for (unsigned i = 0; i < m; i++) {
                f.pairs[i] = (uint32_t)f.weight[2 * i] | (uint32_t)f.weight[2 * i + 1] << 16;
                if (f.first[i] + 4 <= n)
                    f.wideLimit = i + 1;
            }
        }
    }
    return true;
}

#if defined(__x86_64__) || defined(__i386__)
#define LUMRA_GATHER_SCALING 1

/* The fastest row path that scaling may take (0 plain, 1 SSSE3, 2 AVX2),
 * shared with the nearest-neighbour scaler; tests lower it to compare. */
extern "C" int lumraScalePathLimit;

bool haveAvx2()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && lumraScalePathLimit >= 2;
}

/* Two-tap rows eight outputs at a time: one 32-bit gather per output brings
 * both source pixels (adjacent), and the same integer arithmetic as the
 * plain loops follows. Returns how many outputs were done. */
__attribute__((target("avx2"))) unsigned pairRow8(const unsigned char *in, uint16_t *out,
                                                  unsigned limit, const AxisFilter &fx)
{
    const __m256i byte = _mm256_set1_epi32(0xff), half = _mm256_set1_epi32(0xffff);
    const __m256i round = _mm256_set1_epi32(8);
    unsigned x = 0;
    for (; x + 8 <= limit; x += 8) {
        __m256i at = _mm256_loadu_si256((const __m256i *)(fx.first + x));
        __m256i v = _mm256_i32gather_epi32((const int *)in, at, 1);
        __m256i w = _mm256_loadu_si256((const __m256i *)(fx.pairs + x));
        __m256i p0 = _mm256_and_si256(v, byte),
                p1 = _mm256_and_si256(_mm256_srli_epi32(v, 8), byte);
        __m256i sum = _mm256_add_epi32(_mm256_mullo_epi32(p0, _mm256_and_si256(w, half)),
                                       _mm256_mullo_epi32(p1, _mm256_srli_epi32(w, 16)));
        __m256i r = _mm256_srli_epi32(_mm256_add_epi32(sum, round), 4);
        __m256i packed = _mm256_packus_epi32(r, r);
        _mm_storel_epi64((__m128i *)(out + x), _mm256_castsi256_si128(packed));
        _mm_storel_epi64((__m128i *)(out + x + 4), _mm256_extracti128_si256(packed, 1));
    }
    return x;
}

__attribute__((target("avx2"))) unsigned pairRow16(const uint16_t *in, unsigned char *out,
                                                   unsigned limit, const AxisFilter &fx)
{
    const __m256i half = _mm256_set1_epi32(0xffff);
    const __m256i round = _mm256_set1_epi32(1 << 19);
    unsigned x = 0;
    for (; x + 8 <= limit; x += 8) {
        __m256i at = _mm256_loadu_si256((const __m256i *)(fx.first + x));
        __m256i v = _mm256_i32gather_epi32((const int *)in, at, 2);
        __m256i w = _mm256_loadu_si256((const __m256i *)(fx.pairs + x));
        __m256i sum = _mm256_add_epi32(
            _mm256_mullo_epi32(_mm256_and_si256(v, half), _mm256_and_si256(w, half)),
            _mm256_mullo_epi32(_mm256_srli_epi32(v, 16), _mm256_srli_epi32(w, 16)));
        __m256i r = _mm256_srli_epi32(_mm256_add_epi32(sum, round), 20);
        __m256i words = _mm256_packus_epi32(r, r);
        __m256i bytes = _mm256_packus_epi16(words, words);
        uint32_t lo = (uint32_t)_mm_cvtsi128_si32(_mm256_castsi256_si128(bytes));
        uint32_t hi = (uint32_t)_mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1));
        memcpy(out + x, &lo, 4);
        memcpy(out + x + 4, &hi, 4);
    }
    return x;
}
#endif

/* One source row filtered along x into 16-bit values with 8 bits of
 * fraction. Taps is the filter's tap count when it is small, so that the
 * inner loop unrolls; 0 for any count. */
template <unsigned Taps>
void filterRow(const unsigned char *__restrict in, uint16_t *__restrict out, unsigned dstW,
               const AxisFilter &fx)
{
    unsigned x = 0;
#ifdef LUMRA_GATHER_SCALING
    if (Taps == 2 && fx.pairs && haveAvx2())
        x = pairRow8(in, out, fx.wideLimit, fx);
#endif
    for (; x < dstW; x++) {
        const unsigned char *p = in + fx.first[x];
        const int *w = fx.weight + (size_t)x * fx.taps;
        uint32_t s = 0;
        unsigned n = Taps ? Taps : fx.count[x];
        for (unsigned k = 0; k < n; k++)
            s += (uint32_t)w[k] * p[k];
        out[x] = (uint16_t)((s + 8) >> 4);
    }
}

/* Opaque planes: source rows filtered along x as the output rows need them,
 * into a ring of as many rows as the y filter has taps, then combined along
 * y and rounded once. */
/* Rows combined along y: each the sum of the weighted ring rows, rounded
 * once. The loops over x vectorise; with AVX2 eight pixels at a time. */
constexpr unsigned kMaxRingRows = 4;

__attribute__((target_clones("avx2", "default"))) void combineRows(unsigned char *__restrict out,
                                                                   const uint16_t *const *rows,
                                                                   const int *w, unsigned count,
                                                                   unsigned dstW)
{
    const uint16_t *__restrict r0 = rows[0];
    const uint32_t round = 1u << 19;
    switch (count) {
    case 1:
        for (unsigned x = 0; x < dstW; x++)
            out[x] = (unsigned char)((r0[x] + 128u) >> 8);
        return;
    case 2: {
        const uint16_t *__restrict r1 = rows[1];
        uint32_t w0 = (uint32_t)w[0], w1 = (uint32_t)w[1];
        for (unsigned x = 0; x < dstW; x++)
            out[x] = (unsigned char)((w0 * r0[x] + w1 * r1[x] + round) >> 20);
        return;
    }
    case 3: {
        const uint16_t *__restrict r1 = rows[1], *__restrict r2 = rows[2];
        uint32_t w0 = (uint32_t)w[0], w1 = (uint32_t)w[1], w2 = (uint32_t)w[2];
        for (unsigned x = 0; x < dstW; x++)
            out[x] = (unsigned char)((w0 * r0[x] + w1 * r1[x] + w2 * r2[x] + round) >> 20);
        return;
    }
    default: {
        const uint16_t *__restrict r1 = rows[1], *__restrict r2 = rows[2], *__restrict r3 = rows[3];
        uint32_t w0 = (uint32_t)w[0], w1 = (uint32_t)w[1], w2 = (uint32_t)w[2], w3 = (uint32_t)w[3];
        for (unsigned x = 0; x < dstW; x++)
            out[x] =
                (unsigned char)((w0 * r0[x] + w1 * r1[x] + w2 * r2[x] + w3 * r3[x] + round) >> 20);
        return;
    }
    }
}

/* Reductions by more than about three: the rows added up one at a time. */
void combineManyRows(unsigned char *out, const uint16_t *ring, unsigned first, const AxisFilter &fy,
                     unsigned y, unsigned dstW, uint32_t *sums)
{
    const int *w = fy.weight + (size_t)y * fy.taps;
    for (unsigned x = 0; x < dstW; x++)
        sums[x] = 1u << 19;
    for (unsigned k = 0; k < fy.count[y]; k++) {
        const uint16_t *row = ring + (size_t)((first + k) % fy.taps) * dstW;
        uint32_t wk = (uint32_t)w[k];
        for (unsigned x = 0; x < dstW; x++)
            sums[x] += wk * row[x];
    }
    for (unsigned x = 0; x < dstW; x++)
        out[x] = (unsigned char)(sums[x] >> 20);
}

template <unsigned Taps>
void scalePlane(const unsigned char *src, unsigned srcW, unsigned char *dst, unsigned dstW,
                unsigned dstH, const AxisFilter &fx, const AxisFilter &fy, uint16_t *ring,
                uint32_t *sums)
{
    unsigned next = 0; /* the next source row to filter */
    for (unsigned y = 0; y < dstH; y++) {
        unsigned first = fy.first[y], count = fy.count[y];
        if (next < first)
            next = first;
        for (; next < first + count; next++)
            filterRow<Taps>(src + (size_t)next * srcW, ring + (size_t)(next % fy.taps) * dstW, dstW,
                            fx);
        const uint16_t *rows[kMaxRingRows];
        unsigned n = count < kMaxRingRows ? count : kMaxRingRows;
        for (unsigned k = 0; k < n; k++)
            rows[k] = ring + (size_t)((first + k) % fy.taps) * dstW;
        if (count <= kMaxRingRows)
            combineRows(dst + (size_t)y * dstW, rows, fy.weight + (size_t)y * fy.taps, count, dstW);
        else
            combineManyRows(dst + (size_t)y * dstW, ring, first, fy, y, dstW, sums);
    }
}

/* The other order, for pictures that shrink vertically: source rows
 * combined along y into one 16-bit row (8 bits of fraction), which is then
 * filtered along x. Fewer pixels go through the x filter, which does not
 * vectorise. */
__attribute__((target_clones("avx2", "default"))) void
combineSourceRows(uint16_t *__restrict out, const unsigned char *src, size_t stride, unsigned first,
                  const int *w, unsigned count, unsigned srcW)
{
    const unsigned char *__restrict r0 = src + (size_t)first * stride;
    if (count == 2) {
        const unsigned char *__restrict r1 = r0 + stride;
        uint32_t w0 = (uint32_t)w[0], w1 = (uint32_t)w[1];
        for (unsigned x = 0; x < srcW; x++)
            out[x] = (uint16_t)((w0 * r0[x] + w1 * r1[x] + 8) >> 4);
        return;
    }
    if (count == 3) {
        const unsigned char *__restrict r1 = r0 + stride, *__restrict r2 = r1 + stride;
        uint32_t w0 = (uint32_t)w[0], w1 = (uint32_t)w[1], w2 = (uint32_t)w[2];
        for (unsigned x = 0; x < srcW; x++)
            out[x] = (uint16_t)((w0 * r0[x] + w1 * r1[x] + w2 * r2[x] + 8) >> 4);
        return;
    }
    for (unsigned x = 0; x < srcW; x++) {
        uint32_t s = 8;
        for (unsigned k = 0; k < count; k++)
            s += (uint32_t)w[k] * r0[(size_t)k * stride + x];
        out[x] = (uint16_t)(s >> 4);
    }
}

template <unsigned Taps>
void filterRow16(const uint16_t *__restrict in, unsigned char *__restrict out, unsigned dstW,
                 const AxisFilter &fx)
{
    unsigned x = 0;
#ifdef LUMRA_GATHER_SCALING
    if (Taps == 2 && fx.pairs && haveAvx2())
        x = pairRow16(in, out, dstW, fx);
#endif
    for (; x < dstW; x++) {
        const uint16_t *p = in + fx.first[x];
        const int *w = fx.weight + (size_t)x * fx.taps;
        uint32_t s = 1u << 19;
        unsigned n = Taps ? Taps : fx.count[x];
        for (unsigned k = 0; k < n; k++)
            s += (uint32_t)w[k] * p[k];
        out[x] = (unsigned char)(s >> 20);
    }
}

template <unsigned Taps>
void scalePlaneRowsFirst(const unsigned char *src, unsigned srcW, unsigned char *dst, unsigned dstW,
                         unsigned dstH, const AxisFilter &fx, const AxisFilter &fy, uint16_t *row)
{
    for (unsigned y = 0; y < dstH; y++) {
        combineSourceRows(row, src, srcW, fy.first[y], fy.weight + (size_t)y * fy.taps, fy.count[y],
                          srcW);
        filterRow16<Taps>(row, dst + (size_t)y * dstW, dstW, fx);
    }
}

/* Images with alpha: colours weighted by alpha through both passes, in
 * floating point, and divided by the filtered alpha at the end. */
bool scaleWithAlpha(const RImage *image, RImage *scaled, const AxisFilter &fx, const AxisFilter &fy)
{
    unsigned srcW = image->width, srcH = image->height;
    unsigned dstW = scaled->width, dstH = scaled->height;
    size_t plane = (size_t)dstW * srcH;
    float *rows = (float *)malloc(sizeof(float) * plane * 4);
    float *sums = (float *)malloc(sizeof(float) * (size_t)dstW * 4);
    if (!rows || !sums) {
        free(rows);
        free(sums);
        lumraSetError("out of memory");
        return false;
    }
    for (unsigned y = 0; y < srcH; y++) {
        size_t in = (size_t)y * srcW;
        size_t out = (size_t)y * dstW;
        for (unsigned x = 0; x < dstW; x++) {
            const float *w = fx.fweight + (size_t)x * fx.taps;
            float a = 0, c[3] = {0, 0, 0};
            for (unsigned k = 0; k < fx.count[x]; k++) {
                size_t i = in + fx.first[x] + k;
                float wa = w[k] * image->data[3][i];
                a += wa;
                for (int p = 0; p < 3; p++)
                    c[p] += wa * image->data[p][i];
            }
            for (int p = 0; p < 3; p++)
                rows[p * plane + out + x] = c[p];
            rows[3 * plane + out + x] = a;
        }
    }
    for (unsigned y = 0; y < dstH; y++) {
        const float *w = fy.fweight + (size_t)y * fy.taps;
        for (int p = 0; p < 4; p++) {
            float *s = sums + (size_t)p * dstW;
            memset(s, 0, sizeof(float) * dstW);
            for (unsigned k = 0; k < fy.count[y]; k++) {
                const float *row = rows + p * plane + (size_t)(fy.first[y] + k) * dstW;
                for (unsigned x = 0; x < dstW; x++)
                    s[x] += w[k] * row[x];
            }
        }
        size_t out = (size_t)y * dstW;
        for (unsigned x = 0; x < dstW; x++) {
            float a = sums[3 * (size_t)dstW + x];
            scaled->data[3][out + x] = (unsigned char)(a + 0.5f > 255 ? 255 : a + 0.5f);
            for (int p = 0; p < 3; p++) {
                float v = a > 0 ? sums[(size_t)p * dstW + x] / a + 0.5f : 0;
                scaled->data[p][out + x] = (unsigned char)(v > 255 ? 255 : v);
            }
        }
    }
    free(rows);
    free(sums);
    return true;
}

} // namespace

RImage *RSmoothScaleImage(RImage *image, unsigned width, unsigned height)
{
    RASSERT(image != nullptr, "image!=NULL");
    RASSERT(width > 0 && height > 0, "width>0 && height>0");
    if (width == image->width && height == image->height)
        return RCloneImage(image);
    AxisFilter fx, fy;
    if (!buildFilter(fx, image->width, width, true) ||
        !buildFilter(fy, image->height, height, false))
        return nullptr;
    RImage *scaled = RCreateImage(width, height, image->data[3] != nullptr);
    if (!scaled)
        return nullptr;
    if (image->data[3]) {
        if (!scaleWithAlpha(image, scaled, fx, fy)) {
            RDestroyImage(scaled);
            return nullptr;
        }
        return scaled;
    }
    /* The ring of x-filtered rows, or the one y-combined source row. */
    size_t ringSize = height < image->height ? image->width : (size_t)width * fy.taps;
    uint16_t *ring = (uint16_t *)malloc(sizeof(uint16_t) * ringSize);
    uint32_t *sums = (uint32_t *)malloc(sizeof(uint32_t) * width);
    if (!ring || !sums) {
        free(ring);
        free(sums);
        RDestroyImage(scaled);
        lumraSetError("out of memory");
        return nullptr;
    }
    /* Every output pixel along x reads the same number of taps when the
     * filter's reads are evened out (see buildFilter). */
    bool rowsFirst = height < image->height;
    for (int p = 0; p < 3; p++) {
        const unsigned char *in = image->data[p];
        unsigned char *out = scaled->data[p];
        unsigned sw = image->width;
        uint16_t *row = rowsFirst ? ring : nullptr;
#define LUMRA_SCALE_PLANE(T)                                                                       \
    if (rowsFirst)                                                                                 \
        scalePlaneRowsFirst<T>(in, sw, out, width, height, fx, fy, row);                           \
    else                                                                                           \
        scalePlane<T>(in, sw, out, width, height, fx, fy, ring, sums);
        switch (fx.uniform ? fx.taps : 0) {
        case 1:
            LUMRA_SCALE_PLANE(1)
            break;
        case 2:
            LUMRA_SCALE_PLANE(2)
            break;
        case 3:
            LUMRA_SCALE_PLANE(3)
            break;
        case 4:
            LUMRA_SCALE_PLANE(4)
            break;
        default:
            LUMRA_SCALE_PLANE(0)
            break;
        }
#undef LUMRA_SCALE_PLANE
    }
    free(ring);
    free(sums);
    return scaled;
}
