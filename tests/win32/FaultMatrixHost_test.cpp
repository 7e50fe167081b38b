// The fault matrix's host faults: media objects that cannot be made or read, field lengths out
// of range, paths the host cannot give or does not end, a negative count; each export and the
// now-playing file stay well formed with the documented content. Runs on the test's main thread.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DocumentText_win.h"
#include "FaultMatrixRig_win.h"

namespace {

TEST(FaultMatrix, HostFaultsGiveWellFormedFilesWithTheDocumentedContent) {
    const Entry unread{kSong.path, u"", false};
    const Entry blank{kSong.path, u""};
    const std::u16string full259 = [] {
        std::u16string path;
        for (int i = 0; i < 259; ++i) {
            path.push_back(u"C:\\x"[i % 4]);
        }
        return path;
    }();
    const auto reportAll = [](Playlist& playlist, int length) {
        for (const char16_t* name : {u"TitleTrack", u"ArtistTrack", u"TitleAlbum", u"GenreTrack",
                                     u"ContentType", u"TrackNumber", u"YearTrack", u"Comment",
                                     u"DurationMS", u"Bitrate", u"Composer", u"Rating"}) {
            playlist.tracks[0].reportedLengths[name] = length;
        }
    };
    const struct {
        const char* fault;
        std::function<void(Playlist&)> stage;
        std::vector<Entry> exported; // what both exports hold
        bool nowPlayingWritten;      // false: the old file stays
        Entry current;               // what the now-playing file shows when written
    } rows[] = {
        {"CreateMediaInfo gives null",
         [](Playlist& p) { p.tracks[0].creatable = false; },
         {unread},
         false,
         {}},
        {"Read fails", [](Playlist& p) { p.tracks[0].readable = false; }, {unread}, false, {}},
        {"GetField reports -5", [&](Playlist& p) { reportAll(p, -5); }, {blank}, true, blank},
        {"GetField reports 0", [&](Playlist& p) { reportAll(p, 0); }, {blank}, true, blank},
        {"GetField reports 0x7fffffff",
         [&](Playlist& p) { reportAll(p, 0x7fffffff); },
         {blank},
         true,
         blank},
        {"GetTrackFile fails for every entry",
         [](Playlist& p) {
             p.tracks.push_back(p.tracks[0]);
             p.tracks[0].hasPath = false;
             p.tracks[1].hasPath = false;
         },
         {},
         false,
         {}},
        {"negative playlist count",
         [](Playlist& p) {
             p.countOverride = true;
             p.countValue = -3;
         },
         {},
         true,
         kSong},
        {"path filling all 260 characters unterminated",
         [](Playlist& p) {
             p.tracks[0].path = u"C:\\x";
             p.tracks[0].unterminated = true;
         },
         {{full259, u"", false}},
         false,
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        Playlist playlist = Playing(TrackOf(kSong));
        row.stage(playlist);
        Rig rig(playlist);
        WriteBytes(rig.nowPlaying, kOldFile);
        ASSERT_TRUE(rig.start());
        for (const auto& out : kOutputs) {
            SCOPED_TRACE(out.name);
            ASSERT_TRUE(rig.write(out.output)) << "the write never ended";
            if (out.output == Output::NowPlaying && !row.nowPlayingWritten) {
                EXPECT_EQ(ReadBytes(rig.nowPlaying), kOldFile);
                continue;
            }
            EXPECT_EQ(Written(out.output, rig.pathOf(out.output)),
                      Expected(out.output, row.exported, row.current));
        }
        const auto boxes = rig.host.boxes();
        ASSERT_EQ(boxes.size(), 2u); // the two questions, answered No
        EXPECT_EQ(boxes[0].text, kDoneText);
        EXPECT_EQ(boxes[1].text, kDoneText);
        EXPECT_EQ(rig.host.mediaInfoCreated(), rig.host.mediaInfoReleased());
        EXPECT_EQ(rig.host.mediaInfoReleasedTwice(), 0);
    }
}

} // namespace
