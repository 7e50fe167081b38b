// The two forms of the now-playing file as the writers build them: the playing form for the
// current track of the fake host and the not-playing form, each saved whole and compared with
// its text written out by hand; one save goes to a real file for the byte-order mark.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "FakeSongs.h"
#include "nowplaying/NowPlayingDocument.h"
#include "xml/XmlStringSink.h"

namespace {

constexpr char16_t kStamp[] = u"2009-07-14T21:05:09+02:00";

// The playing form of FullSong: its twelve tags and its path, in thirteen elements.
constexpr char16_t kFullSongText[] =
    u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
    u"<now_playing playing=\"1\" timestamp=\"2009-07-14T21:05:09+02:00\">\n"
    u"\t<song>\n"
    u"\t\t<title>\n\t\t\tIntro\n\t\t</title>\n"
    u"\t\t<artist>\n\t\t\tThe Artist\n\t\t</artist>\n"
    u"\t\t<album>\n\t\t\tBlue Album\n\t\t</album>\n"
    u"\t\t<genre>\n\t\t\tJazz\n\t\t</genre>\n"
    u"\t\t<kind>\n\t\t\taudio/mpeg\n\t\t</kind>\n"
    u"\t\t<track>\n\t\t\t1\n\t\t</track>\n"
    u"\t\t<year>\n\t\t\t1999\n\t\t</year>\n"
    u"\t\t<comments>\n\t\t\tLive take\n\t\t</comments>\n"
    u"\t\t<time>\n\t\t\t215\n\t\t</time>\n"
    u"\t\t<bitrate>\n\t\t\t320\n\t\t</bitrate>\n"
    u"\t\t<composer>\n\t\t\tA. Composer\n\t\t</composer>\n"
    u"\t\t<file>\n\t\t\tC:\\Music\\Blue\\01 Intro.mp3\n\t\t</file>\n"
    u"\t\t<rating>\n\t\t\t4\n\t\t</rating>\n"
    u"\t</song>\n"
    u"</now_playing>\n";

// The saved text of the playing form for `song` as the host's current track.
std::u16string PlayingText(const FakeTrack& song) {
    FakeHost host;
    host.tracks = {song};
    host.current = 0;
    SongInfo info;
    EXPECT_TRUE(info.IsValid());
    XmlStringSink sink;
    EXPECT_TRUE(BuildPlayingTree(info, kStamp).save(sink, XmlLayout::indented));
    return sink.text;
}

std::u16string Replaced(std::u16string text, std::u16string_view from, std::u16string_view to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::u16string::npos);
    return at == std::u16string::npos ? text : text.replace(at, from.size(), to);
}

TEST(NowPlayingDocument, FullSongGivesAllThirteenElementsInOrder) {
    EXPECT_EQ(PlayingText(FullSong()), kFullSongText);
}

TEST(NowPlayingDocument, SongVariantsChangeOnlyTheirOwnLines) {
    const struct {
        const char* label;
        const char16_t* field;
        const char16_t* value; // null: the host has no such field
        const char16_t* lines; // the full song's lines for the element...
        const char16_t* becomes;
    } cases[] = {
        {"empty comment", u"Comment", u"", u"\t\t<comments>\n\t\t\tLive take\n\t\t</comments>\n",
         u"\t\t<comments>\n\t\t</comments>\n"},
        {"no comment field", u"Comment", nullptr,
         u"\t\t<comments>\n\t\t\tLive take\n\t\t</comments>\n",
         u"\t\t<comments>\n\t\t</comments>\n"},
        {"under one second", u"DurationMS", u"850", u"\t\t<time>\n\t\t\t215\n\t\t</time>\n",
         u"\t\t<time>\n\t\t</time>\n"},
        {"exactly one second", u"DurationMS", u"1000", u"\t\t<time>\n\t\t\t215\n\t\t</time>\n",
         u"\t\t<time>\n\t\t\t1\n\t\t</time>\n"},
        {"& and < in the title", u"TitleTrack", u"Tom & Jerry <Live>",
         u"\t\t<title>\n\t\t\tIntro\n\t\t</title>\n",
         u"\t\t<title>\n\t\t\tTom &amp; Jerry &lt;Live&gt;\n\t\t</title>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FakeTrack song = FullSong();
        if (c.value != nullptr) {
            song.fields[c.field] = c.value;
        } else {
            song.fields.erase(c.field);
        }
        EXPECT_EQ(PlayingText(song), Replaced(kFullSongText, c.lines, c.becomes));
    }
}

TEST(NowPlayingDocument, SongWithoutAnyValueStillWritesEveryElement) {
    FakeTrack song(kSongPath, {});
    EXPECT_EQ(PlayingText(song),
              u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
              u"<now_playing playing=\"1\" timestamp=\"2009-07-14T21:05:09+02:00\">\n"
              u"\t<song>\n"
              u"\t\t<title>\n\t\t</title>\n"
              u"\t\t<artist>\n\t\t</artist>\n"
              u"\t\t<album>\n\t\t</album>\n"
              u"\t\t<genre>\n\t\t</genre>\n"
              u"\t\t<kind>\n\t\t</kind>\n"
              u"\t\t<track>\n\t\t</track>\n"
              u"\t\t<year>\n\t\t</year>\n"
              u"\t\t<comments>\n\t\t</comments>\n"
              u"\t\t<time>\n\t\t</time>\n"
              u"\t\t<bitrate>\n\t\t</bitrate>\n"
              u"\t\t<composer>\n\t\t</composer>\n"
              u"\t\t<file>\n\t\t\tC:\\Music\\Blue\\01 Intro.mp3\n\t\t</file>\n"
              u"\t\t<rating>\n\t\t</rating>\n"
              u"\t</song>\n"
              u"</now_playing>\n");
}

TEST(NowPlayingDocument, NotPlayingFormIsTheDeclarationAndOneSelfClosingLine) {
    const struct {
        const char16_t* stamp;
        const char16_t* expected;
    } cases[] = {
        {kStamp, u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
                 u"<now_playing playing=\"0\" timestamp=\"2009-07-14T21:05:09+02:00\"/>\n"},
        {u"", u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
              u"<now_playing playing=\"0\" timestamp=\"\"/>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stamp, c.stamp + std::char_traits<char16_t>::length(c.stamp)));
        XmlStringSink sink;
        EXPECT_TRUE(BuildNotPlayingTree(c.stamp).save(sink, XmlLayout::indented));
        EXPECT_EQ(sink.text, c.expected);
    }
}

TEST(NowPlayingDocument, NotPlayingFileOnDiskStartsWithTheByteOrderMark) {
    namespace fs = std::filesystem;
    const fs::path folder =
        fs::temp_directory_path() /
        ("now-playing-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    ASSERT_TRUE(fs::create_directory(folder));
    const fs::path file = folder / "nowplaying.xml";

    EXPECT_EQ(BuildNotPlayingTree(kStamp).saveToFile(file.u16string(), true), 0);

    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const char text[] = "<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
                        "<now_playing playing=\"0\" timestamp=\"2009-07-14T21:05:09+02:00\"/>\n";
    std::string expected = "\xFF\xFE";
    for (const char* at = text; *at != 0; ++at) {
        expected += *at;
        expected += '\0';
    }
    EXPECT_EQ(bytes, expected);
    fs::remove_all(folder);
}

} // namespace
