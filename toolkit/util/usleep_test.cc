// Sleeping: the whole time passes, seconds and microseconds alike.
#include "toolkit/util/wutil.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(Usleep, WaitsAtLeastTheGivenTime)
{
    for (uint32_t us : {0u, 20000u, 1000500u}) {
        auto start = std::chrono::steady_clock::now();
        wusleep(us);
        auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - start);
        EXPECT_GE(elapsed.count(), static_cast<long long>(us)) << us;
    }
}

} // namespace
