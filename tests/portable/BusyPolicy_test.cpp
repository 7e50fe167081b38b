// The busy policy: the patience starts at the first busy try, only the try that comes once it has
// run out is the last, a try that gets through starts it anew, and a tick count that wraps
// changes none of it.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "files/BusyPolicy.h"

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

// Busy from the first try: one every 100 ms, and the one 2 s after the first is the last.
std::vector<bool> TwentyTriesThenTheLast() {
    std::vector<bool> tries(20, false);
    tries.push_back(true);
    return tries;
}

// The tries of one save on a clock that each pause moves on: a busy target is tried again after
// every pause until the policy's last try gets through, and a pause that ends the tries leaves
// Busy.
TEST(BusyPolicy, SaveUntilNotBusyTriesAgainAfterEachPause) {
    const struct {
        const char* label;
        int busyTries;  // tries that find the target busy, the last try aside
        bool pausesEnd; // the first pause ends the tries
        SaveResult result;
        std::vector<bool> lastTries; // what each try was told
    } cases[] = {
        {"free at once", 0, false, SaveResult::Saved, {false}},
        {"free at the third try", 2, false, SaveResult::Saved, {false, false, false}},
        {"busy to the end", 100, false, SaveResult::Saved, TwentyTriesThenTheLast()},
        {"stopped in the pause", 100, true, SaveResult::Busy, {false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::uint32_t clock = 0xFFFFFF00u; // the tick count wraps during the tries
        std::vector<bool> told;
        const SaveResult result = SaveUntilNotBusy(
            BusyPolicy(),
            [&](bool lastTry) {
                told.push_back(lastTry);
                const bool busy = !lastTry && static_cast<int>(told.size()) <= c.busyTries;
                return busy ? SaveResult::Busy : SaveResult::Saved;
            },
            [&](std::uint32_t ms) {
                clock += ms;
                return !c.pausesEnd;
            },
            [&] { return clock; });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(told, c.lastTries);
    }
}

} // namespace
