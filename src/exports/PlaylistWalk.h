// The walk over the host's playlist that both exports share: one zero-filled path buffer for
// the whole walk and one SongInfo per entry, released before the next entry is asked for.
// Runs on the export job's thread.
#pragma once

#include <atomic>

#include "host/Host.h"
#include "track/SongInfo.h"

// Asks the host for the playlist count once, then for each index from 0 while below it (a
// count of 0 or less gives nothing) the entry's path; an entry without one is skipped. For the
// others runs document.AddEntry(index, path, song). Returns false, at once and without asking
// the host anything more, when `stop` is seen set before an entry or after its path came.
template <typename Document>
[[nodiscard]] bool WalkPlaylist(Document& document, const std::atomic<bool>& stop) {
    HostChar path[kHostPathChars] = {};
    if (stop.load()) {
        return false;
    }
    // The host answers an int; on a 64-bit build only its low 32 bits are the count.
    const int count = static_cast<int>(CallHost(HostOp::GetPlaylistCount));
    for (int index = 0; index < count; ++index) {
        if (stop.load()) {
            return false;
        }
        if (CallHostForPath(HostOp::GetTrackFile, path, index) == 0) {
            continue;
        }
        if (stop.load()) {
            return false; // set while the host answered: the entry is not read
        }
        SongInfo song(path);
        document.AddEntry(index, path, song);
    }
    return true;
}
