/* RLoadImage of a 64 x 64 PNG icon read from disk every time (cache off) and
 * served from the image cache, and the decoding of 1280 x 1024 PNG and JPEG
 * pictures by RLoadImage beside libpng and libjpeg called directly on the
 * same files with the same transformations, also for a JPEG decoded at half
 * size by DCT scaling. The memory limit is that of the image's planes. */
#include <malloc.h>
#include <math.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/bandwidth.h"
#include "raster/imagewriters.h"
#include "raster/rload.h"

namespace {

const unsigned side = 64;
const size_t imageBytes = side * side * 4;

// The icon, written once per process to a temporary directory.
const std::string &iconPath()
{
    static std::string path;
    if (path.empty()) {
        char dir[] = "/tmp/lumra-bench-XXXXXX";
        if (!mkdtemp(dir))
            abort();
        path = std::string(dir) + "/icon.png";
        std::vector<unsigned char> rgba;
        for (unsigned y = 0; y < side; y++)
            for (unsigned x = 0; x < side; x++)
                rgba.insert(rgba.end(),
                            {(unsigned char)(x * 4), (unsigned char)(y * 4), (unsigned char)(x ^ y),
                             (unsigned char)(x + y < 32 ? 0 : 255)});
        if (!imagewriters::writeSimplePNG(path, side, side, true, rgba))
            abort();
        static struct Remover {
            ~Remover()
            {
                unlink(path.c_str());
                rmdir(path.substr(0, path.rfind('/')).c_str());
            }
        } remover;
    }
    return path;
}

void load(benchmark::State &state, const std::string &path)
{
    for (auto _ : state) {
        RImage *image = RLoadImage(nullptr, path.c_str(), 0);
        if (!image) {
            state.SkipWithError(RErrorText);
            return;
        }
        benchmark::DoNotOptimize(image->data[0]);
        RDestroyImage(image);
    }
}

void BM_LoadPNGIconCold(benchmark::State &state)
{
    const std::string &path = iconPath();
    setenv("RIMAGE_CACHE", "0", 1);
    RClearImageCache();
    load(state, path);
    bench::reportLimit(state, imageBytes);
    unsetenv("RIMAGE_CACHE");
    RClearImageCache();
}
BENCHMARK(BM_LoadPNGIconCold);

void BM_LoadPNGIconCached(benchmark::State &state)
{
    const std::string &path = iconPath();
    unsetenv("RIMAGE_CACHE");
    RClearImageCache();
    RImage *first = RLoadImage(nullptr, path.c_str(), 0); // fills the cache
    if (first)
        RDestroyImage(first);
    load(state, path);
    bench::reportLimit(state, imageBytes);
    RClearImageCache();
}
BENCHMARK(BM_LoadPNGIconCached);

// ---- decoding large pictures: lumra beside the libraries ----

const unsigned pictureWidth = 1280, pictureHeight = 1024;
const size_t pictureBytes = (size_t)pictureWidth * pictureHeight; // one plane

// glibc gives the heap above its trim threshold back after every free and
// maps blocks above its mmap threshold afresh, both thresholds moving with
// the sizes freed so far. Three 1.3 MB planes and one 3.9 MB buffer fall on
// different sides of those moving lines, so that one side would pay a page
// fault for every page of every load and the other none. Fixed thresholds
// keep the pages in the process for both: the figures compare decoding.
const bool fixedThresholds = [] {
    return mallopt(M_MMAP_THRESHOLD, 64 << 20) && mallopt(M_TRIM_THRESHOLD, 256 << 20);
}();

// A photograph-like picture: smooth shading with a little seeded noise, so
// that neither compressor meets a degenerate input.
std::vector<unsigned char> picture(bool alpha)
{
    const unsigned channels = alpha ? 4 : 3;
    std::vector<unsigned char> samples((size_t)pictureWidth * pictureHeight * channels);
    unsigned seed = 12345;
    size_t i = 0;
    for (unsigned y = 0; y < pictureHeight; y++)
        for (unsigned x = 0; x < pictureWidth; x++)
            for (unsigned c = 0; c < channels; c++) {
                seed = seed * 1103515245u + 12345u;
                double v = 128 + 100 * sin(x / (40.0 + 13 * c) + y / (70.0 - 9 * c));
                samples[i++] = (unsigned char)(v + ((seed >> 16) & 7));
            }
    return samples;
}

struct Pictures {
    std::string dir, png, pngAlpha, jpeg;
    Pictures()
    {
        char name[] = "/tmp/lumra-bench-XXXXXX";
        if (!mkdtemp(name))
            abort();
        dir = name;
        png = dir + "/picture.png";
        pngAlpha = dir + "/picture-alpha.png";
        jpeg = dir + "/picture.jpg";
        if (!imagewriters::writeSimplePNG(png, pictureWidth, pictureHeight, false,
                                          picture(false)) ||
            !imagewriters::writeSimplePNG(pngAlpha, pictureWidth, pictureHeight, true,
                                          picture(true)) ||
            !imagewriters::writeJPEG(jpeg, pictureWidth, pictureHeight, picture(false), 90))
            abort();
    }
    ~Pictures()
    {
        unlink(png.c_str());
        unlink(pngAlpha.c_str());
        unlink(jpeg.c_str());
        rmdir(dir.c_str());
    }
};

const Pictures &pictures()
{
    static Pictures p;
    return p;
}

// libpng as a program that wants 8-bit RGB or RGBA rows would call it, with
// the transformations RLoadPNG asks for (gamma 2.0 for the display, 0.45 for
// a file that names none), into one interleaved buffer.
bool decodePNGDirect(const char *path, unsigned char *&pixels)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        // The caller frees what was allocated.
        png_destroy_read_struct(&png, &info, NULL);
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    int type = png_get_color_type(png, info);
    if (type == PNG_COLOR_TYPE_PALETTE || png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_expand(png);
    if (png_get_bit_depth(png, info) == 16)
        png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    double fileGamma;
    if (!png_get_gAMA(png, info, &fileGamma))
        fileGamma = 0.45;
    png_set_gamma(png, 2.0, fileGamma);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    size_t rowBytes = png_get_rowbytes(png, info);
    pixels = (unsigned char *)malloc(rowBytes * height);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; y++)
        rows[y] = pixels + y * rowBytes;
    png_read_image(png, rows.data());
    png_read_end(png, NULL);
    png_destroy_read_struct(&png, &info, NULL);
    fclose(f);
    return true;
}

