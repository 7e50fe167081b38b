// Output files whose replace is blocked or closed: a reader that holds the file without sharing
// its deletion, one that shares it but still blocks the rename, a folder too long for a temporary
// name. The plug-in waits for a busy file without a box, and where the replace cannot be made it
// writes the file in place as a plain write would: never a failure where a plain write works.
#include "DocumentText_win.h"
#include "HeldFile_win.h"
#include "HostedPlugin_win.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The plug-in in a reference host with one song and the three outputs in its test folder, or in
// another folder put in its place before the plug-in starts.
class Outputs : public HostedPlugin {
  public:
    Outputs() {
        host.playlist.tracks = {TrackOf(u"C:\\Music\\held.mp3", {{u"TitleTrack", u"New Song"}}),
                                TrackOf(u"C:\\Music\\next.mp3", {{u"TitleTrack", u"Next Song"}})};
        host.playlist.current = 0;
        putOutputsIn(folder.path());
    }

    void putOutputsIn(const std::wstring& outputFolder) {
        paths[0] = outputFolder + L"\\np.xml";
        paths[1] = outputFolder + L"\\list.xml";
        paths[2] = outputFolder + L"\\p.xhtml";
        writeIni(paths[0], paths[1], paths[2]);
    }

    const std::wstring& path(Output output) const { return paths[static_cast<int>(output)]; }

    // Starts one write: a track change, or an export command.
    void trigger(Output output) {
        if (output == Output::NowPlaying) {
            host.send(kMsgTrackChanged, 0, 0);
        } else {
            host.command(ExportCommand(output));
        }
    }

