// The two now-playing writers and the time stamp they carry: the clock and the time zone come
// from the C run-time, the trees from NowPlayingDocument. User-interface thread only, so the file
// is replaced whole but not flushed: the player's thread never waits for the disk.
#include "writers/NowPlaying.h"

#include <windows.h>

#include <ctime>

#include "settings/ExportSettings.h"
#include "track/SongInfo.h"
#include "writers/NowPlayingDocument.h"
#include "writers/OutputFile.h"
#include "writers/Timestamp.h"

bool WriteNowPlaying(bool lastTry) {
    SongInfo song;
    if (!song.IsValid()) {
        return true; // the file keeps what it held; the record releases the host object
    }
    char16_t timestamp[kTimestampChars] = {};
    FormatTimestamp(timestamp, kTimestampChars);
    int result = kXmlSaved;
    {
        const XmlNodeHandle root = BuildPlayingTree(song, timestamp);
        result =
            SaveOutputFile(root, gExportSettings.copy(SettingId::NowPlayingPath),
                           XmlLayout::indented, lastTry, nullptr, FileSink::Flush::LeftToSystem);
    }
    // Done with the host's object before the box: its message loop may run the plug-in's
    // shutdown, after which the host must not be called.
    song.Close();
    if (result == kXmlCannotOpen) {
        (void)MessageBoxW(nullptr, L"Failed to open file", L"Brenvo Export", MB_OK);
    }
    return result != kFileBusy;
}

bool WriteNotPlaying(bool lastTry) {
    char16_t timestamp[kTimestampChars] = {};
    FormatTimestamp(timestamp, kTimestampChars);
    const XmlNodeHandle root = BuildNotPlayingTree(timestamp);
    const int result =
        SaveOutputFile(root, gExportSettings.copy(SettingId::NowPlayingPath), XmlLayout::indented,
                       lastTry, nullptr, FileSink::Flush::LeftToSystem);
    return result != kFileBusy; // any other failure is silent
}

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
