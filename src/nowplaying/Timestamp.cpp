// Formatting of the now-playing time stamp from a broken-down local time and its UTC offset.
// Portable: the Win32 writer reads the clock and hands the two over. Any thread.
#include "nowplaying/Timestamp.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kMinutesPerDay = 24 * 60;

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar (month 1-12).
long long DaysFromCivil(long long year, long long month, long long day) {
    year -= month <= 2 ? 1 : 0;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The broken-down time read as if it were UTC, in seconds since 1970.
long long SecondsAsIfUtc(const std::tm& time) {
    const long long days = DaysFromCivil(time.tm_year + 1900LL, time.tm_mon + 1LL, time.tm_mday);
    return days * 86400 + time.tm_hour * 3600LL + time.tm_min * 60LL + time.tm_sec;
}

} // namespace

std::optional<int> UtcOffsetMinutes(const std::tm& local, const std::tm& utc) {
    const long long seconds = SecondsAsIfUtc(local) - SecondsAsIfUtc(utc);
    if (seconds <= -kMinutesPerDay * 60LL || seconds >= kMinutesPerDay * 60LL) {
        return std::nullopt;
    }
    return static_cast<int>(seconds / 60);
}

void FormatTimestampAt(const std::tm& local, std::optional<int> offsetMinutes, char16_t* buffer,
                       std::size_t count) {
    if (!offsetMinutes || *offsetMinutes <= -kMinutesPerDay || *offsetMinutes >= kMinutesPerDay ||
        buffer == nullptr || count == 0) {
        return;
    }
    char dateTime[kDateTimeChars] = {};
    // Zero when the text does not fit; the buffer then stays empty and only the offset follows.
    (void)std::strftime(dateTime, sizeof dateTime, "%Y-%m-%dT%H:%M:%S", &local);

    // The sign comes from the whole offset, so that -30 minutes reads -00:30 and not +00:30.
    const int offset = *offsetMinutes;
    char text[kTimestampChars] = {};
    (void)std::snprintf(text, sizeof text, "%s%c%02d:%02d", dateTime, offset < 0 ? '-' : '+',
                        std::abs(offset) / 60, std::abs(offset) % 60);

    std::size_t at = 0;
    for (; at + 1 < count && text[at] != 0; ++at) {
        buffer[at] = static_cast<unsigned char>(text[at]);
    }
    buffer[at] = 0;
}
