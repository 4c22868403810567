// Scaling a picture to a 1280 x 1024 screen: lumra's filtered scaler
// (RSmoothScaleImage: bilinear up, area average down) and its nearest
// neighbour (RScaleImage) on planar RGB, beside pixman on the same pixels
// packed as x8r8g8b8, its own format: the bilinear filter for every case,
// and for reductions also the separable box convolution, pixman's area
// average. Each result carries memset and memcpy of the output bytes as its
// limit (three planes for lumra, one 32-bit buffer for pixman).
#include "bench/bandwidth.h"
#include "raster/rimage.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstdlib>
#include <random>

namespace {

constexpr unsigned W = 1280, H = 1024;

RImage *picture(unsigned w, unsigned h)
{
    RImage *image = RCreateImage(w, h, 0);
    std::mt19937 rng(11);
    for (int p = 0; p < 3; p++)
        for (size_t i = 0; i < (size_t)w * h; i++)
            image->data[p][i] = (unsigned char)rng();
    return image;
}

void lumra(benchmark::State &state, bool smooth)
{
    unsigned sw = unsigned(state.range(0)), sh = unsigned(state.range(1));
    RImage *src = picture(sw, sh);
    for (auto _ : state) {
        RImage *out = smooth ? RSmoothScaleImage(src, W, H) : RScaleImage(src, W, H);
        benchmark::DoNotOptimize(out->data[0]);
        RDestroyImage(out);
    }
    RDestroyImage(src);
    bench::reportLimit(state, size_t(W) * H * 3);
}

enum PixmanFilter { Bilinear, Box };

void pixman(benchmark::State &state, PixmanFilter kind)
{
    unsigned sw = unsigned(state.range(0)), sh = unsigned(state.range(1));
    uint32_t *bits = (uint32_t *)malloc(size_t(sw) * sh * 4);
    std::mt19937 rng(11);
    for (size_t i = 0; i < size_t(sw) * sh; i++)
        bits[i] = rng() & 0xffffff;
    pixman_image_t *src =
        pixman_image_create_bits(PIXMAN_x8r8g8b8, int(sw), int(sh), bits, int(sw * 4));
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(double(sw) / W),
                                pixman_double_to_fixed(double(sh) / H));
    pixman_image_set_transform(src, &t);
    pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
    if (kind == Bilinear) {
        pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    } else {
        int n = 0;
        pixman_fixed_t *params = pixman_filter_create_separable_convolution(
            &n, pixman_double_to_fixed(double(sw) / W), pixman_double_to_fixed(double(sh) / H),
            PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 4,
            4);
        pixman_image_set_filter(src, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
        free(params);
    }
    for (auto _ : state) {
        pixman_image_t *dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, W, H, nullptr, 0);
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::DoNotOptimize(pixman_image_get_data(dst));
        pixman_image_unref(dst);
    }
    pixman_image_unref(src);
    free(bits);
    bench::reportLimit(state, size_t(W) * H * 4);
}

void BM_LumraSmooth(benchmark::State &state)
{
    lumra(state, true);
}
void BM_LumraNearest(benchmark::State &state)
{
    lumra(state, false);
}
void BM_PixmanBilinear(benchmark::State &state)
{
    pixman(state, Bilinear);
}
void BM_PixmanBox(benchmark::State &state)
{
    pixman(state, Box);
}

// Sources: a small picture enlarged, a 4:3 one enlarged on both axes
// unevenly, a wide one and one twice the screen reduced.
#define SOURCES                                                                                    \
    ->Args({640, 480})                                                                             \
        ->Args({1024, 768})                                                                        \
        ->Args({1920, 1200})                                                                       \
        ->Args({2560, 2048})                                                                       \
        ->Unit(benchmark::kMillisecond)

BENCHMARK(BM_LumraSmooth) SOURCES;
BENCHMARK(BM_LumraNearest) SOURCES;
BENCHMARK(BM_PixmanBilinear) SOURCES;
BENCHMARK(BM_PixmanBox)->Args({1920, 1200})->Args({2560, 2048})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
