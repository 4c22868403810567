/* lumra image files: format detection by the first bytes, RLoadImage with
 * its cache of recently loaded files, reduced loads, the splitting of
 * readers' rows into planes, and the list of supported formats.
 * The readers themselves live in one file per format. */
#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "raster/rloadint.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Recognises an image file by its first bytes, passes it to the reader for that format and keeps
// copies of small results in a table. RLoadImage looks in the table first, then identifies, reads
// and stores; RLoadImageAtLeast and RLoadImageWithin build on it but send reduced JPEGs straight
// to their reader. Failures return null or false and normally leave a message in RErrorText, which
// the public loading and query calls clear on entry. The splitting functions work apart from all
// this: they turn interleaved rows into colour planes, by vector code where the processor has it
// and a plain loop for the rest.
#define LUMRA_SPLIT_SSSE3 1
#endif

// The largest pixel count lumraSizeAllowed accepts, the limit itself included. It is a variable,
// so a program can change it at run time.
unsigned long RLoadPixelLimit = RMAX_LOAD_PIXELS;

// Tells whether a picture of this size may be decoded. With a limit of 1000, 40 x 25 passes and 40
// x 26 does not.
bool lumraSizeAllowed(unsigned long width, unsigned long height)
{
    // Bounding both sides to 32 bits first keeps the product below within 64 bits, so it cannot
    // wrap round to a small number.
    if (width == 0 || height == 0 || width > 0xffffffffUL || height > 0xffffffffUL)
        return false;
    return (unsigned long long)width * height <= RLoadPixelLimit;
}

// The message quotes RLoadPixelLimit, so it suits refusals under that limit; RLoadImageWithin has
// a limit of its own and words its own message.
void lumraSetTooLarge(const char *file, unsigned long width, unsigned long height)
{
    lumraSetError("image \"%s\" is too large: %lux%lu pixels, more than %lu", file, width, height,
                  RLoadPixelLimit);
}

// ---- rows of samples into planes ----

namespace {

// Handles the pixels the vector versions leave over, or the whole row where there are none.
// __restrict promises the compiler that samples and planes do not overlap; a caller that breaks
// this gets undefined results.
void splitRGBPlain(const unsigned char *__restrict s, size_t count, unsigned char *__restrict r,
                   unsigned char *__restrict g, unsigned char *__restrict b)
{
    for (size_t x = 0; x < count; x++, s += 3) {
        r[x] = s[0];
        g[x] = s[1];
        b[x] = s[2];
    }
}

void splitRGBAPlain(const unsigned char *__restrict s, size_t count, unsigned char *__restrict r,
                    unsigned char *__restrict g, unsigned char *__restrict b,
                    unsigned char *__restrict a)
{
    for (size_t x = 0; x < count; x++, s += 4) {
        r[x] = s[0];
        g[x] = s[1];
        b[x] = s[2];
        a[x] = s[3];
    }
}

// Steps over the fourth byte without reading it, so its value does not matter.
void splitRGBXPlain(const unsigned char *__restrict s, size_t count, unsigned char *__restrict r,
                    unsigned char *__restrict g, unsigned char *__restrict b)
{
    for (size_t x = 0; x < count; x++, s += 4) {
        r[x] = s[0];
        g[x] = s[1];
        b[x] = s[2];
    }
}

#ifdef LUMRA_SPLIT_SSSE3

// Sixteen pixels a step: three byte shuffles gather each channel from the
// 48 bytes that hold them.
__attribute__((target("ssse3"))) size_t splitRGBSSSE3(const unsigned char *s, size_t count,
                                                      unsigned char *r, unsigned char *g,
                                                      unsigned char *b)
{
    // Each mask puts a channel's bytes from one 16-byte block into their final places. An index of
    // -1 gives a zero byte, so the three partial results can be joined with OR. Red has 6 samples
    // in the first block and 5 in each of the others. Pixel 6, for example, has its red at byte
    // 18, which is index 2 of the second block, and rb puts it in place 6.
    const __m128i ra = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i rb = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
    const __m128i rc = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
    const __m128i ga = _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i gb = _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1);
    const __m128i gc = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14);
    const __m128i ba = _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i bb = _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1);
    const __m128i bc = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15);
    size_t x = 0;
    // A step runs only when sixteen whole pixels remain, so no load or store passes the end of a
    // buffer. The return value is the count done: 32 of 40, leaving 8 for the caller.
    for (; x + 16 <= count; x += 16, s += 48) {
        __m128i a = _mm_loadu_si128((const __m128i *)s);
        __m128i m = _mm_loadu_si128((const __m128i *)(s + 16));
        __m128i c = _mm_loadu_si128((const __m128i *)(s + 32));
        __m128i red = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, ra), _mm_shuffle_epi8(m, rb)),
                                   _mm_shuffle_epi8(c, rc));
        __m128i green = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, ga), _mm_shuffle_epi8(m, gb)),
                                     _mm_shuffle_epi8(c, gc));
        __m128i blue = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, ba), _mm_shuffle_epi8(m, bb)),
                                    _mm_shuffle_epi8(c, bc));
        _mm_storeu_si128((__m128i *)(r + x), red);
        _mm_storeu_si128((__m128i *)(g + x), green);
        _mm_storeu_si128((__m128i *)(b + x), blue);
    }
    return x;
}

