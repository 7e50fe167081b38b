// A finished now-playing form put in its file through the file sink: the one place the
// now-playing file is written. Portable; runs on the now-playing writer's thread.
#include <cstdint>

#include "files/FileSink.h"
#include "nowplaying/NowPlaying.h"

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
    const auto bytes = [&text] { return std::uint64_t{text.units.size()} * sizeof(char16_t); };
    const FileSink::OpenResult opened =
        file.open(text.path, lastTry, bytes, FileSink::Flush::LeftToSystem);
    if (opened != FileSink::OpenResult::Ready) {
        return WrittenOf(SaveResultOf(opened));
    }
    if (!file.write(text.units.data(), text.units.size())) {
        return NowPlayingWritten::WriteFailed; // the sink deletes its temporary file
    }
    return WrittenOf(file.commit());
}
