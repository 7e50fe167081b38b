// The generated playlist the scale benchmarks and the large export test share, and its entries as
// the exports write them, written out by hand.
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

// Entry i of LargePlaylist as the XSPF export writes it.
std::u16string XspfTrack(int i) {
    const std::u16string n = Number(i);
    return u"\t\t<track>\n\t\t\t<location>C:\\Music\\Artist " + Number(i % 500) + u"\\Album " +
           Number(i % 37) + u"\\" + n + u" Song &amp; Title " + n +
           u".mp3</location>\n\t\t\t<album>Album &lt;" + Number(i % 37) +
           u"&gt;</album>\n\t\t\t<creator>Artist " + Number(i % 500) +
           u"</creator>\n\t\t\t<title>Song &amp; Title " + n + u"</title>\n\t\t\t<trackNum>" +
           Number(i % 20 + 1) + u"</trackNum>\n\t\t\t<duration>" + Number(120000 + i % 180000) +
           u"</duration>\n\t\t</track>\n";
}

namespace {

std::u16string Cell(const char16_t* className, const std::u16string& text) {
    return u"\t\t\t\t<td class=\"" + std::u16string(className) + u"\">\n\t\t\t\t\t" + text +
           u"\n\t\t\t\t</td>\n";
}

} // namespace

// Entry i of LargePlaylist as the XHTML export writes it.
std::u16string XhtmlRow(int i) {
    const std::u16string n = Number(i);
    return std::u16string(i % 2 == 0 ? u"\t\t\t<tr class=\"Row_odd\">\n"
                                     : u"\t\t\t<tr class=\"Row_even\">\n") +
           Cell(u"TrackNumber", Number(i % 20 + 1)) + Cell(u"Title", u"Song &amp; Title " + n) +
           Cell(u"Artist", u"Artist " + Number(i % 500)) +
           Cell(u"Album", u"Album &lt;" + Number(i % 37) + u"&gt;") +
           Cell(u"Length", Number((120000 + i % 180000) / 1000)) +
           Cell(u"FilePath", u"C:\\Music\\Artist " + Number(i % 500) + u"\\Album " +
                                 Number(i % 37) + u"\\" + n + u" Song &amp; Title " + n + u".mp3") +
           u"\t\t\t</tr>\n";
}