// Thirty-two pixels a step: the two 128-bit lanes each take the 48 bytes of
// sixteen pixels, so that the shuffles of the SSSE3 step, done in both lanes
// at once, leave 32 consecutive samples of each channel.
__attribute__((target("avx2"))) size_t splitRGBAVX2(const unsigned char *s, size_t count,
                                                    unsigned char *r, unsigned char *g,
                                                    unsigned char *b)
{
    // The byte shuffle works within each 128-bit lane and cannot cross between them, so each mask
    // is the SSSE3 one written twice.
    const __m256i ra = _mm256_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                        0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i rb =
        _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1,
                         -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
    const __m256i rc =
        _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1,
                         -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
    const __m256i ga =
        _mm256_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10,
                         13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i gb = _mm256_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1,
                                        -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1);
    const __m256i gc =
        _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1,
                         -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14);
    const __m256i ba =
        _mm256_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11,
                         14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i bb =
        _mm256_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                         -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1);
    const __m256i bc = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15,
                                        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15);
    size_t x = 0;
    for (; x + 32 <= count; x += 32, s += 96) {
        // The lanes are filled from places 48 bytes apart: pixels 0 to 15 in the low lane, 16 to
        // 31 in the high one. A plain 32-byte load would put bytes 16 to 31, which belong to the
        // first sixteen pixels, in the high lane, and the masks would no longer fit.
        __m256i a =
            _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128((const __m128i *)s)),
                                    _mm_loadu_si128((const __m128i *)(s + 48)), 1);
        __m256i m = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128((const __m128i *)(s + 16))),
            _mm_loadu_si128((const __m128i *)(s + 64)), 1);
        __m256i c = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128((const __m128i *)(s + 32))),
            _mm_loadu_si128((const __m128i *)(s + 80)), 1);
        __m256i red =
            _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(a, ra), _mm256_shuffle_epi8(m, rb)),
                            _mm256_shuffle_epi8(c, rc));
        __m256i green =
            _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(a, ga), _mm256_shuffle_epi8(m, gb)),
                            _mm256_shuffle_epi8(c, gc));
        __m256i blue =
            _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(a, ba), _mm256_shuffle_epi8(m, bb)),
                            _mm256_shuffle_epi8(c, bc));
        // Each lane already holds its sixteen samples in order, so no permutation across lanes is
        // needed here, unlike in splitRGBXAVX2.
        _mm256_storeu_si256((__m256i *)(r + x), red);
        _mm256_storeu_si256((__m256i *)(g + x), green);
        _mm256_storeu_si256((__m256i *)(b + x), blue);
    }
    return x;
}

