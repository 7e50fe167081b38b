// The phase a worker shares with the stop: a worker in file work is never given up, one given
// up never starts file work, and one that left file work may be given up again.
#include <gtest/gtest.h>

#include "files/JobPhase.h"

namespace {

TEST(JobPhase, GivingUpAndFileWorkExcludeEachOther) {
    JobPhase outside;
    EXPECT_TRUE(outside.giveUp());
    EXPECT_TRUE(outside.giveUp()); // asked again by the stop's next look: still given up
    EXPECT_FALSE(outside.enterFileWork());
    outside.leaveFileWork(); // a job that never entered changes nothing
    EXPECT_FALSE(outside.enterFileWork());

    JobPhase writing;
    EXPECT_TRUE(writing.enterFileWork());
    EXPECT_FALSE(writing.giveUp());
    writing.leaveFileWork();
    EXPECT_TRUE(writing.giveUp());
    EXPECT_FALSE(writing.enterFileWork());
}

} // namespace
