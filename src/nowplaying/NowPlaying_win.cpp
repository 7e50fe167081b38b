// The two now-playing forms finished on the user-interface thread: the tree from
// NowPlayingDocument with the time stamp of now, saved into memory with the layout and the
// byte-order mark the file has; and the box for a file that cannot be opened.
#include "nowplaying/NowPlaying.h"

#include <utility>

#include <windows.h>

#include "nowplaying/NowPlayingDocument.h"
#include "nowplaying/Timestamp.h"
#include "settings/ExportSettings.h"
#include "track/SongInfo.h"
#include "xml/XmlStringSink.h"

namespace {

XmlNodeHandle BuildTree(NowPlayingForm form, std::u16string_view timestamp, bool& songRead) {
    if (form == NowPlayingForm::NotPlaying) {
        return BuildNotPlayingTree(timestamp);
    }
    SongInfo song; // released when this returns, before anything is written
    songRead = song.IsValid();
    return songRead ? BuildPlayingTree(song, timestamp) : XmlNodeHandle();
}

} // namespace

NowPlayingBuilt BuildNowPlayingText(NowPlayingForm form, NowPlayingText& text) {
    char16_t timestamp[kTimestampChars] = {};
    FormatTimestamp(timestamp, kTimestampChars);
    bool songRead = true;
    const XmlNodeHandle root = BuildTree(form, timestamp, songRead);
    if (!songRead) {
        return NowPlayingBuilt::SongUnreadable; // the file keeps what it held
    }
    text.form = form;
    text.path = gExportSettings.copy(SettingId::NowPlayingPath);
    XmlStringSink sink;
    (void)root.saveFile(sink, XmlLayout::indented); // a string sink takes every unit
    text.units = std::move(sink.text);
    return NowPlayingBuilt::Ready;
}

void ShowNowPlayingCannotOpen() {
    (void)MessageBoxW(nullptr, L"Failed to open file", L"Brenvo Export", MB_OK);
}
