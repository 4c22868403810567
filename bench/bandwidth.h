/* The memory-bandwidth limit a benchmark is read against: the time of
 * writing (memset) or copying (memcpy) the same number of bytes. */
#ifndef CORVANE_BENCH_BANDWIDTH_H
#define CORVANE_BENCH_BANDWIDTH_H

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace bench {

// Best of a few runs, in nanoseconds, of writing `bytes` bytes with memset.
inline double memsetNs(size_t bytes)
{
    std::vector<unsigned char> buf(bytes);
    double best = 1e18;
    for (int i = 0; i < 20; i++) {
        auto t0 = std::chrono::steady_clock::now();
        std::memset(buf.data(), i, bytes);
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
        double ns =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        if (ns < best)
            best = ns;
    }
    return best;
}

// Best of a few runs, in nanoseconds, of copying `bytes` bytes with memcpy.
inline double memcpyNs(size_t bytes)
{
    std::vector<unsigned char> src(bytes, 1), dst(bytes);
    double best = 1e18;
    for (int i = 0; i < 20; i++) {
        auto t0 = std::chrono::steady_clock::now();
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
        double ns =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        if (ns < best)
            best = ns;
    }
    return best;
}

// Records the limit for `bytes` bytes as counters of the running benchmark, so
// that the report shows the ratio of the measured time to the limit.
inline void reportLimit(benchmark::State &state, size_t bytes)
{
    state.counters["memset_ns"] = memsetNs(bytes);
    state.counters["memcpy_ns"] = memcpyNs(bytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

} // namespace bench

#endif