// Sixteen pixels a step: each group of four is shuffled into channel order,
// then the four groups are transposed.
__attribute__((target("ssse3"))) size_t splitRGBASSSE3(const unsigned char *s, size_t count,
                                                       unsigned char *r, unsigned char *g,
                                                       unsigned char *b, unsigned char *a)
{
    // Four pixels stored as r g b a become four reds, four greens, four blues and four alphas, so
    // that each channel fills one 32-bit unit for the unpacking below.
    const __m128i order = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    size_t x = 0;
    for (; x + 16 <= count; x += 16, s += 64) {
        __m128i v0 = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i *)s), order);
        __m128i v1 = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i *)(s + 16)), order);
        __m128i v2 = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i *)(s + 32)), order);
        __m128i v3 = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i *)(s + 48)), order);
        __m128i t0 = _mm_unpacklo_epi32(v0, v1); // r0 r1 g0 g1
        __m128i t1 = _mm_unpackhi_epi32(v0, v1); // b0 b1 a0 a1
        __m128i t2 = _mm_unpacklo_epi32(v2, v3); // r2 r3 g2 g3
        __m128i t3 = _mm_unpackhi_epi32(v2, v3); // b2 b3 a2 a3
        // The low halves of t0 and t2 hold the reds of pixels 0 to 7 and 8 to 15, and the high
        // halves the greens. t1 and t3 hold blue and alpha in the same way.
        _mm_storeu_si128((__m128i *)(r + x), _mm_unpacklo_epi64(t0, t2));
        _mm_storeu_si128((__m128i *)(g + x), _mm_unpackhi_epi64(t0, t2));
        _mm_storeu_si128((__m128i *)(b + x), _mm_unpacklo_epi64(t1, t3));
        _mm_storeu_si128((__m128i *)(a + x), _mm_unpackhi_epi64(t1, t3));
    }
    return x;
}

// Thirty-two pixels of four bytes a step, the fourth byte dropped: each
// group of four pixels is shuffled into channel order within its lane, the
// groups are transposed, and a cross-lane permutation restores pixel order.
__attribute__((target("avx2"))) size_t splitRGBXAVX2(const unsigned char *s, size_t count,
                                                     unsigned char *r, unsigned char *g,
                                                     unsigned char *b)
{
    const __m256i order = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0,
                                           4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    // After the transposition lane 0 holds the groups of pixels 0, 8, 16, 24
    // and lane 1 those of 4, 12, 20, 28.
    const __m256i lanes = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    size_t x = 0;
    for (; x + 32 <= count; x += 32, s += 128) {
        __m256i v0 = _mm256_shuffle_epi8(_mm256_loadu_si256((const __m256i *)s), order);
        __m256i v1 = _mm256_shuffle_epi8(_mm256_loadu_si256((const __m256i *)(s + 32)), order);
        __m256i v2 = _mm256_shuffle_epi8(_mm256_loadu_si256((const __m256i *)(s + 64)), order);
        __m256i v3 = _mm256_shuffle_epi8(_mm256_loadu_si256((const __m256i *)(s + 96)), order);
        __m256i t0 = _mm256_unpacklo_epi32(v0, v1); // r r g g of pixels 0-3, 8-11 (lane 0)
        __m256i t1 = _mm256_unpackhi_epi32(v0, v1); // b b x x
        __m256i t2 = _mm256_unpacklo_epi32(v2, v3);
        __m256i t3 = _mm256_unpackhi_epi32(v2, v3);
        // Before the permutation the red groups start at pixels 0, 8, 16, 24, 4, 12, 20, 28.
        // Taking units 0, 4, 1, 5, 2, 6, 3, 7 gives 0, 4, 8, 12 and so on up to 28.
        __m256i red = _mm256_permutevar8x32_epi32(_mm256_unpacklo_epi64(t0, t2), lanes);
        __m256i green = _mm256_permutevar8x32_epi32(_mm256_unpackhi_epi64(t0, t2), lanes);
        __m256i blue = _mm256_permutevar8x32_epi32(_mm256_unpacklo_epi64(t1, t3), lanes);
        _mm256_storeu_si256((__m256i *)(r + x), red);
        _mm256_storeu_si256((__m256i *)(g + x), green);
        _mm256_storeu_si256((__m256i *)(b + x), blue);
    }
    return x;
}

