// The two now-playing writers and the time stamp they carry: the clock and the time zone come
// from the C run-time, the trees from NowPlayingDocument. User-interface thread only.
#include "writers/NowPlaying.h"

#include <windows.h>

#include <ctime>

#include "settings/ExportSettings.h"
#include "track/SongInfo.h"
#include "writers/NowPlayingDocument.h"
#include "writers/Timestamp.h"
#include "files/FileSave.h"

namespace {

// Not flushed: this runs on the player's thread, which must not wait for a slow disk; the file
// is still replaced whole, and the next update rewrites it anyway.
SaveResult Save(const XmlNodeHandle& root, bool lastTry) {
    FileSaveOptions options;
    options.lastTry = lastTry;
    options.flush = FileSink::Flush::LeftToSystem;
    return SaveTreeToFile(root, gExportSettings.copy(SettingId::NowPlayingPath),
                          XmlLayout::indented, options);
}

std::optional<SaveResult> WriteNowPlaying(bool lastTry) {
    SongInfo song;
    if (!song.IsValid()) {
        return std::nullopt; // the file keeps what it held; the record releases it
    }
    char16_t timestamp[kTimestampChars] = {};
    FormatTimestamp(timestamp, kTimestampChars);
    const SaveResult saved = Save(BuildPlayingTree(song, timestamp), lastTry);
    // Done with the host's object before any box: its message loop may run the plug-in's
    // shutdown, after which the host must not be called.
    song.Close();
    return saved;
}

SaveResult WriteNotPlaying(bool lastTry) {
    char16_t timestamp[kTimestampChars] = {};
    FormatTimestamp(timestamp, kTimestampChars);
    return Save(BuildNotPlayingTree(timestamp), lastTry);
}

} // namespace

std::optional<SaveResult> WriteNowPlayingForm(NowPlayingForm form, bool lastTry) {
    return form == NowPlayingForm::Playing ? WriteNowPlaying(lastTry) : WriteNotPlaying(lastTry);
}

void ShowNowPlayingCannotOpen() {
    (void)MessageBoxW(nullptr, L"Failed to open file", L"Brenvo Export", MB_OK);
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
