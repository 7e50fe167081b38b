// The XSPF playlist as "Export XML" builds it from the host's playlist, walked as the export job
// walks it, and saved whole into a string: each case's text is written out by hand.
// Runs on the test's own thread.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ExportedText.h"
#include "FakeSongs.h"
#include "exports/XspfDocument.h"

namespace {

constexpr auto Exported = &ExportedText<XspfDocument>;

constexpr char16_t kHead[] = u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
                             u"<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">\n"
                             u"\t<trackList>\n";
constexpr char16_t kTail[] = u"\t</trackList>\n"
                             u"</playlist>\n";

TEST(XspfDocument, EmptyPlaylistHoldsOneSelfClosingTrackList) {
    EXPECT_EQ(Exported({}), u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
                            u"<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">\n"
                            u"\t<trackList/>\n"
                            u"</playlist>\n");
}

TEST(XspfDocument, PlaylistsGiveTheirTracksExactly) {
    const struct {
        const char* label;
        std::vector<FakeTrack> playlist;
        std::u16string tracks; // between kHead and kTail
    } cases[] = {
        {"a readable song, shorter than one second: its duration stays in milliseconds",
         {Song(u"C:\\Music\\Samples\\06 Blip.wav", {{u"TitleAlbum", u"Samples"},
                                                    {u"ArtistTrack", u"Sound Lab"},
                                                    {u"TitleTrack", u"Blip"},
                                                    {u"TrackNumber", u"6"},
                                                    {u"DurationMS", u"850"},
                                                    {u"Comment", u"not exported"}})},
         u"\t\t<track>\n"
         u"\t\t\t<location>C:\\Music\\Samples\\06 Blip.wav</location>\n"
         u"\t\t\t<album>Samples</album>\n"
         u"\t\t\t<creator>Sound Lab</creator>\n"
         u"\t\t\t<title>Blip</title>\n"
         u"\t\t\t<trackNum>6</trackNum>\n"
         u"\t\t\t<duration>850</duration>\n"
         u"\t\t</track>\n"},
        {"entries without a path leave no track and no gap; unreadable tags keep the location",
         {WithoutPath(), Unreadable(u"C:\\Broken\\08 Damaged.mp3"), WithoutPath(),
          WithoutMediaInfo(u"C:\\Gone\\09 Missing.mp3"), WithoutPath()},
         u"\t\t<track>\n"
         u"\t\t\t<location>C:\\Broken\\08 Damaged.mp3</location>\n"
         u"\t\t</track>\n"
         u"\t\t<track>\n"
         u"\t\t\t<location>C:\\Gone\\09 Missing.mp3</location>\n"
         u"\t\t</track>\n"},
        {"empty and missing values still give their elements, each on one line",
         {Song(u"C:\\Unknown.mp3", {{u"TitleAlbum", u""}, {u"ArtistTrack", u"Ann"}})},
         u"\t\t<track>\n"
         u"\t\t\t<location>C:\\Unknown.mp3</location>\n"
         u"\t\t\t<album></album>\n"
         u"\t\t\t<creator>Ann</creator>\n"
         u"\t\t\t<title></title>\n"
         u"\t\t\t<trackNum></trackNum>\n"
         u"\t\t\t<duration></duration>\n"
         u"\t\t</track>\n"},
        {"reserved characters in the path and the tags are escaped; numbers stay text",
         {Song(u"C:\\Tom & Jerry\\04 <Intro>.mp3", {{u"TitleAlbum", u"Cats > Mice"},
                                                    {u"ArtistTrack", u"Rock 'n' Roll"},
                                                    {u"TitleTrack", u"<Intro> & \"Outro\""},
                                                    {u"TrackNumber", u"04/12"},
                                                    {u"DurationMS", u" 180000"}})},
         u"\t\t<track>\n"
         u"\t\t\t<location>C:\\Tom &amp; Jerry\\04 &lt;Intro&gt;.mp3</location>\n"
         u"\t\t\t<album>Cats &gt; Mice</album>\n"
         u"\t\t\t<creator>Rock &apos;n&apos; Roll</creator>\n"
         u"\t\t\t<title>&lt;Intro&gt; &amp; &quot;Outro&quot;</title>\n"
         u"\t\t\t<trackNum>04/12</trackNum>\n"
         u"\t\t\t<duration> 180000</duration>\n"
         u"\t\t</track>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Exported(c.playlist), kHead + c.tracks + kTail);
    }
}

} // namespace