    // The file holds a whole new document: the byte-order mark, the declaration, the song, and
    // the root's end as its last line.
    bool written(Output output, const std::u16string& lastLine) const {
        const std::string bytes = ReadBytes(path(output));
        const std::u16string text = ReadUtf16File(path(output));
        return bytes.rfind("\xFF\xFE", 0) == 0 &&
               text.rfind(u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n", 0) == 0 &&
               text.find(u"New Song") != std::u16string::npos && EndsWith(text, lastLine);
    }

    // The write has come to the file, well within its patience: the now-playing writer's first
    // try met the file busy and it pauses before the next; an export read the whole playlist, so
    // its save begins.
    bool cameToTheFile(Output output) const {
        if (output == Output::NowPlaying) {
            return currentTrackLookups() >= 1 && host.workerPauses() >= 1;
        }
        return host.mediaInfoReleased() == static_cast<int>(host.playlist.tracks.size());
    }

    // The write started after `boxesBefore` boxes is over: for the now-playing file, no try is
    // left to come and the writer waits for work; for an export, its question answered and its
    // thread ended.
    bool settled(Output output, std::size_t boxesBefore) {
        return output == Output::NowPlaying ? awaitNowPlaying() : awaitExport(boxesBefore);
    }

    // The one box an output's write may show: none for the now-playing file, the question for
    // an export.
    void expectNoFailureBox(Output output) const {
        const auto boxes = host.boxes();
        if (output == Output::NowPlaying) {
            EXPECT_TRUE(boxes.empty()) << Narrow(boxes.empty() ? L"" : boxes[0].text);
            return;
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, kDoneText);
    }

    std::wstring paths[3];
};

TEST(OutputFileFallback, HeldFileIsWaitedForWithoutABoxThenWrittenInPlace) {
    const struct {
        const char* reader;
        DWORD sharing;
        bool letsGo;   // true: the reader lets go once the write has come to the file
        bool replaced; // true: the write waited and then put a new file in place
    } readers[] = {
        // The file can be neither deleted nor replaced while it is held.
        {"sharing read and write, let go as the write comes", FILE_SHARE_READ | FILE_SHARE_WRITE,
         true, true},
        {"sharing read and write, held throughout", FILE_SHARE_READ | FILE_SHARE_WRITE, false,
         false},
        // The file opens for deletion, but no rename may replace it while it is held.
        {"sharing read, write and delete, held throughout",
         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, false, false},
    };
    for (const auto& reader : readers) {
        for (const auto& out : kOutputs) {
            SCOPED_TRACE(std::string(reader.reader) + ", " + out.name);
            Outputs rig;
            ASSERT_TRUE(rig.start());
            const std::wstring& target = rig.path(out.output);
            WriteBytes(target, kOldFile);
            Reader held(target, reader.sharing);
            ASSERT_TRUE(held.holding());
            const ULONGLONG heldFile = held.index();

            rig.trigger(out.output);
            bool writtenWhileHeld = false;
            ASSERT_TRUE(rig.host.pumpUntil(
                [&] {
                    if (reader.letsGo && rig.cameToTheFile(out.output)) {
                        held.release();
                    }
                    writtenWhileHeld = held.holding();
                    return rig.written(out.output, out.lastLine);
                },
                kSafetyNetMs))
                << "the new document never reached the file";
            ASSERT_TRUE(rig.settled(out.output, 0)) << "the write never ended";

            rig.expectNoFailureBox(out.output);
            EXPECT_EQ(writtenWhileHeld, !reader.replaced);
            EXPECT_EQ(FileIndex(target) != heldFile, reader.replaced);
            const std::wstring leaf = target.substr(target.find_last_of(L'\\') + 1);
            EXPECT_EQ(NamesIn(rig.folder.path()), (std::set<std::wstring>{L"plugin.ini", leaf}));
            held.release();
            rig.host.quit();
        }
    }
}

TEST(OutputFileFallback, NewerNowPlayingUpdateWhileTheFileIsHeldTakesTheWaitingOnesPlace) {
    const char16_t* const notPlaying = u"<now_playing playing=\"0\" timestamp=";
    const struct {
        const char* update;
        UINT message;
        const char16_t* shown; // what the file holds in the end
        bool letGoFirst;       // the reader lets go just before the update: it is written at once
    } updates[] = {
        {"the next song starts", kMsgTrackChanged, u"Next Song", false},
        {"the player stops", kMsgStopped, notPlaying, false},
        {"the player stops as the reader lets go", kMsgStopped, notPlaying, true},
    };
    for (const auto& update : updates) {
        SCOPED_TRACE(update.update);
        Outputs rig;
        ASSERT_TRUE(rig.start());
        const std::wstring& target = rig.path(Output::NowPlaying);
        WriteBytes(target, kOldFile);
        Reader held(target, FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_TRUE(held.holding());

        rig.trigger(Output::NowPlaying);
        ASSERT_TRUE(rig.host.pumpUntil([&] { return rig.cameToTheFile(Output::NowPlaying); },
                                       kSafetyNetMs))
            << "the first try never met the held file"; // so its write waits
        EXPECT_EQ(ReadBytes(target), kOldFile);
        rig.host.playlist.current = 1; // read on this thread only: the forms are finished here
        if (update.letGoFirst) {
            held.release();
        }
        rig.host.send(update.message, 0, 0);
        const auto shows = [&] {
            return ReadUtf16File(target).find(update.shown) != std::u16string::npos;
        };
        ASSERT_TRUE(rig.host.pumpUntil(shows, kSafetyNetMs))
            << "the newer update never reached the file";
        EXPECT_EQ(held.holding(), !update.letGoFirst); // else in place once the wait was over
        // The older write must not come after it: nothing is left to come once no timer is set
        // and the writer waits for work.
        ASSERT_TRUE(rig.awaitNowPlaying()) << "the file never settled";
        EXPECT_TRUE(shows());
        EXPECT_EQ(ReadUtf16File(target).find(u"New Song"), std::u16string::npos);
        EXPECT_TRUE(rig.host.boxes().empty());
        held.release();
    }
}

// GetTempFileNameW refuses a folder longer than 246 characters, so no temporary file can be made
// there; the file itself, with a short name, can still be written.
TEST(OutputFileFallback, FolderOf250CharactersTakesEachOutputInPlace) {
    Outputs rig;
    std::wstring deep = rig.folder.path() + L"\\";
    deep += std::wstring(250 - deep.size(), L'd');
    ASSERT_EQ(deep.size(), 250u);
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr));
    rig.putOutputsIn(deep);
    ASSERT_TRUE(rig.start());
    for (const auto& out : kOutputs) {
        SCOPED_TRACE(out.name);
        const std::wstring& target = rig.path(out.output);
        ASSERT_LE(target.size(), 259u);
        WriteBytes(target, kOldFile);
        const ULONGLONG before = FileIndex(target);
        rig.host.forgetRecords();
        const std::size_t boxesBefore = rig.host.boxes().size();
        rig.trigger(out.output);
        ASSERT_TRUE(
            rig.host.pumpUntil([&] { return rig.written(out.output, out.lastLine); }, kSafetyNetMs))
            << "the new document never reached the file";
        ASSERT_TRUE(rig.settled(out.output, boxesBefore)) << "the write never ended";
        EXPECT_EQ(FileIndex(target), before); // written in place
    }
    const auto boxes = rig.host.boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, kDoneText);
    EXPECT_EQ(boxes[1].text, kDoneText);
    EXPECT_EQ(NamesIn(deep), (std::set<std::wstring>{L"np.xml", L"list.xml", L"p.xhtml"}));
    (void)DeleteFileW((L"\\\\?\\" + deep + L"\\np.xml").c_str());
    (void)DeleteFileW((L"\\\\?\\" + deep + L"\\list.xml").c_str());
    (void)DeleteFileW((L"\\\\?\\" + deep + L"\\p.xhtml").c_str());
    (void)RemoveDirectoryW((L"\\\\?\\" + deep).c_str());
}

} // namespace
