// A finished now-playing form put in its file through the file sink: the one place the
// now-playing file is written. Portable; runs on the now-playing writer's thread.
#include "nowplaying/NowPlaying.h"

#include <optional>

#include "files/FileSink.h"

namespace {

NowPlayingWritten WrittenOf(SaveResult result) {
    switch (result) {
    case SaveResult::Saved:
        return NowPlayingWritten::Written;
    case SaveResult::Busy:
        return NowPlayingWritten::Busy;
    case SaveResult::CannotOpen:
        return NowPlayingWritten::CannotOpen;
    case SaveResult::WriteFailed:
        break;
    }
    return NowPlayingWritten::WriteFailed;
}

} // namespace

// Not flushed: the file is still replaced whole, and the next change rewrites it anyway; a flush
// would only hold the newest form back behind a slow disk.
NowPlayingWritten WriteNowPlayingText(const NowPlayingText& text, bool lastTry) {
    FileSink file;
    if (const std::optional<SaveResult> refused =
            file.open(text.path, lastTry, FileSink::Flush::LeftToSystem)) {
        return WrittenOf(*refused);
    }
    if (!file.write(text.units.data(), text.units.size())) {
        return NowPlayingWritten::WriteFailed; // the sink deletes its temporary file
    }
    return WrittenOf(file.commit());
}
