// The busy policy: the patience starts at the first busy try, only the try that comes once it has
// run out is the last, a try that gets through starts it anew, and a tick count that wraps
// changes none of it.
#include "writers/BusyPolicy.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace {

TEST(BusyPolicy, TheTryAfterThePatienceFromTheFirstBusyTryIsTheLast) {
    const struct {
        const char* label;
        std::uint32_t firstBusy;
    } kStarts[] = {
        {"early", 5}, {"just before the tick count wraps", 0xFFFFFF00u}, // 256 ms before it does
    };
    for (const auto& start : kStarts) {
        SCOPED_TRACE(start.label);
        BusyPolicy busy;
        const std::uint32_t t = start.firstBusy;
        EXPECT_FALSE(busy.lastTry(t)); // a first try is never the last
        EXPECT_FALSE(busy.waiting());
        busy.sawBusy(t);
        EXPECT_TRUE(busy.waiting());
        busy.sawBusy(t + 1500); // a later busy try does not move the start
        EXPECT_FALSE(busy.lastTry(t + 100));
        EXPECT_FALSE(busy.lastTry(t + BusyPolicy::kPatienceMs - 1));
        EXPECT_TRUE(busy.lastTry(t + BusyPolicy::kPatienceMs));
        EXPECT_TRUE(busy.lastTry(t + BusyPolicy::kPatienceMs + 700));

        busy.clear(); // got through: the next busy spell has all its patience again
        EXPECT_FALSE(busy.waiting());
        EXPECT_FALSE(busy.lastTry(t + 5000));
        busy.sawBusy(t + 5000);
        EXPECT_FALSE(busy.lastTry(t + 5000 + BusyPolicy::kPatienceMs - 1));
        EXPECT_TRUE(busy.lastTry(t + 5000 + BusyPolicy::kPatienceMs));
    }
}

TEST(BusyPolicy, PatienceIsTheOwnersToChoose) {
    BusyPolicy busy(800);
    busy.sawBusy(1000);
    EXPECT_FALSE(busy.lastTry(1799));
    EXPECT_TRUE(busy.lastTry(1800));
}

} // namespace