struct JpegError {
    struct jpeg_error_mgr pub;
    jmp_buf back;
};

void jpegErrorExit(j_common_ptr info)
{
    longjmp(((JpegError *)info->err)->back, 1);
}

// libjpeg decoding to RGB triples into one interleaved buffer, at full size
// or at half size by libjpeg's DCT scaling.
bool decodeJPEGScaled(const char *path, unsigned char *&pixels, bool half)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return false;
    struct jpeg_decompress_struct info;
    JpegError err;
    info.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jpegErrorExit;
    if (setjmp(err.back)) {
        jpeg_destroy_decompress(&info);
        fclose(f);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, f);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    if (half) {
        info.scale_num = 1;
        info.scale_denom = 2;
    }
    jpeg_start_decompress(&info);
    size_t rowBytes = (size_t)info.output_width * info.output_components;
    pixels = (unsigned char *)malloc(rowBytes * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels + info.output_scanline * rowBytes;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    fclose(f);
    return true;
}

bool decodeJPEGDirect(const char *path, unsigned char *&pixels)
{
    return decodeJPEGScaled(path, pixels, false);
}

bool decodeJPEGHalfDirect(const char *path, unsigned char *&pixels)
{
    return decodeJPEGScaled(path, pixels, true);
}

void loadPicture(benchmark::State &state, const std::string &path, size_t planes)
{
    setenv("RIMAGE_CACHE", "0", 1);
    unsetenv("DISPLAY_GAMMA");
    RClearImageCache();
    load(state, path);
    bench::reportLimit(state, pictureBytes * planes);
    unsetenv("RIMAGE_CACHE");
    RClearImageCache();
}

void direct(benchmark::State &state, bool (*decode)(const char *, unsigned char *&),
            const std::string &path, size_t bytes)
{
    for (auto _ : state) {
        // A fresh buffer each time, as RLoadImage makes fresh planes.
        unsigned char *pixels = nullptr;
        bool decoded = decode(path.c_str(), pixels);
        benchmark::DoNotOptimize(pixels);
        free(pixels);
        if (!decoded) {
            state.SkipWithError("decoding failed");
            return;
        }
    }
    bench::reportLimit(state, bytes);
}

void BM_DecodePNG_lumra(benchmark::State &state)
{
    loadPicture(state, pictures().png, 3);
}
BENCHMARK(BM_DecodePNG_lumra)->Unit(benchmark::kMillisecond);

void BM_DecodePNG_libpng(benchmark::State &state)
{
    direct(state, decodePNGDirect, pictures().png, pictureBytes * 3);
}
BENCHMARK(BM_DecodePNG_libpng)->Unit(benchmark::kMillisecond);

void BM_DecodePNGAlpha_lumra(benchmark::State &state)
{
    loadPicture(state, pictures().pngAlpha, 4);
}
BENCHMARK(BM_DecodePNGAlpha_lumra)->Unit(benchmark::kMillisecond);

void BM_DecodePNGAlpha_libpng(benchmark::State &state)
{
    direct(state, decodePNGDirect, pictures().pngAlpha, pictureBytes * 4);
}
BENCHMARK(BM_DecodePNGAlpha_libpng)->Unit(benchmark::kMillisecond);

