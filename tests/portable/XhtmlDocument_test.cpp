// The XHTML page as "Export HTML" builds it from the host's playlist, walked as the export job
// walks it, and saved whole into a string: each case's text is written out by hand.
// Runs on the test's own thread.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ExportedText.h"
#include "FakeSongs.h"
#include "exports/XhtmlDocument.h"

namespace {

constexpr auto Exported = &ExportedText<XhtmlDocument>;

constexpr char16_t kHead[] =
    u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
    u"\t<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
    u"\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">\n"
    u"<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\">\n"
    u"\t<head>\n"
    u"\t\t<title>\n"
    u"\t\t\tBrenvo Exported playlist\n"
    u"\t\t</title>\n"
    u"\t\t<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"/>\n"
    u"\t</head>\n"
    u"\t<body>\n";
constexpr char16_t kTail[] = u"\t</body>\n"
                             u"</html>\n";

// A song whose row is short to write out: a title and nothing else.
FakeTrack Titled(std::u16string path, std::u16string title) {
    return Song(std::move(path), {{u"TitleTrack", std::move(title)}});
}

TEST(XhtmlDocument, EmptyPlaylistGivesASelfClosingTable) {
    EXPECT_EQ(Exported({}), u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
                            u"\t<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
                            u"\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">\n"
                            u"<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\">\n"
                            u"\t<head>\n"
                            u"\t\t<title>\n"
                            u"\t\t\tBrenvo Exported playlist\n"
                            u"\t\t</title>\n"
                            u"\t\t<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"/>\n"
                            u"\t</head>\n"
                            u"\t<body>\n"
                            u"\t\t<table class=\"Playlist\"/>\n"
                            u"\t</body>\n"
                            u"</html>\n");
}

TEST(XhtmlDocument, PlaylistsGiveTheirRowsExactly) {
    const struct {
        const char* label;
        std::vector<FakeTrack> playlist;
        std::u16string table; // between kHead and kTail
    } cases[] = {
        {"a full row: the length in whole seconds, the path the host's object reports",
         {Song(u"C:\\Music\\Café Société\\02 Élan vital.flac", {{u"TrackNumber", u"2"},
                                                                {u"TitleTrack", u"Élan vital"},
                                                                {u"ArtistTrack", u"Café Société"},
                                                                {u"TitleAlbum", u"Déjà vu"},
                                                                {u"DurationMS", u"61234"},
                                                                {u"Comment", u"not exported"}})},
         u"\t\t<table class=\"Playlist\">\n"
         u"\t\t\t<tr class=\"Row_odd\">\n"
         u"\t\t\t\t<td class=\"TrackNumber\">\n"
         u"\t\t\t\t\t2\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"Title\">\n"
         u"\t\t\t\t\tÉlan vital\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"Artist\">\n"
         u"\t\t\t\t\tCafé Société\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"Album\">\n"
         u"\t\t\t\t\tDéjà vu\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"Length\">\n"
         u"\t\t\t\t\t61\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"FilePath\">\n"
         u"\t\t\t\t\tC:\\Music\\Café Société\\02 Élan vital.flac\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t</tr>\n"
         u"\t\t</table>\n"},
        {"row classes follow the playlist index, also over entries that give no row",
         {Unreadable(u"C:\\0 unread.mp3"), Titled(u"C:\\1.mp3", u"One"), WithoutPath(),
          Titled(u"C:\\3.mp3", u"Three"), Titled(u"C:\\4.mp3", u"Four")},
         u"\t\t<table class=\"Playlist\">\n"
         u"\t\t\t<tr class=\"Row_even\">\n"
         u"\t\t\t\t<td class=\"TrackNumber\">\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"Title\">\n"
         u"\t\t\t\t\tOne\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"Artist\">\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"Album\">\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"Length\">\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"FilePath\">\n"
         u"\t\t\t\t\tC:\\1.mp3\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t</tr>\n"
         u"\t\t\t<tr class=\"Row_even\">\n"
         u"\t\t\t\t<td class=\"TrackNumber\">\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"Title\">\n"
         u"\t\t\t\t\tThree\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"Artist\">\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"Album\">\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"Length\">\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"FilePath\">\n"
         u"\t\t\t\t\tC:\\3.mp3\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t</tr>\n"
         u"\t\t\t<tr class=\"Row_odd\">\n"
         u"\t\t\t\t<td class=\"TrackNumber\">\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"Title\">\n"
         u"\t\t\t\t\tFour\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"Artist\">\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"Album\">\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"Length\">\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"FilePath\">\n"
         u"\t\t\t\t\tC:\\4.mp3\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t</tr>\n"
         u"\t\t</table>\n"},
        {"only unreadable entries and entries without a path: no rows",
         {Unreadable(u"C:\\a.mp3"), WithoutPath(), Unreadable(u"C:\\b.mp3")},
         u"\t\t<table class=\"Playlist\"/>\n"},
        {"lengths: 1000 ms is 1 s; under one second and empty give empty cells",
         {Song(u"C:\\a.mp3", {{u"DurationMS", u"1000"}}),
          Song(u"C:\\b.mp3", {{u"DurationMS", u"850"}}),
          Song(u"C:\\c.mp3", {{u"DurationMS", u""}})},
         u"\t\t<table class=\"Playlist\">\n"
         u"\t\t\t<tr class=\"Row_odd\">\n"
         u"\t\t\t\t<td class=\"TrackNumber\">\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"Title\">\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"Artist\">\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"Album\">\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"Length\">\n"
         u"\t\t\t\t\t1\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"FilePath\">\n"
         u"\t\t\t\t\tC:\\a.mp3\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t</tr>\n"
         u"\t\t\t<tr class=\"Row_even\">\n"
         u"\t\t\t\t<td class=\"TrackNumber\">\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"Title\">\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"Artist\">\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"Album\">\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"Length\">\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"FilePath\">\n"
         u"\t\t\t\t\tC:\\b.mp3\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t</tr>\n"
         u"\t\t\t<tr class=\"Row_odd\">\n"
         u"\t\t\t\t<td class=\"TrackNumber\">\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"Title\">\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"Artist\">\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"Album\">\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"Length\">\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"FilePath\">\n"
         u"\t\t\t\t\tC:\\c.mp3\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t</tr>\n"
         u"\t\t</table>\n"},
        {"reserved characters in the title and the path are escaped",
         {Song(u"C:\\Tom & Jerry\\04 <Intro>.mp3", {{u"TrackNumber", u"4"},
                                                    {u"TitleTrack", u"<Intro> & \"Outro\""},
                                                    {u"ArtistTrack", u"Rock 'n' Roll"},
                                                    {u"TitleAlbum", u"Cats > Mice"},
                                                    {u"DurationMS", u"180000"}})},
         u"\t\t<table class=\"Playlist\">\n"
         u"\t\t\t<tr class=\"Row_odd\">\n"
         u"\t\t\t\t<td class=\"TrackNumber\">\n"
         u"\t\t\t\t\t4\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"Title\">\n"
         u"\t\t\t\t\t&lt;Intro&gt; &amp; &quot;Outro&quot;\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"Artist\">\n"
         u"\t\t\t\t\tRock &apos;n&apos; Roll\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"Album\">\n"
         u"\t\t\t\t\tCats &gt; Mice\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"Length\">\n"
         u"\t\t\t\t\t180\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t\t<td class=\"FilePath\">\n"
         u"\t\t\t\t\tC:\\Tom &amp; Jerry\\04 &lt;Intro&gt;.mp3\n"
         u"\t\t\t\t</td>\n"
         u"\t\t\t</tr>\n"
         u"\t\t</table>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Exported(c.playlist), kHead + c.table + kTail);
    }
}

} // namespace
