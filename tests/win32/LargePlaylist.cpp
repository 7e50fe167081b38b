// The generated playlist the scale benchmark and the large export test share.
#include "LargePlaylist.h"

std::u16string Number(int value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

Playlist LargePlaylist(int entries) {
    Playlist playlist;
    playlist.tracks.reserve(entries);
    for (int i = 0; i < entries; ++i) {
        const std::u16string n = Number(i);
        Track track;
        track.path = u"C:\\Music\\Artist " + Number(i % 500) + u"\\Album " + Number(i % 37) +
                     u"\\" + n + u" Song & Title " + n + u".mp3";
        track.mediaPath = track.path;
        track.fields = {{u"TitleTrack", u"Song & Title " + n},
                        {u"ArtistTrack", u"Artist " + Number(i % 500)},
                        {u"TitleAlbum", u"Album <" + Number(i % 37) + u">"},
                        {u"TrackNumber", Number(i % 20 + 1)},
                        {u"DurationMS", Number(120000 + i % 180000)},
                        {u"GenreTrack", u"Genre"}};
        playlist.tracks.push_back(std::move(track));
    }
    return playlist;
}