// Sixteen pixels of four bytes a step, as splitRGBASSSE3 without the
// fourth plane.
__attribute__((target("ssse3"))) size_t splitRGBXSSSE3(const unsigned char *s, size_t count,
                                                       unsigned char *r, unsigned char *g,
                                                       unsigned char *b)
{
    const __m128i order = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    size_t x = 0;
    for (; x + 16 <= count; x += 16, s += 64) {
        __m128i v0 = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i *)s), order);
        __m128i v1 = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i *)(s + 16)), order);
        __m128i v2 = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i *)(s + 32)), order);
        __m128i v3 = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i *)(s + 48)), order);
        // t1 and t3 still carry the fourth channel in their high halves, which are never stored.
        __m128i t0 = _mm_unpacklo_epi32(v0, v1);
        __m128i t1 = _mm_unpackhi_epi32(v0, v1);
        __m128i t2 = _mm_unpacklo_epi32(v2, v3);
        __m128i t3 = _mm_unpackhi_epi32(v2, v3);
        _mm_storeu_si128((__m128i *)(r + x), _mm_unpacklo_epi64(t0, t2));
        _mm_storeu_si128((__m128i *)(g + x), _mm_unpackhi_epi64(t0, t2));
        _mm_storeu_si128((__m128i *)(b + x), _mm_unpacklo_epi64(t1, t3));
    }
    return x;
}

// The SSSE3 functions are compiled in whatever the build's target, so the processor must be asked
// before one is called; without the instructions the program would be stopped. The answer is kept
// after the first call.
bool haveSSSE3()
{
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}

// The same test for the AVX2 functions. The two are asked separately, as a processor may have
// SSSE3 alone.
bool haveAVX2()
{
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

#endif

} // namespace

// Splits count RGB pixels into three planes of count bytes each. The widest version goes first and
// each later one continues where the last stopped: of 60 pixels AVX2 does 32, SSSE3 16 and the
// plain loop 12.
void lumraSplitRGB(const unsigned char *samples, size_t count, unsigned char *red,
                   unsigned char *green, unsigned char *blue)
{
    size_t done = 0;
#ifdef LUMRA_SPLIT_SSSE3
    if (haveAVX2())
        done = splitRGBAVX2(samples, count, red, green, blue);
    // Not an else: after AVX2 this can still take one step of sixteen. Without AVX2, done is 0 and
    // it starts at the first pixel.
    if (haveSSSE3())
        done +=
            splitRGBSSSE3(samples + done * 3, count - done, red + done, green + done, blue + done);
#endif
    splitRGBPlain(samples + done * 3, count - done, red + done, green + done, blue + done);
}

// There is no AVX2 version for four planes, so 60 pixels go as 48 by SSSE3 and 12 by the plain
// loop.
void lumraSplitRGBA(const unsigned char *samples, size_t count, unsigned char *red,
                    unsigned char *green, unsigned char *blue, unsigned char *alpha)
{
    size_t done = 0;
#ifdef LUMRA_SPLIT_SSSE3
    if (haveSSSE3())
        done = splitRGBASSSE3(samples, count, red, green, blue, alpha);
#endif
    splitRGBAPlain(samples + done * 4, count - done, red + done, green + done, blue + done,
                   alpha + done);
}

// As lumraSplitRGB but with samples four bytes apart, the layout the JPEG reader asks of
// libjpeg-turbo.
void lumraSplitRGBX(const unsigned char *samples, size_t count, unsigned char *red,
                    unsigned char *green, unsigned char *blue)
{
    size_t done = 0;
#ifdef LUMRA_SPLIT_SSSE3
    if (haveAVX2())
        done = splitRGBXAVX2(samples, count, red, green, blue);
    if (haveSSSE3())
        done +=
            splitRGBXSSSE3(samples + done * 4, count - done, red + done, green + done, blue + done);
#endif
    splitRGBXPlain(samples + done * 4, count - done, red + done, green + done, blue + done);
}

