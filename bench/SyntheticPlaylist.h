// A synthetic playlist for the benchmarks, the same for every run: each track's six texts in the
// order the XSPF export writes them, as UTF-16 (what the kit takes) and as NUL-terminated UTF-8
// (what pugixml and libxml2 take). Made once per size on the benchmark's thread, never timed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr std::size_t kTrackFieldCount = 6;
// The element of each text, in the order of a track's children.
constexpr std::array<std::u16string_view, kTrackFieldCount> kTrackFields16 = {
    u"location", u"album", u"creator", u"title", u"trackNum", u"duration"};
constexpr std::array<const char*, kTrackFieldCount> kTrackFields8 = {
    "location", "album", "creator", "title", "trackNum", "duration"};

constexpr std::u16string_view kXspfNamespace16 = u"http://xspf.org/ns/0/";
constexpr const char* kXspfNamespace8 = "http://xspf.org/ns/0/";

// How many of the texts have each property, counted over all six texts of every track.
struct TextShares {
    std::size_t texts = 0;
    std::size_t escaped = 0;  // hold a character the save escapes
    std::size_t nonAscii = 0; // hold a character outside ASCII
    std::size_t emoji = 0;    // hold a character outside the Basic Multilingual Plane
};

class SyntheticPlaylist {
  public:
    explicit SyntheticPlaylist(std::size_t trackCount);

    std::size_t trackCount() const noexcept { return tracks; }
    std::u16string_view text(std::size_t track, std::size_t field) const noexcept {
        const std::size_t at = track * kTrackFieldCount + field;
        return {chars16.data() + starts16[at], starts16[at + 1] - starts16[at]};
    }
    const char* utf8(std::size_t track, std::size_t field) const noexcept {
        return chars8.data() + starts8[track * kTrackFieldCount + field];
    }
    std::size_t utf8Size(std::size_t track, std::size_t field) const noexcept {
        const std::size_t at = track * kTrackFieldCount + field;
        return starts8[at + 1] - starts8[at] - 1; // less the NUL
    }
    const TextShares& shares() const noexcept { return counted; }

  private:
    std::size_t tracks;
    // All texts back to back in one string per encoding, so the input itself takes few blocks.
    std::u16string chars16;
    std::vector<std::uint32_t> starts16;
    std::string chars8;
    std::vector<std::uint32_t> starts8;
    TextShares counted;
};
