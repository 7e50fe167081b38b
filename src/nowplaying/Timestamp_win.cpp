// The time stamp of now: the clock and the time zone come from the C run-time. Runs on the thread
// that writes the now-playing file (the user-interface thread).
#include "nowplaying/Timestamp.h"

#include <ctime>

void FormatTimestamp(char16_t* buffer, std::size_t count) {
    // The 64-bit forms: the i686 run-time's time_t has 32 bits and runs out in 2038.
    const __time64_t now = _time64(nullptr);
    std::tm local{};
    std::tm utc{};
    if (now == -1 || _localtime64_s(&local, &now) != 0 || _gmtime64_s(&utc, &now) != 0) {
        return;
    }
    // The local time's distance from UTC is the offset in force, daylight saving included.
    FormatTimestampAt(local, UtcOffsetMinutes(local, utc), buffer, count);
}
