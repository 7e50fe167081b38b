// The time stamp's text from a broken-down local time and its offset: the sign and digits of
// every kind of offset, the offset found from the local and UTC forms of one moment across day,
// month and year ends, and the limits of the caller's buffer. Runs on the test's own thread.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "nowplaying/Timestamp.h"

namespace {

std::tm Tm(int year, int month, int day, int hour, int minute, int second) {
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return time;
}

std::u16string Stamp(const std::tm& local, std::optional<int> offset) {
    char16_t buffer[kTimestampChars] = {};
    FormatTimestampAt(local, offset, buffer, kTimestampChars);
    return buffer;
}

TEST(Timestamp, OffsetReadsWithItsSignTwoDigitHoursAndTwoDigitMinutes) {
    const std::tm local = Tm(2009, 7, 14, 21, 5, 9);
    const struct {
        std::optional<int> offset;
        const char16_t* expected;
    } cases[] = {
        {120, u"2009-07-14T21:05:09+02:00"},
        {60, u"2009-07-14T21:05:09+01:00"},
        {-300, u"2009-07-14T21:05:09-05:00"},
        {330, u"2009-07-14T21:05:09+05:30"},
        {-210, u"2009-07-14T21:05:09-03:30"},
        {0, u"2009-07-14T21:05:09+00:00"},
        {-30, u"2009-07-14T21:05:09-00:30"},
        {-1, u"2009-07-14T21:05:09-00:01"},
        {-59, u"2009-07-14T21:05:09-00:59"},
        {-60, u"2009-07-14T21:05:09-01:00"},
        {30, u"2009-07-14T21:05:09+00:30"},
        {345, u"2009-07-14T21:05:09+05:45"},
        {840, u"2009-07-14T21:05:09+14:00"},
        {-720, u"2009-07-14T21:05:09-12:00"},
        {std::nullopt, u""},
        {1440, u""}, // a day or more is no offset
        {-1440, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset ? *c.offset : 99999);
        EXPECT_EQ(Stamp(local, c.offset), c.expected);
    }
}

TEST(Timestamp, DateAndTimeFieldsAreZeroPadded) {
    EXPECT_EQ(Stamp(Tm(2010, 1, 2, 3, 4, 5), 60), u"2010-01-02T03:04:05+01:00");
    EXPECT_EQ(Stamp(Tm(1999, 12, 31, 23, 59, 59), 0), u"1999-12-31T23:59:59+00:00");
}

TEST(Timestamp, OffsetIsTheDistanceOfLocalFromUtcAcrossDayMonthAndYearEnds) {
    const struct {
        const char* label;
        std::tm local;
        std::tm utc;
        std::optional<int> expected;
    } cases[] = {
        {"same moment", Tm(2009, 7, 14, 21, 5, 9), Tm(2009, 7, 14, 21, 5, 9), 0},
        {"summer in Central Europe", Tm(2009, 7, 14, 21, 5, 9), Tm(2009, 7, 14, 19, 5, 9), 120},
        {"half an hour west", Tm(2009, 1, 15, 11, 30, 0), Tm(2009, 1, 15, 12, 0, 0), -30},
        {"east, into the new year", Tm(2010, 1, 1, 2, 0, 0), Tm(2009, 12, 31, 12, 0, 0), 840},
        {"west, back into the old year", Tm(2009, 12, 31, 18, 0, 0), Tm(2010, 1, 1, 5, 0, 0), -660},
        {"east over a leap day", Tm(2012, 3, 1, 1, 0, 0), Tm(2012, 2, 29, 23, 0, 0), 120},
        {"west back onto a leap day", Tm(2012, 2, 29, 22, 30, 0), Tm(2012, 3, 1, 2, 0, 0), -210},
        {"east over a month end", Tm(2009, 5, 1, 5, 15, 0), Tm(2009, 4, 30, 23, 30, 0), 345},
        {"a whole day apart", Tm(2009, 7, 15, 12, 0, 0), Tm(2009, 7, 14, 12, 0, 0), std::nullopt},
        {"a whole day behind", Tm(2009, 7, 13, 12, 0, 0), Tm(2009, 7, 14, 12, 0, 0), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(UtcOffsetMinutes(c.local, c.utc), c.expected);
    }
}

TEST(Timestamp, BufferTakesAtMostCountCharactersWithTheTerminator) {
    const std::tm local = Tm(2009, 7, 14, 21, 5, 9);
    const std::u16string full = u"2009-07-14T21:05:09+02:00";
    ASSERT_EQ(full.size(), 25u);
    const struct {
        std::size_t count;
        std::size_t written; // characters before the terminator
    } cases[] = {{64, 25}, {26, 25}, {25, 24}, {10, 9}, {1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        std::u16string buffer(kTimestampChars, u'x');
        FormatTimestampAt(local, 120, buffer.data(), c.count);
        EXPECT_EQ(buffer.substr(0, c.written), full.substr(0, c.written));
        EXPECT_EQ(buffer[c.written], u'\0');
        EXPECT_EQ(buffer.substr(c.written + 1),
                  std::u16string(kTimestampChars - c.written - 1, u'x'));
    }
}

TEST(Timestamp, UnknownOffsetOrNoRoomLeavesTheBufferAsItWas) {
    const std::tm local = Tm(2009, 7, 14, 21, 5, 9);
    std::u16string buffer(kTimestampChars, u'x');
    FormatTimestampAt(local, std::nullopt, buffer.data(), kTimestampChars);
    EXPECT_EQ(buffer, std::u16string(kTimestampChars, u'x'));
    FormatTimestampAt(local, 120, buffer.data(), 0);
    EXPECT_EQ(buffer, std::u16string(kTimestampChars, u'x'));
}

} // namespace
