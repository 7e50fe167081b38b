// The playlist walk both exports share, seen through a document that records what it is given:
// which entries reach it, with which index and path, and how many host objects live meanwhile.
// Runs on the test's own thread.
#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeHost.h"
#include "exports/PlaylistWalk.h"

namespace {

struct Entry {
    int index;
    std::u16string path;
    int valid;
    int alive; // host objects made and not yet released while the entry was added

    bool operator==(const Entry& other) const {
        return index == other.index && path == other.path && valid == other.valid &&
               alive == other.alive;
    }
};

void PrintTo(const Entry& entry, std::ostream* out) {
    *out << "{" << entry.index << ", " << std::string(entry.path.begin(), entry.path.end())
         << ", valid " << entry.valid << ", alive " << entry.alive << "}";
}

class RecordingDocument {
  public:
    explicit RecordingDocument(const FakeHost& host) : host(host) {}

    void AddEntry(int index, const HostChar* path, SongInfo& song) {
        entries.push_back({index, path, song.IsValid(), host.created - host.released});
        if (index == stopAt) {
            stop = true;
        }
    }

    const FakeHost& host;
    std::vector<Entry> entries;
    std::atomic<bool> stop{false};
    int stopAt = -1; // sets stop while this index is added
};

std::vector<FakeTrack> MixedPlaylist() {
    std::vector<FakeTrack> playlist = {{u"C:\\0.mp3", {}},
                                       {u"C:\\1.mp3", {}},
                                       {u"C:\\2.mp3", {}},
                                       {u"C:\\3.mp3", {}},
                                       {u"C:\\4.mp3", {}}};
    playlist[1].hasPath = false;
    playlist[2].readable = false;
    playlist[3].creatable = false;
    return playlist;
}

std::vector<intptr_t> TrackFileIndices(const FakeHost& host) {
    std::vector<intptr_t> indices;
    for (const FakeHostCall& call : host.calls) {
        if (call.op == static_cast<intptr_t>(HostOp::GetTrackFile)) {
            EXPECT_EQ(call.p1, 520);
            indices.push_back(call.p2);
        }
    }
    return indices;
}

TEST(PlaylistWalk, EveryEntryWithAPathArrivesWithItsIndexAndOneLiveSong) {
    FakeHost host;
    host.tracks = MixedPlaylist();
    RecordingDocument document(host);
    EXPECT_TRUE(WalkPlaylist(document, document.stop));

    const std::vector<Entry> expected = {{0, u"C:\\0.mp3", 1, 1},
                                         {2, u"C:\\2.mp3", 0, 1},
                                         {3, u"C:\\3.mp3", 0, 0},
                                         {4, u"C:\\4.mp3", 1, 1}};
    EXPECT_EQ(document.entries, expected);
    EXPECT_EQ(host.created, 3);
    EXPECT_EQ(host.released, 3);
    EXPECT_EQ(host.callsAfterRelease, 0);
    ASSERT_FALSE(host.calls.empty());
    EXPECT_EQ(host.calls.front().op, static_cast<intptr_t>(HostOp::GetPlaylistCount));
    EXPECT_EQ(TrackFileIndices(host), (std::vector<intptr_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(host.createPaths, (std::vector<std::u16string>{u"C:\\0.mp3", u"C:\\2.mp3",
                                                             u"C:\\3.mp3", u"C:\\4.mp3"}));
}

TEST(PlaylistWalk, StopEndsTheWalkBeforeTheNextHostCall) {
    const struct {
        const char* label;
        bool stopFirst;
        int stopAt;
        std::vector<intptr_t> asked; // the GetTrackFile indices
        std::size_t added;
    } cases[] = {
        {"stopped before the walk", true, -1, {}, 0},
        {"stopped while entry 2 is added", false, 2, {0, 1, 2}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FakeHost host;
        host.tracks = MixedPlaylist();
        RecordingDocument document(host);
        document.stop = c.stopFirst;
        document.stopAt = c.stopAt;
        EXPECT_FALSE(WalkPlaylist(document, document.stop));
        EXPECT_EQ(TrackFileIndices(host), c.asked);
        EXPECT_EQ(document.entries.size(), c.added);
        EXPECT_EQ(host.released, host.created);
        if (c.stopFirst) {
            EXPECT_TRUE(host.calls.empty());
        }
    }
}

} // namespace
