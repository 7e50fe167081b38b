// One song read through the real DLL: the plug-in asks the host's media object for each field
// by name, first for its length with no buffer, then into a buffer, and the values land where
// they belong. This proves the contract's forms end to end: calling convention, slot positions
// and argument order.
#include <gtest/gtest.h>

#include "HostedPlugin_win.h"

namespace {

// Starts the plug-in with its files in folder and lets it write the now-playing file for the
// host's current track once, with the host's records of init forgotten.
void PlayCurrentTrack(RefHost& host, const TestFolder& folder) {
    UseFolder(host, folder);
    ASSERT_TRUE(StartPlugin(host));
    host.forgetRecords();
    host.send(kMsgTrackStarted, 0, 0);
    ASSERT_TRUE(host.pumpUntil([&] { return host.mediaInfoReleased() == 1; }))
        << "the song was never read";
    ASSERT_TRUE(AwaitNowPlaying(host)) << "the file never settled";
}

TEST(SongContract, FieldsAreAskedByNameLengthFirstAndArriveInPlace) {
    TestFolder folder;
    Track song;
    song.path = u"C:\\Songs\\contract.mp3";
    song.mediaPath = u"D:\\Media\\contract.mp3";
    song.fields = {
        {u"TitleTrack", u"Title-1"}, {u"ArtistTrack", u"Artist-2"}, {u"TitleAlbum", u"Album-3"},
        {u"GenreTrack", u"Genre-4"}, {u"ContentType", u"Kind-5"},   {u"TrackNumber", u"6"},
        {u"YearTrack", u"2007"},     {u"Comment", u"Comment-8"},    {u"DurationMS", u"9000"},
        {u"Bitrate", u"10"},         {u"Composer", u"Composer-11"}, {u"Rating", u"12"}};
    RefHost host(Playing(song));
    ASSERT_NO_FATAL_FAILURE(PlayCurrentTrack(host, folder));

    const std::u16string names[] = {u"TitleTrack",  u"ArtistTrack", u"TitleAlbum", u"GenreTrack",
                                    u"ContentType", u"TrackNumber", u"YearTrack",  u"Comment",
                                    u"DurationMS",  u"Bitrate",     u"Composer",   u"Rating"};
    const std::vector<FieldCall> calls = host.fieldCalls();
    ASSERT_EQ(calls.size(), 2 * std::size(names));
    for (std::size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(std::string(names[i].begin(), names[i].end()));
        EXPECT_EQ(calls[2 * i].name, names[i]);
        EXPECT_FALSE(calls[2 * i].withBuffer);
        EXPECT_EQ(calls[2 * i].lengthIn, 0);
        EXPECT_EQ(calls[2 * i + 1].name, names[i]);
        EXPECT_TRUE(calls[2 * i + 1].withBuffer);
        EXPECT_EQ(calls[2 * i + 1].lengthIn, 4096);
    }
    EXPECT_EQ(host.mediaInfoCreated(), 1);
    EXPECT_EQ(host.mediaInfoReleasedTwice(), 0);

    const std::u16string file = ReadUtf16File(folder.file(L"nowplaying.xml"));
    const std::u16string expected[] = {u"<title>\n\t\t\tTitle-1\n",
                                       u"<artist>\n\t\t\tArtist-2\n",
                                       u"<album>\n\t\t\tAlbum-3\n",
                                       u"<genre>\n\t\t\tGenre-4\n",
                                       u"<kind>\n\t\t\tKind-5\n",
                                       u"<track>\n\t\t\t6\n",
                                       u"<year>\n\t\t\t2007\n",
                                       u"<comments>\n\t\t\tComment-8\n",
                                       u"<time>\n\t\t\t9\n",
                                       u"<bitrate>\n\t\t\t10\n",
                                       u"<composer>\n\t\t\tComposer-11\n",
                                       u"<file>\n\t\t\tD:\\Media\\contract.mp3\n",
                                       u"<rating>\n\t\t\t12\n"};
    for (const std::u16string& part : expected) {
        EXPECT_NE(file.find(part), std::u16string::npos) << std::string(part.begin(), part.end());
    }
}

// A tag that grows between the length call and the fill (the player updates tags while the
// plug-in reads them) arrives filling the whole buffer with no terminator: the value ends at the
// buffer's last unit, and the next field reads as it should.
TEST(SongContract, HostFillingTheWholeTagBufferGivesAValueEndingAtItsLastUnit) {
    TestFolder folder;
    Track song =
        TrackOf(u"C:\\Songs\\grown.mp3", {{u"TitleTrack", u"Grow"}, {u"ArtistTrack", u"Artist"}});
    song.reportedLengths[u"TitleTrack"] = 4;
    song.fillsWholeBuffer = {u"TitleTrack"};
    RefHost host(Playing(song));
    ASSERT_NO_FATAL_FAILURE(PlayCurrentTrack(host, folder));

    std::u16string title;
    for (int i = 0; i < 4095; ++i) {
        title.push_back(u"Grow"[i % 4]);
    }
    const std::u16string file = ReadUtf16File(folder.file(L"nowplaying.xml"));
    EXPECT_NE(
        file.find(u"\t\t<title>\n\t\t\t" + title + u"\n\t\t</title>\n\t\t<artist>\n\t\t\tArtist\n"),
        std::u16string::npos);
    EXPECT_TRUE(host.boxes().empty());
}

// A tag exactly as long as the buffer a shorter tag of the same song was read into: the
// buffer grows first, so the host has room for the value and its terminator.
TEST(SongContract, TagAsLongAsTheBufferArrivesWhole) {
    TestFolder folder;
    const std::u16string artist(4096, u'a');
    RefHost host(Playing(
        TrackOf(u"C:\\Songs\\long.mp3", {{u"TitleTrack", u"Short"}, {u"ArtistTrack", artist}})));
    ASSERT_NO_FATAL_FAILURE(PlayCurrentTrack(host, folder));

    const std::u16string file = ReadUtf16File(folder.file(L"nowplaying.xml"));
    EXPECT_NE(file.find(u"\t\t<artist>\n\t\t\t" + artist + u"\n\t\t</artist>\n"),
              std::u16string::npos);
}

} // namespace