// Each test checks the length before it looks at the bytes, so a short or empty head is allowed
// and gives RImageFormatNone. The signatures of different formats differ in their first byte, so
// the order of the tests does not affect the result.
RImageFormat RIdentifyImageBytes(const unsigned char *head, size_t length)
{
    static const unsigned char pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (length >= 9 && memcmp(head, "/* XPM */", 9) == 0)
        return RImageFormatXPM;
    // The two byte orders of TIFF, little-endian and big-endian. The signatures contain a zero
    // byte, hence memcmp with a fixed length and not a string comparison.
    if (length >= 4 && (memcmp(head, "II*\0", 4) == 0 || memcmp(head, "MM\0*", 4) == 0))
        return RImageFormatTIFF;
    if (length >= 8 && memcmp(head, pngSignature, 8) == 0)
        return RImageFormatPNG;
    // Only the binary forms; the text forms P2 and P3 are not recognised.
    if (length >= 2 && head[0] == 'P' && (head[1] == '5' || head[1] == '6'))
        return RImageFormatPPM;
    if (length >= 2 && head[0] == 0xff && head[1] == 0xd8)
        return RImageFormatJPEG;
    if (length >= 3 && memcmp(head, "GIF", 3) == 0)
        return RImageFormatGIF;
    return RImageFormatNone;
}

// Opens a file for reading and returns a descriptor the caller must close, or -1 with RErrorText
// set. refused becomes true only when something was opened that is not a regular file; readers
// then keep this message and do not replace it with their own.
int lumraOpenImageFd(const char *file, bool *refused)
{
    *refused = false;
    if (!file) {
        lumraSetError("error opening file");
        return -1;
    }
    // Non-blocking, so that a FIFO without a writer opens at once to be
    // refused; the flag does nothing to reads of a regular file.
    int fd = open(file, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        lumraSetError("error opening file");
        return -1;
    }
    // Only regular files: a FIFO waits for a writer, a device never ends.
    // The test is on what was opened, so a file swapped for something else
    // after the name was first looked at is caught as well.
    struct stat st;
    // This also turns away directories, which open() accepts for reading.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *refused = true;
        lumraSetError("not a regular file");
        return -1;
    }
    return fd;
}

// On success the stream owns the descriptor, so one fclose ends both.
FILE *lumraOpenImageFile(const char *file, bool *refused)
{
    int fd = lumraOpenImageFd(file, refused);
    if (fd < 0)
        return NULL;
    FILE *f = fdopen(fd, "rb");
    // A failed fdopen leaves the descriptor open, so it has to be closed here.
    if (!f) {
        close(fd);
        lumraSetError("error opening file");
    }
    return f;
}

// Reads the first bytes of the file; false with RErrorText set when the file
// cannot be read or announces no known format.
static bool identifyFile(const char *file, RImageFormat *format)
{
    // Longer than any signature tested; the longest, that of XPM, takes 9 bytes.
    unsigned char head[32];
    bool refused;
    int fd = lumraOpenImageFd(file, &refused);
    if (fd < 0)
        return false;
    // A read interrupted by a signal is tried again and not taken for a bad file.
    ssize_t got;
    do
        got = read(fd, head, sizeof(head));
    while (got < 0 && errno == EINTR);
    close(fd);
    // Zero means an empty file, which gets the same message as a failed read.
    if (got <= 0) {
        lumraSetError("error opening file");
        return false;
    }
    *format = RIdentifyImageBytes(head, (size_t)got);
    if (*format == RImageFormatNone) {
        lumraSetError("unknown image format");
        return false;
    }
    return true;
}

// Returns a constant string that must not be freed, or NULL with the reason in RErrorText.
const char *RGetImageFileFormat(const char *file)
{
    RImageFormat format;
    RErrorText[0] = 0;
    if (!identifyFile(file, &format))
        return NULL;
    switch (format) {
    case RImageFormatXPM:
        return "XPM";
    case RImageFormatTIFF:
        return "TIFF";
    case RImageFormatPNG:
        return "PNG";
    case RImageFormatPPM:
        return "PPM";
    case RImageFormatJPEG:
        return "JPEG";
    case RImageFormatGIF:
        return "GIF";
    // Not reached in practice, since identifyFile already reports an unknown format as a failure.
    case RImageFormatNone:
        break;
    }
    return NULL;
}

