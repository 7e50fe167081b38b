// Time stamps for real time zones: the local time and offset that the C library's zone data give
// for one moment, through the same two steps the plug-in takes, daylight saving included.
// POSIX only (TZ names the zone); runs on the test's own thread.
#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "nowplaying/Timestamp.h"

namespace {

// Sets TZ for the test's life and puts the previous value back.
class ZoneScope {
  public:
    explicit ZoneScope(const char* zone) {
        const char* const previous = std::getenv("TZ");
        hadPrevious = previous != nullptr;
        if (hadPrevious) {
            saved = previous;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope() {
        if (hadPrevious) {
            setenv("TZ", saved.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

  private:
    bool hadPrevious = false;
    std::string saved;
};

std::time_t Utc(int year, int month, int day, int hour, int minute, int second) {
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return timegm(&time);
}

std::u16string StampIn(const char* zone, std::time_t moment) {
    const ZoneScope scope(zone);
    std::tm local{};
    std::tm utc{};
    EXPECT_NE(localtime_r(&moment, &local), nullptr);
    EXPECT_NE(gmtime_r(&moment, &utc), nullptr);
    char16_t buffer[kTimestampChars] = {};
    FormatTimestampAt(local, UtcOffsetMinutes(local, utc), buffer, kTimestampChars);
    return buffer;
}

TEST(TimestampZones, EachZoneWritesTheOffsetInForceAtThatMoment) {
    const struct {
        const char* zone;
        std::time_t moment;
        const char16_t* expected;
    } cases[] = {
        {"Europe/Berlin", Utc(2009, 1, 15, 12, 0, 0), u"2009-01-15T13:00:00+01:00"},
        {"Europe/Berlin", Utc(2009, 7, 14, 19, 5, 9), u"2009-07-14T21:05:09+02:00"},
        {"Europe/Berlin", Utc(2009, 3, 29, 0, 59, 59), u"2009-03-29T01:59:59+01:00"},
        {"Europe/Berlin", Utc(2009, 3, 29, 1, 0, 0), u"2009-03-29T03:00:00+02:00"},
        {"America/New_York", Utc(2009, 1, 15, 12, 0, 0), u"2009-01-15T07:00:00-05:00"},
        {"Asia/Kolkata", Utc(2009, 1, 15, 12, 0, 0), u"2009-01-15T17:30:00+05:30"},
        {"America/St_Johns", Utc(2009, 1, 15, 12, 0, 0), u"2009-01-15T08:30:00-03:30"},
        {"UTC", Utc(2009, 1, 15, 12, 0, 0), u"2009-01-15T12:00:00+00:00"},
        {"<-0030>0:30", Utc(2009, 1, 15, 12, 0, 0), u"2009-01-15T11:30:00-00:30"},
        {"Pacific/Kiritimati", Utc(2009, 12, 31, 12, 0, 0), u"2010-01-01T02:00:00+14:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        EXPECT_EQ(StampIn(c.zone, c.moment), c.expected);
    }
}

} // namespace
