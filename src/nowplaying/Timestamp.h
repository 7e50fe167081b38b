// The now-playing file's time stamp, "2009-07-14T21:05:09+02:00": local date and time with the
// offset from UTC in force at that moment. The formatting is portable; the clock is read in
// Timestamp_win.cpp. Runs on whichever thread formats (the user-interface thread in the plug-in).
#pragma once

#include <cstddef>
#include <ctime>
#include <optional>

// Each now-playing form is stamped through a zero-filled buffer of this many wide characters.
constexpr std::size_t kTimestampChars = 64;
// The date-time part is formatted into a buffer of its own of this size.
constexpr std::size_t kDateTimeChars = 32;

// Minutes east of UTC of the local time `local` that is the same moment as `utc`; nullopt when
// the two cannot be the same moment (a day or more apart).
std::optional<int> UtcOffsetMinutes(const std::tm& local, const std::tm& utc);

// Writes "%Y-%m-%dT%H:%M:%S" of `local`, the offset's sign, two-digit hours, ':' and two-digit
// minutes into buffer, at most count characters with the terminating zero. With no offset (or
// one of a day or more) the buffer is left as it is: a zero-filled one holds the empty stamp.
void FormatTimestampAt(const std::tm& local, std::optional<int> offsetMinutes, char16_t* buffer,
                       std::size_t count);

// The local time now with its UTC offset into buffer (count characters with the terminator);
// the buffer is left as it is when the clock, the local time or the offset is not known.
void FormatTimestamp(char16_t* buffer, std::size_t count);
