// The songs the portable tests hand the fake host: a song from its twelve tags, the full song
// with a distinct value in each, and the entries a host cannot give whole. Used on the test's
// thread.
#pragma once

#include <string>
#include <utility>

#include "FakeHost.h"

inline constexpr HostChar kSongPath[] = u"C:\\Music\\Blue\\01 Intro.mp3";

// The twelve host fields a song record reads, one value each.
struct SongTags {
    const char16_t* title;
    const char16_t* artist;
    const char16_t* album;
    const char16_t* genre;
    const char16_t* contentType;
    const char16_t* trackNumber;
    const char16_t* year;
    const char16_t* comment;
    const char16_t* durationMs;
    const char16_t* bitrate;
    const char16_t* composer;
    const char16_t* rating;
};

inline FakeTrack TaggedSong(std::u16string path, const SongTags& tags) {
    return {std::move(path),
            {{u"TitleTrack", tags.title},
             {u"ArtistTrack", tags.artist},
             {u"TitleAlbum", tags.album},
             {u"GenreTrack", tags.genre},
             {u"ContentType", tags.contentType},
             {u"TrackNumber", tags.trackNumber},
             {u"YearTrack", tags.year},
             {u"Comment", tags.comment},
             {u"DurationMS", tags.durationMs},
             {u"Bitrate", tags.bitrate},
             {u"Composer", tags.composer},
             {u"Rating", tags.rating}}};
}

// A song at kSongPath with a distinct value in every field, so that a value read at the wrong
// moment from the record's shared buffer shows up in the wrong place.
inline FakeTrack FullSong() {
    return TaggedSong(kSongPath,
                      {u"Intro", u"The Artist", u"Blue Album", u"Jazz", u"audio/mpeg", u"1",
                       u"1999", u"Live take", u"215733", u"320", u"A. Composer", u"4"});
}

inline FakeTrack Song(std::u16string path, TrackFields fields) {
    return FakeTrack(std::move(path), std::move(fields));
}

// An entry whose path the host does not give.
inline FakeTrack WithoutPath() {
    FakeTrack song(u"C:\\never\\asked.mp3", {{u"TitleTrack", u"Lost"}});
    song.hasPath = false;
    return song;
}

// An entry whose tags cannot be read.
inline FakeTrack Unreadable(std::u16string path) {
    FakeTrack song(std::move(path), {{u"TitleTrack", u"Unread"}});
    song.readable = false;
    return song;
}

// An entry for which the host makes no media object.
inline FakeTrack WithoutMediaInfo(std::u16string path) {
    FakeTrack song(std::move(path), {{u"TitleTrack", u"Unmade"}});
    song.creatable = false;
    return song;
}