void BM_DecodeJPEG_lumra(benchmark::State &state)
{
    loadPicture(state, pictures().jpeg, 3);
}
BENCHMARK(BM_DecodeJPEG_lumra)->Unit(benchmark::kMillisecond);

void BM_DecodeJPEG_libjpeg(benchmark::State &state)
{
    direct(state, decodeJPEGDirect, pictures().jpeg, pictureBytes * 3);
}
BENCHMARK(BM_DecodeJPEG_libjpeg)->Unit(benchmark::kMillisecond);

// The picture wanted at 640 x 512 at least: decoded at half size.
void BM_DecodeJPEGHalf_lumra(benchmark::State &state)
{
    const std::string &path = pictures().jpeg;
    for (auto _ : state) {
        RImage *image =
            RLoadImageAtLeast(nullptr, path.c_str(), 0, pictureWidth / 2, pictureHeight / 2);
        if (!image || image->width != pictureWidth / 2) {
            state.SkipWithError("not decoded at half size");
            return;
        }
        benchmark::DoNotOptimize(image->data[0]);
        RDestroyImage(image);
    }
    bench::reportLimit(state, pictureBytes * 3 / 4);
}
BENCHMARK(BM_DecodeJPEGHalf_lumra)->Unit(benchmark::kMillisecond);

void BM_DecodeJPEGHalf_libjpeg(benchmark::State &state)
{
    direct(state, decodeJPEGHalfDirect, pictures().jpeg, pictureBytes * 3 / 4);
}
BENCHMARK(BM_DecodeJPEGHalf_libjpeg)->Unit(benchmark::kMillisecond);

// ---- the same, paired: lumra and the library in turns ----

// On a shared machine the speed drifts between the runs of two separate
// benchmarks. Here every iteration decodes the file once through lumra and
// once directly, in alternating order, and the counters give the median of
// the per-iteration ratios and the ratio of the fastest decodes.
void paired(benchmark::State &state, const std::string &path, RImage *(*viaLumra)(const char *),
            bool (*decode)(const char *, unsigned char *&))
{
    setenv("RIMAGE_CACHE", "0", 1);
    unsetenv("DISPLAY_GAMMA");
    RClearImageCache();
    std::vector<double> lumraMs, directMs, ratios;
    bool lumraFirst = true;
    for (auto _ : state) {
        double ms[2] = {0, 0};
        for (int turn = 0; turn < 2; turn++) {
            bool lumraTurn = (turn == 0) == lumraFirst;
            auto t0 = std::chrono::steady_clock::now();
            if (lumraTurn) {
                RImage *image = viaLumra(path.c_str());
                if (!image) {
                    state.SkipWithError(RErrorText);
                    return;
                }
                benchmark::DoNotOptimize(image->data[0]);
                RDestroyImage(image);
            } else {
                unsigned char *pixels = nullptr;
                bool decoded = decode(path.c_str(), pixels);
                benchmark::DoNotOptimize(pixels);
                free(pixels);
                if (!decoded) {
                    state.SkipWithError("decoding failed");
                    return;
                }
            }
            ms[lumraTurn ? 0 : 1] =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                    .count();
        }
        lumraFirst = !lumraFirst;
        lumraMs.push_back(ms[0]);
        directMs.push_back(ms[1]);
        ratios.push_back(ms[0] / ms[1]);
    }
    unsetenv("RIMAGE_CACHE");
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    };
    state.counters["lumra_ms"] = median(lumraMs);
    state.counters["direct_ms"] = median(directMs);
    state.counters["ratio"] = median(ratios);
    state.counters["ratio_of_best"] = *std::min_element(lumraMs.begin(), lumraMs.end()) /
                                      *std::min_element(directMs.begin(), directMs.end());
}

RImage *loadFull(const char *path)
{
    return RLoadImage(nullptr, path, 0);
}

void BM_PairedPNG(benchmark::State &state)
{
    paired(state, pictures().png, loadFull, decodePNGDirect);
}
BENCHMARK(BM_PairedPNG)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_PairedPNGAlpha(benchmark::State &state)
{
    paired(state, pictures().pngAlpha, loadFull, decodePNGDirect);
}
BENCHMARK(BM_PairedPNGAlpha)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_PairedJPEG(benchmark::State &state)
{
    paired(state, pictures().jpeg, loadFull, decodeJPEGDirect);
}
BENCHMARK(BM_PairedJPEG)->Unit(benchmark::kMillisecond)->MinTime(3);

RImage *loadHalf(const char *path)
{
    return RLoadImageAtLeast(nullptr, path, 0, pictureWidth / 2, pictureHeight / 2);
}

void BM_PairedJPEGHalf(benchmark::State &state)
{
    paired(state, pictures().jpeg, loadHalf, decodeJPEGHalfDirect);
}
BENCHMARK(BM_PairedJPEGHalf)->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace

BENCHMARK_MAIN();
