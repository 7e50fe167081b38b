// The now-playing file: the current song with its tags, or the statement that nothing plays. A
// form is finished on the user-interface thread, where the host is asked, and written by the
// now-playing writer's thread (NowPlayingWriter_win.h); NowPlayingSchedule decides when.
#pragma once

#include <string>

// The two forms of the now-playing file.
enum class NowPlayingForm { Playing, NotPlaying };

// One form as it goes to the file: where, and every code unit of it, the byte-order mark first.
struct NowPlayingText {
    NowPlayingForm form = NowPlayingForm::NotPlaying;
    std::u16string path;
    std::u16string units;
};

// What finishing a form came to.
enum class NowPlayingBuilt {
    Ready,
    SongUnreadable, // the host could not give the current song: there is nothing to write
};

// What one try at writing a finished form came to.
enum class NowPlayingWritten {
    Written,
    Busy,        // another program holds the file and this was not the last try; nothing changed
    CannotOpen,  // the file cannot be opened for writing (a missing folder, an empty path)
    WriteFailed, // a write or the closing failed; the old file is intact
    GivenUp,     // the quit gave the writer up before this try: no file was touched
};

// Finishes form with the time stamp of now into text, for the path the settings hold now; asks
// the host for the current song. User-interface thread only.
[[nodiscard]] NowPlayingBuilt BuildNowPlayingText(NowPlayingForm form, NowPlayingText& text);
// One try at putting text in its file; the last try writes a busy file in place. Shows nothing.
// Portable; the writer's thread.
[[nodiscard]] NowPlayingWritten WriteNowPlayingText(const NowPlayingText& text, bool lastTry);
// "Failed to open file", with no owner window: what the user sees when a try at the playing form
// cannot open the file. Shown on the writer's thread; the quit closes it.
void ShowNowPlayingCannotOpen();
