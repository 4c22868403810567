// lumra at screen size: every gradient style, nearest-neighbour scaling and
// tiling to 1280 x 1024. Each result carries the memset and memcpy time of the
// bytes it writes (three planes, or four with alpha) as its limit.
#include "bench/bandwidth.h"
#include "raster/rimage.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr unsigned W = 1280, H = 1024;

RImage *noise(unsigned w, unsigned h, bool alpha)
{
    RImage *image = RCreateImage(w, h, alpha);
    std::mt19937 rng(7);
    for (int p = 0; p < (alpha ? 4 : 3); p++)
        for (size_t i = 0; i < (size_t)w * h; i++)
            image->data[p][i] = (unsigned char)rng();
    return image;
}

void finish(benchmark::State &state, int planes)
{
    bench::reportLimit(state, (size_t)W * H * planes);
}

void BM_Gradient(benchmark::State &state)
{
    int style = (int)state.range(0);
    RColor from = {20, 40, 200, 255}, to = {230, 180, 10, 255};
    for (auto _ : state) {
        RImage *image = RRenderGradient(W, H, &from, &to, style);
        benchmark::DoNotOptimize(image->data[0]);
        RDestroyImage(image);
    }
    finish(state, 3);
}
BENCHMARK(BM_Gradient)
    ->ArgName("style")
    ->Arg(RHorizontalGradient)
    ->Arg(RVerticalGradient)
    ->Arg(RDiagonalGradient)
    ->Unit(benchmark::kMicrosecond);

void BM_MultiGradient(benchmark::State &state)
{
    int style = (int)state.range(0);
    RColor c[4] = {{20, 40, 200, 255}, {230, 180, 10, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}};
    RColor *list[] = {&c[0], &c[1], &c[2], &c[3], nullptr};
    for (auto _ : state) {
        RImage *image = RRenderMultiGradient(W, H, list, style);
        benchmark::DoNotOptimize(image->data[0]);
        RDestroyImage(image);
    }
    finish(state, 3);
}
BENCHMARK(BM_MultiGradient)
    ->ArgName("style")
    ->Arg(RHorizontalGradient)
    ->Arg(RVerticalGradient)
    ->Arg(RDiagonalGradient)
    ->Unit(benchmark::kMicrosecond);

// Best time of copying, into one scratch row, every source row that scaling
// src to W x H must read: the cost of fetching the source when it is larger
// than the caches.
double sourceRowsNs(const RImage *src)
{
    std::vector<unsigned char> scratch(src->width);
    uint64_t stepY = ((uint64_t)src->height << 16) / H;
    double best = 1e18;
    for (int round = 0; round < 10; round++) {
        auto t0 = std::chrono::steady_clock::now();
        for (int p = 0; p < 4; p++) {
            if (!src->data[p])
                continue;
            size_t last = SIZE_MAX;
            uint64_t py = 0;
            for (unsigned y = 0; y < H; y++, py += stepY) {
                size_t row = py >> 16;
                if (row == last)
                    continue;
                last = row;
                std::memcpy(scratch.data(), src->data[p] + row * src->width, src->width);
                benchmark::DoNotOptimize(scratch.data());
                benchmark::ClobberMemory();
            }
        }
        double ns =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        if (ns < best)
            best = ns;
    }
    return best;
}

// Scaling from a source of range(0) x range(1) pixels, with alpha when range(2).
void BM_Scale(benchmark::State &state)
{
    bool alpha = state.range(2) != 0;
    RImage *src = noise((unsigned)state.range(0), (unsigned)state.range(1), alpha);
    for (auto _ : state) {
        RImage *image = RScaleImage(src, W, H);
        benchmark::DoNotOptimize(image->data[0]);
        RDestroyImage(image);
    }
    state.counters["source_rows_ns"] = sourceRowsNs(src);
    RDestroyImage(src);
    finish(state, alpha ? 4 : 3);
}
BENCHMARK(BM_Scale)
    ->ArgNames({"srcw", "srch", "alpha"})
    ->Args({64, 64, 1})
    ->Args({800, 600, 0})
    ->Args({1024, 768, 0})
    ->Args({2560, 2048, 0})
    ->Args({1920, 1200, 0})
    ->Args({2560, 1024, 0})
    ->Args({1280, 2048, 0})
    ->Args({1600, 1280, 0})
    ->Unit(benchmark::kMicrosecond);

void BM_Tile(benchmark::State &state)
{
    bool alpha = state.range(2) != 0;
    RImage *src = noise((unsigned)state.range(0), (unsigned)state.range(1), alpha);
    for (auto _ : state) {
        RImage *image = RTileImage(src, W, H);
        benchmark::DoNotOptimize(image->data[0]);
        RDestroyImage(image);
    }
    RDestroyImage(src);
    finish(state, alpha ? 4 : 3);
}
BENCHMARK(BM_Tile)
    ->ArgNames({"srcw", "srch", "alpha"})
    ->Args({64, 64, 1})
    ->Args({7, 5, 0})
    ->Args({300, 200, 0})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
