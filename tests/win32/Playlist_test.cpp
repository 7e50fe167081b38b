// The reference host's playlist fixtures: the sample and the manual's example parse as
// documented, a comment may follow a line's text, and a malformed fixture is refused with its
// file and line named.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "Playlist.h"

namespace {

TEST(Playlist, FixtureTextBecomesTracksAndHostKnobs) {
    const Playlist playlist =
        ParsePlaylist("# comment\n[host]\ncurrent = 1\nnot-ready-answers = 2\n"
                      "[track]\npath = C:\\M\\é.mp3\nTitleTrack = Ça & <va>\n"
                      "Comment =\n[track]\n\n[track]\npath = C:\\x.mp3\n"
                      "readable = no\nmedia-info = no\n",
                      "list.txt");
    EXPECT_EQ(playlist.current, 1);
    EXPECT_EQ(playlist.notReadyAnswers, 2);
    ASSERT_EQ(playlist.tracks.size(), 3u);
    EXPECT_TRUE(playlist.tracks[0].hasPath);
    EXPECT_EQ(playlist.tracks[0].path, u"C:\\M\\é.mp3");
    EXPECT_EQ(playlist.tracks[0].mediaPath, u"C:\\M\\é.mp3");
    EXPECT_EQ(playlist.tracks[0].fields.at(u"TitleTrack"), u"Ça & <va>");
    EXPECT_EQ(playlist.tracks[0].fields.at(u"Comment"), u"");
    EXPECT_FALSE(playlist.tracks[1].hasPath);
    EXPECT_FALSE(playlist.tracks[2].readable);
    EXPECT_FALSE(playlist.tracks[2].creatable);
}

TEST(Playlist, CommentAfterTheTextNeedsWhiteSpaceOnBothSidesOfItsHash) {
    const struct {
        const char* line;
        const char16_t* title;
    } cases[] = {
        {"TitleTrack = Intro   # the first song", u"Intro"},
        {"TitleTrack = Intro\t#\ttabs", u"Intro"},
        {"TitleTrack = Intro #", u"Intro"},
        {"TitleTrack = # nothing but a comment", u""},
        {"TitleTrack = Vol. #2", u"Vol. #2"},
        {"TitleTrack = C# minor", u"C# minor"},
        {"TitleTrack = #1 Hit", u"#1 Hit"},
        {"TitleTrack = a#b # c # d", u"a#b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const Playlist playlist =
            ParsePlaylist(std::string("[track] # one entry\n") + c.line + "\n", "list.txt");
        ASSERT_EQ(playlist.tracks.size(), 1u);
        EXPECT_EQ(playlist.tracks[0].fields.at(u"TitleTrack"), c.title);
    }
    const Playlist paths = ParsePlaylist(
        "[host] # knobs\ncurrent = 0 # first\n[track]\npath = C:\\#1\\a #2.mp3  # a path\n",
        "list.txt");
    EXPECT_EQ(paths.current, 0);
    ASSERT_EQ(paths.tracks.size(), 1u);
    EXPECT_EQ(paths.tracks[0].path, u"C:\\#1\\a #2.mp3");
}

TEST(Playlist, ManualExampleReadsAsItsCommentsSay) {
    const Playlist example = LoadPlaylist(BRENVO_MANUAL_FIXTURE);
    EXPECT_EQ(example.current, 0);
    EXPECT_EQ(example.notReadyAnswers, 2);
    EXPECT_TRUE(example.countOverride);
    EXPECT_EQ(example.countValue, 5);
    ASSERT_EQ(example.tracks.size(), 1u);
    const Track& track = example.tracks[0];
    EXPECT_TRUE(track.hasPath);
    EXPECT_EQ(track.path, u"C:\\Music\\01 Intro.mp3");
    EXPECT_EQ(track.mediaPath, u"C:\\Music\\01 Intro.mp3");
    EXPECT_FALSE(track.readable);
    EXPECT_FALSE(track.creatable);
    const TrackFields fields{{u"TitleTrack", u"Intro"}, {u"Comment", u""}};
    EXPECT_EQ(track.fields, fields);
}

TEST(Playlist, MalformedFixtureNamesFileAndLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"[track]\npath = a\nTitleTrack Intro\n", "bad.txt:3: expected 'key = value'"},
        {"path = a\n", "bad.txt:1: 'path' stands before any [host] or [track] section"},
        {"[host]\ncurrent = two\n", "bad.txt:2: expected a whole number, got 'two'"},
        {"[tracks]\n", "bad.txt:1: unknown section [tracks]"},
        {"[track]\nreadable = maybe\n", "bad.txt:2: expected yes or no, got 'maybe'"},
        {"[track]\ntitle = x\n",
         "bad.txt:2: unknown track key 'title' (host field names start with a capital)"},
        {"[host]\n\n\nspeed = 3\n", "bad.txt:4: unknown host key 'speed'"},
        {"[track]\nTitleTrack = \xC3\x28\n", "bad.txt:2: text is not valid UTF-8"},
        {"[track]\n = x\n", "bad.txt:2: missing key before '='"},
        {"[host]\ncurrent = 0x # hex\n", "bad.txt:2: expected a whole number, got '0x'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParsePlaylist(c.text, "bad.txt");
            ADD_FAILURE() << "accepted";
        } catch (const PlaylistError& error) {
            EXPECT_STREQ(error.what(), c.error);
        }
    }
}

TEST(Playlist, BundledSampleHasTheCasesItPromises) {
    const Playlist sample = LoadPlaylist(BRENVO_SAMPLE_PLAYLIST);
    ASSERT_EQ(sample.tracks.size(), 12u);
    int withoutPath = 0;
    int unreadable = 0;
    int underOneSecond = 0;
    for (const Track& track : sample.tracks) {
        withoutPath += track.hasPath ? 0 : 1;
        unreadable += track.readable ? 0 : 1;
        const auto duration = track.fields.find(u"DurationMS");
        underOneSecond += duration != track.fields.end() && !duration->second.empty() &&
                                  duration->second.size() <= 3
                              ? 1
                              : 0;
    }
    EXPECT_EQ(withoutPath, 1);
    EXPECT_EQ(unreadable, 1);
    EXPECT_EQ(underOneSecond, 1);
}

} // namespace
