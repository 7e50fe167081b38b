// One song's tag values as wide text, read by the host's field names from the host MediaInfo
// object that the record owns; every buffered answer lands in one growing buffer.
// A record stays on the thread that made it (the user-interface thread or one export job).
#pragma once

#include <cstdint>
#include <memory>

#include "host/HostContract.h"

class SongInfo {
  public:
    // The player's current track, as the host names it for index -1 (the empty path if none).
    SongInfo() noexcept;
    // The media file at `path`, a zero-terminated wide string.
    explicit SongInfo(const HostChar* path) noexcept;
    ~SongInfo();

    SongInfo(const SongInfo&) = delete;
    SongInfo& operator=(const SongInfo&) = delete;

    // Asks the host for an object for `path` and reads it; releases whatever the record held.
    void Open(const HostChar* path) noexcept;
    // Nonzero once the host made an object and its Read succeeded; 0 after Close.
    int IsValid() const noexcept { return valid; }
    // Releases the object once and frees the buffer; later calls do nothing.
    void Close() noexcept;

    // The value of host field `name`, in the shared buffer or the empty string; never null.
    // Valid until the next query on this record. The empty string on a record that is not valid.
    const HostChar* QueryField(const HostChar* name) noexcept;

    const HostChar* GetArtist() noexcept;
    const HostChar* GetAlbum() noexcept;
    const HostChar* GetBitrate() noexcept;
    const HostChar* GetComment() noexcept;
    const HostChar* GetComposer() noexcept;
    // The object's own path string, not buffered; the empty string when the host gives none.
    const HostChar* GetFilePath() noexcept;
    const HostChar* GetContentType() noexcept;
    const HostChar* GetGenre() noexcept;
    // The millisecond text without its last three characters; empty for three or fewer.
    const HostChar* GetDurationSeconds() noexcept;
    const HostChar* GetDurationMs() noexcept;
    const HostChar* GetRating() noexcept;
    const HostChar* GetTitle() noexcept;
    const HostChar* GetTrackNumber() noexcept;
    const HostChar* GetYear() noexcept;

    // Size of the value buffer in wide characters: 0 or a multiple of 4096 (for tests).
    std::uint32_t Capacity() const noexcept { return capacity; }

  private:
    MediaInfo* mediaInfo = nullptr;
    std::int32_t valid = 0;
    std::unique_ptr<HostChar[]> buffer;
    std::uint32_t capacity = 0;
};
