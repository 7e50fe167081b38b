// The two now-playing writers: the tree from NowPlayingDocument with the time stamp of now, saved
// to the now-playing path. User-interface thread only.
#include "nowplaying/NowPlaying.h"

#include <windows.h>

#include "base/ModalLoop_win.h"
#include "nowplaying/NowPlayingDocument.h"
#include "nowplaying/Timestamp.h"
#include "settings/ExportSettings.h"
#include "track/SongInfo.h"
#include "xml/XmlFileSave.h"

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
    const ModalLoop loop(WM_COMMAND, IDOK); // a quit inside it presses OK
    (void)MessageBoxW(nullptr, L"Failed to open file", L"Brenvo Export", MB_OK);
}
