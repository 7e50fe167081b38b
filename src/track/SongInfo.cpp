// The song information record: one host MediaInfo per song, asked anew for every field, with
// the answers delivered into one buffer that grows in steps of 4096 characters.
// Runs on whichever thread made the record; nothing is locked.
#include "track/SongInfo.h"

#include <algorithm>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include "host/Host.h"

namespace {

constexpr HostChar kEmpty[] = u"";
constexpr std::uint32_t kBufferStep = 4096;

// The next step above `length`, so that the host is always offered one character more than it
// asked for; 0 when that would not fit the int length the host is handed.
std::uint32_t CapacityFor(int length) {
    const std::int64_t steps = static_cast<std::int64_t>(length) / kBufferStep + 1;
    const std::int64_t chars = steps * kBufferStep;
    return chars <= std::numeric_limits<int>::max() ? static_cast<std::uint32_t>(chars) : 0;
}

} // namespace

SongInfo::SongInfo() noexcept {
    HostChar path[kHostPathChars] = {};
    // Not examined: with no current track the host leaves the path empty.
    (void)CallHostForPath(HostOp::GetTrackFile, path, -1);
    Open(path);
}

SongInfo::SongInfo(const HostChar* path) noexcept {
    Open(path);
}

SongInfo::~SongInfo() {
    Close();
}

void SongInfo::Open(const HostChar* path) noexcept {
    Close();
    mediaInfo = reinterpret_cast<MediaInfo*>(
        CallHost(HostOp::CreateMediaInfo, reinterpret_cast<intptr_t>(path), 0, 0));
    if (mediaInfo != nullptr && mediaInfo->table->read(mediaInfo) != 0) {
        valid = 1;
    }
}

void SongInfo::Close() noexcept {
    valid = 0;
    if (mediaInfo != nullptr) {
        MediaInfo* const released = mediaInfo;
        mediaInfo = nullptr; // cleared first: nothing reaches the object after its Release
        released->table->release(released);
    }
    buffer.reset();
    capacity = 0;
}

const HostChar* SongInfo::QueryField(const HostChar* name) noexcept {
    if (valid == 0) {
        return kEmpty;
    }
    int length = 0;
    // Not examined: the length alone says whether there is a value.
    (void)mediaInfo->table->getField(mediaInfo, name, nullptr, &length);
    if (length < 1) {
        return kEmpty;
    }
    // Grown also when the length equals the capacity: the host is always offered at least one
    // character more than the length, room for the terminator.
    if (buffer == nullptr || static_cast<std::uint32_t>(length) >= capacity) {
        // Replaced only by a larger buffer that could be made: a value too large to offer or to
        // allocate reads as empty and leaves the record as it was.
        const std::uint32_t grown = CapacityFor(length);
        std::unique_ptr<HostChar[]> made(grown != 0 ? new (std::nothrow) HostChar[grown] : nullptr);
        if (made == nullptr) {
            return kEmpty;
        }
        buffer = std::move(made);
        capacity = grown;
    }
    length = static_cast<int>(capacity);
    if (mediaInfo->table->getField(mediaInfo, name, buffer.get(), &length) == 0) {
        buffer[0] = 0;
    }
    // A value that grew since its length was asked, or a host that fills every character it is
    // offered, leaves no terminator of its own: the answer then ends at the buffer's last one.
    buffer[capacity - 1] = 0;
    return buffer.get();
}

const HostChar* SongInfo::GetArtist() noexcept {
    return QueryField(u"ArtistTrack");
}
const HostChar* SongInfo::GetAlbum() noexcept {
    return QueryField(u"TitleAlbum");
}
const HostChar* SongInfo::GetBitrate() noexcept {
    return QueryField(u"Bitrate");
}
const HostChar* SongInfo::GetComment() noexcept {
    return QueryField(u"Comment");
}
const HostChar* SongInfo::GetComposer() noexcept {
    return QueryField(u"Composer");
}
const HostChar* SongInfo::GetContentType() noexcept {
    return QueryField(u"ContentType");
}
const HostChar* SongInfo::GetGenre() noexcept {
    return QueryField(u"GenreTrack");
}
const HostChar* SongInfo::GetDurationMs() noexcept {
    return QueryField(u"DurationMS");
}
const HostChar* SongInfo::GetRating() noexcept {
    return QueryField(u"Rating");
}
const HostChar* SongInfo::GetTitle() noexcept {
    return QueryField(u"TitleTrack");
}
const HostChar* SongInfo::GetTrackNumber() noexcept {
    return QueryField(u"TrackNumber");
}
const HostChar* SongInfo::GetYear() noexcept {
    return QueryField(u"YearTrack");
}

const HostChar* SongInfo::GetFilePath() noexcept {
    if (valid == 0) {
        return kEmpty;
    }
    const HostChar* const path = mediaInfo->table->getMediaPath(mediaInfo);
    return path != nullptr ? path : kEmpty;
}

const HostChar* SongInfo::GetDurationSeconds() noexcept {
    const HostChar* const text = GetDurationMs();
    const std::size_t count = std::char_traits<HostChar>::length(text);
    if (count <= 3) {
        return kEmpty; // the buffer keeps its text
    }
    // More than three characters can only have come through the buffer.
    std::fill_n(buffer.get() + (count - 3), 3, HostChar{0});
    return buffer.get();
}