// Returns a null-terminated list, each name allocated separately; the caller releases it with
// RFreeStringList.
char **RSupportedFileFormats(void)
{
    static const char *const names[] = {"XPM", "PPM", "TIFF", "PNG", "JPEG", "GIF"};
    const size_t count = sizeof(names) / sizeof(names[0]);
    // The extra entry is the terminator. As calloc clears the whole list, it is properly
    // terminated at each point of the filling, so RFreeStringList can release a half-filled one
    // when strdup fails.
    char **list = (char **)calloc(count + 1, sizeof(char *));
    if (!list)
        return NULL;
    for (size_t i = 0; i < count; i++) {
        list[i] = strdup(names[i]);
        if (!list[i]) {
            RFreeStringList(list);
            return NULL;
        }
    }
    return list;
}

void RFreeStringList(char **list)
{
    if (!list)
        return;
    for (char **p = list; *p; p++)
        free(*p);
    free(list);
}

// ---- the cache ----

namespace {

// One cached image, which owns both its file name and its picture. File name and index together
// form the key, so the images of a multi-page file take separate slots.
struct CacheSlot {
    char *file; // null: the slot is empty
    int index;
    RImage *image;
    // The file's modification time from before it was read; lookUp drops the slot when it no
    // longer matches.
    struct timespec mtime;
    // In whole seconds, and used only to choose which slot to give up.
    time_t lastUse;
};

// Slot counts past this are taken as this many: every load scans the table.
const long maxCacheSlots = 65536;

// ready says that the settings have been read, not that there is a table: with caching off or out
// of memory it is true while count is 0. A count above 0 means slots is allocated. Nothing here
// locks the table, so calls that use it must not overlap.
struct ImageCache {
    bool ready = false;
    CacheSlot *slots = nullptr;
    long count = 0;
    // The limit is for one image, not for the table as a whole.
    unsigned long maxPixels = 0; // 0: no limit
};

ImageCache cache;

// An integer setting as "%i" reads it (leading number, any base prefix), or
// the default when the value is missing or does not start with a number.
long readSetting(const char *name, long fallback)
{
    const char *value = getenv(name);
    if (!value)
        return fallback;
    char *end;
    // strtol sets errno only on failure, so an old value has to be cleared first. "0x10" gives 16,
    // "010" gives 8 and "12abc" gives 12; a number out of range gives the default.
    errno = 0;
    long n = strtol(value, &end, 0);
    if (end == value || errno == ERANGE)
        return fallback;
    return n;
}

void setUpCache()
{
    // Set before anything can fail, so that a disabled cache or a failed allocation is not tried
    // again at each load.
    cache.ready = true;
    long count = readSetting("RIMAGE_CACHE", 8);
    long size = readSetting("RIMAGE_CACHE_SIZE", 4096);
    if (count < 0)
        count = 0;
    if (count > maxCacheSlots)
        count = maxCacheSlots;
    // A negative size falls back to the default of 4096 pixels, a picture of 64 x 64, while 0 is
    // kept and means no limit.
    cache.maxPixels = size < 0 ? 4096 : (unsigned long)size;
    cache.count = 0;
    if (count == 0)
        return;
    cache.slots = (CacheSlot *)calloc((size_t)count, sizeof(CacheSlot));
    if (!cache.slots) {
        fputs("lumra: out of memory for image cache\n", stdout);
        return;
    }
    // Set only once the table exists, so that loops over count never touch a null pointer.
    cache.count = count;
}

void emptySlot(CacheSlot &slot)
{
    free(slot.file);
    if (slot.image)
        RDestroyImage(slot.image);
    // A null file name marks the slot as free, the same state calloc gives at the start.
    slot = CacheSlot{};
}

bool sameTime(const struct timespec &a, const struct timespec &b)
{
    // Tests for equality, not for newer, so a file replaced by one with an older date is also read
    // again.
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Returns a clone that belongs to the caller, or NULL. Names are compared as text, so "a.png" and
// "./a.png" are cached separately.
RImage *lookUp(const char *file, int index)
{
    for (long i = 0; i < cache.count; i++) {
        CacheSlot &slot = cache.slots[i];
        if (!slot.file || slot.index != index || strcmp(slot.file, file) != 0)
            continue;
        struct stat st;
        if (stat(file, &st) == 0 && sameTime(st.st_mtim, slot.mtime)) {
            slot.lastUse = time(NULL);
            return RCloneImage(slot.image);
        }
        // The file has changed or can no longer be examined, so the slot is given up and the load
        // goes on as a miss.
        emptySlot(slot);
    }
    return NULL;
}

// Keeps a clone of a freshly loaded image; the caller's own stays with the caller. The table must
// have at least one slot, which RLoadImage checks, because the search for a victim falls back to
// slot 0.
void store(const char *file, int index, const struct timespec &mtime, RImage *image)
{
    // With the default limit a 64 x 64 picture is kept and one of 65 x 64, 4160 pixels, is not.
    if (cache.maxPixels != 0 && (unsigned long long)image->width * image->height > cache.maxPixels)
        return;
    long victim = -1;
    for (long i = 0; i < cache.count && victim < 0; i++)
        if (!cache.slots[i].file)
            victim = i;
    // No slot is free, so the one used longest ago goes. Among equal times, the lowest slot is
    // taken.
    if (victim < 0) {
        victim = 0;
        for (long i = 1; i < cache.count; i++)
            if (cache.slots[i].lastUse < cache.slots[victim].lastUse)
                victim = i;
        emptySlot(cache.slots[victim]);
    }
    // Name and clone are both made before the slot is filled, so a failure leaves the slot empty
    // and never half set.
    char *name = strdup(file);
    RImage *copy = name ? RCloneImage(image) : NULL;
    if (!copy) {
        // The caller still gets its image; only the cache goes without.
        free(name);
        // Clears any message left by the failed copy, as the load itself succeeded.
        RErrorText[0] = 0;
        return;
    }
    CacheSlot &slot = cache.slots[victim];
    slot.file = name;
    slot.index = index;
    slot.image = copy;
    slot.mtime = mtime;
    slot.lastUse = time(NULL);
}

} // namespace

void RClearImageCache(void)
{
    for (long i = 0; i < cache.count; i++)
        emptySlot(cache.slots[i]);
    free(cache.slots);
    // This also resets ready, so the next RLoadImage reads the environment settings again.
    cache = ImageCache{};
}

// Loads a whole image, from the cache when the file is unchanged. index matters only to the TIFF
// and GIF readers, though it is part of the cache key for the other formats too.
RImage *RLoadImage(RContext *context, const char *file, int index)
{
    RErrorText[0] = 0;
    if (!cache.ready)
        setUpCache();

    if (file && cache.count > 0) {
        RImage *hit = lookUp(file, index);
        // A null result with a message set means that an entry was found but could not be copied;
        // that is returned as a failure, not as a miss.
        if (hit || RErrorText[0])
            return hit;
    }

    // The time is taken before reading, so that a file changed while it is
    // read is read again next time.
    struct stat st;
    // A null name leaves haveTime false and goes on to identifyFile, which reports it.
    bool haveTime = file && stat(file, &st) == 0;

    RImageFormat format;
    if (!identifyFile(file, &format))
        return NULL;

    RImage *image = NULL;
    switch (format) {
    case RImageFormatXPM:
        image = RLoadXPM(context, file);
        break;
    case RImageFormatTIFF:
        image = RLoadTIFF(file, index);
        break;
    case RImageFormatPNG:
        image = RLoadPNG(context, file);
        break;
    case RImageFormatPPM:
        image = RLoadPPM(file);
        break;
    case RImageFormatJPEG:
        image = RLoadJPEG(file);
        break;
    case RImageFormatGIF:
        image = RLoadGIF(file, index);
        break;
    case RImageFormatNone:
        break;
    }

    // Without a modification time a later lookup could not tell whether the entry is stale, so the
    // image is not kept.
    if (image && cache.count > 0 && haveTime)
        store(file, index, st.st_mtim, image);
    return image;
}

// Loads an image that may be reduced, but not below width x height when the file itself is that
// large. Only JPEG files are reduced: one of 1600 x 1200 asked for at 400 x 300 is decoded at 2/8,
// since 1/8 would give 200 x 150.
RImage *RLoadImageAtLeast(RContext *context, const char *file, int index, unsigned width,
                          unsigned height)
{
    if (width == 0 || height == 0)
        return RLoadImage(context, file, index);
    RErrorText[0] = 0;
    RImageFormat format;
    if (!identifyFile(file, &format))
        return NULL;
    // A cached image is a full-size one; a reduced one is not worth a slot.
    if (format != RImageFormatJPEG)
        return RLoadImage(context, file, index);
    // Goes past the cache in both directions: a reduced image is neither looked up nor stored.
    return RLoadJPEGAtLeast(file, width, height);
}

namespace {

// The header's size of image `index`; for a JPEG also the size it decodes
// at for width x height (the same otherwise).
bool headerSize(const char *file, int index, unsigned width, unsigned height,
                unsigned long *fileWidth, unsigned long *fileHeight, unsigned long *outWidth,
                unsigned long *outHeight)
{
    RImageFormat format;
    if (!identifyFile(file, &format))
        return false;
    bool ok = false;
    switch (format) {
    case RImageFormatXPM:
        ok = lumraXPMSize(file, fileWidth, fileHeight);
        break;
    case RImageFormatTIFF:
        ok = lumraTIFFSize(file, index, fileWidth, fileHeight);
        break;
    case RImageFormatPNG:
        ok = lumraPNGSize(file, fileWidth, fileHeight);
        break;
    case RImageFormatPPM:
        ok = lumraPPMSize(file, fileWidth, fileHeight);
        break;
    case RImageFormatJPEG:
        // Returns directly because lumraJPEGSize fills in the decoded size as well; the other
        // formats have it copied from the file size below.
        return lumraJPEGSize(file, width, height, fileWidth, fileHeight, outWidth, outHeight) &&
               *fileWidth != 0 && *fileHeight != 0;
    case RImageFormatGIF:
        ok = lumraGIFSize(file, index, fileWidth, fileHeight);
        break;
    case RImageFormatNone:
        break;
    }
    if (!ok)
        return false;
    if (*fileWidth == 0 || *fileHeight == 0) {
        lumraSetError("image \"%s\" has no size", file);
        return false;
    }
    *outWidth = *fileWidth;
    *outHeight = *fileHeight;
    return true;
}

} // namespace

// Reads the size from the header without loading the image. width and height are written only on
// success.
bool RGetImageFileSize(const char *file, int index, unsigned *width, unsigned *height)
{
    RErrorText[0] = 0;
    unsigned long w, h, ow, oh;
    // A requested size of 0 x 0 means no reduction; the decoded size is not used here.
    if (!headerSize(file, index, 0, 0, &w, &h, &ow, &oh))
        return false;
    if (w > 0xffffffffUL || h > 0xffffffffUL) {
        lumraSetTooLarge(file, w, h);
        return false;
    }
    *width = (unsigned)w;
    *height = (unsigned)h;
    return true;
}

// As RLoadImageAtLeast, but refuses before decoding when the result would exceed maxPixels; 0
// means no such limit. tooLarge may be null, and is set to true only for this refusal, so a caller
// can tell it from other failures.
RImage *RLoadImageWithin(RContext *context, const char *file, int index, unsigned width,
                         unsigned height, unsigned long maxPixels, bool *tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    RErrorText[0] = 0;
    unsigned long w, h, ow, oh;
    if (!headerSize(file, index, width, height, &w, &h, &ow, &oh))
        return NULL;
    // The decoded size is judged, not the file's. A 4000 x 3000 JPEG asked for at 500 x 375 comes
    // out at 187500 pixels and passes a limit of 1000000. The tests of each side come first so
    // that the product fits in 64 bits.
    if (maxPixels != 0 &&
        (ow > 0xffffffffUL || oh > 0xffffffffUL || (unsigned long long)ow * oh > maxPixels)) {
        if (tooLarge)
            *tooLarge = true;
        // The message gives the size in the file, which may be larger than the decoded size that
        // was tested.
        lumraSetError("image \"%s\" is too large: %lux%lu pixels, more than %lu", file, w, h,
                      maxPixels);
        return NULL;
    }
    return RLoadImageAtLeast(context, file, index, width, height);
}
