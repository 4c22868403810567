/* RLoadImage of a 64 x 64 PNG icon read from disk every time (cache off) and
 * served from the image cache. The memory limit is that of the image's four
 * planes. */
#include <stdlib.h>
#include <unistd.h>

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

} // namespace

BENCHMARK_MAIN();
