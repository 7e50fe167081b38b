// Output files whose replace is blocked, or looks as if it might be: a reader that holds the file
// without sharing its deletion, one that shares it but still blocks the rename, a folder too long
// for GetTempFileNameW. The plug-in waits for a busy file without a box, and where the replace
// cannot be made it writes the file in place as a plain write would: never a failure where a plain
// write works, and never an old file lost for a write that was bound to fail. The plug-in's own
// calls of the disk are watched and answered through its imports where a case needs a full disk.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "DocumentText_win.h"
#include "HeldFile_win.h"
#include "HostedPlugin_win.h"
#include "ImportPatch_win.h"
#include "LargePlaylist.h"
#include "WatchedCalls_win.h"

namespace {

// What the watched imports answer; set up by the case before it acts, used on the plug-in's
// threads.
struct FullDisk {
    bool fillsUp = false;    // the plug-in's second write fails, as on a disk that is full
    int writes = 0;          // the plug-in's writes so far
    ULONGLONG freeBytes = 0; // what the volume has left, as GetDiskFreeSpaceExW answers
};
FullDisk gDisk;

BOOL WINAPI FullDiskWriteFile(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written,
                              LPOVERLAPPED overlapped) {
    if (gDisk.fillsUp && ++gDisk.writes == 2) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return Real<WriteFileFunction>("WriteFile")(file, bytes, count, written, overlapped);
}

using FreeSpaceFunction = BOOL(WINAPI*)(LPCWSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);

// A volume with only gDisk.freeBytes left.
BOOL WINAPI NearlyFullVolume(LPCWSTR folder, PULARGE_INTEGER available, PULARGE_INTEGER total,
                             PULARGE_INTEGER free) {
    if (!Real<FreeSpaceFunction>("GetDiskFreeSpaceExW")(folder, available, total, free)) {
        return FALSE;
    }
    for (PULARGE_INTEGER bytes : {available, free}) {
        if (bytes != nullptr) {
            bytes->QuadPart = gDisk.freeBytes;
        }
    }
    return TRUE;
}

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

// A file held past the wait is written in place, which cuts it first: only a new document that
// fits in the room its volume has left, the old file's own bytes counted, is written there; else
// the old file stays as it was and the write fails as a full disk makes it fail.
TEST(OutputFileFallback, HeldFileOnANearlyFullVolumeIsCutOnlyForADocumentThatFits) {
    const std::string largeOld = Utf16File(u"<old>" + std::u16string(8000, u'x') + u"</old>");
    const struct {
        const char* old;
        const std::string& bytes;
        bool written; // the new document fits where the old one is
    } rows[] = {
        {"an old file smaller than the new document", kOldFile, false},
        {"an old file that leaves room enough", largeOld, true},
    };
    for (const auto& row : rows) {
        for (const auto& out : kOutputs) {
            SCOPED_TRACE(std::string(row.old) + ", " + out.name);
            Outputs rig;
            ASSERT_TRUE(rig.start());
            gDisk = {};
            gDisk.freeBytes = 0;
            (void)PatchImport(rig.host.module(), "kernel32.dll", "GetDiskFreeSpaceExW",
                              reinterpret_cast<void*>(&NearlyFullVolume));
            const std::wstring& target = rig.path(out.output);
            WriteBytes(target, row.bytes);
            Reader held(target, FILE_SHARE_READ | FILE_SHARE_WRITE);
            ASSERT_TRUE(held.holding());

            rig.trigger(out.output);
            ASSERT_TRUE(
                rig.host.pumpUntil([&] { return rig.cameToTheFile(out.output); }, kSafetyNetMs))
                << "the write never came to the file";
            ASSERT_TRUE(rig.settled(out.output, 0)) << "the write never ended";

            if (row.written) {
                EXPECT_TRUE(rig.written(out.output, out.lastLine));
                rig.expectNoFailureBox(out.output);
            } else {
                EXPECT_EQ(ReadBytes(target), row.bytes);
                const auto boxes = rig.host.boxes();
                if (out.output == Output::NowPlaying) {
                    EXPECT_TRUE(boxes.empty()); // a failed write of it is never shown
                } else {
                    ASSERT_EQ(boxes.size(), 1u);
                    EXPECT_EQ(boxes[0].text, kFailedExportText);
                }
            }
            EXPECT_EQ(FileIndex(target), held.index()); // in place, or not at all
            const std::wstring leaf = target.substr(target.find_last_of(L'\\') + 1);
            EXPECT_EQ(NamesIn(rig.folder.path()), (std::set<std::wstring>{L"plugin.ini", leaf}));
            held.release();
            rig.host.quit();
        }
    }
}

// A folder of 250 characters: outputs with short names fit in it, but GetTempFileNameW refuses
// any folder longer than 246 characters.
std::wstring DeepFolderIn(const TestFolder& folder) {
    std::wstring deep = folder.path() + L"\\";
    deep += std::wstring(250 - deep.size(), L'd');
    return deep;
}

// Each output is still written whole to a temporary file beside it, put in its place at the end.
TEST(OutputFileFallback, FolderOf250CharactersGetsATemporaryFileForEachOutput) {
    Outputs rig;
    const std::wstring deep = DeepFolderIn(rig.folder);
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
        EXPECT_NE(FileIndex(target), before); // replaced by a whole new file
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

// The disk fills up after the first buffer of the export of a long playlist there: the old file
// stays byte for byte, and nothing is left beside it.
TEST(OutputFileFallback, FolderOf250CharactersKeepsTheOldFileWhenTheDiskFillsUp) {
    Outputs rig;
    rig.host.playlist = LargePlaylist(2000);
    const std::wstring deep = DeepFolderIn(rig.folder);
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr));
    rig.putOutputsIn(deep);
    ASSERT_TRUE(rig.start());
    gDisk = {};
    gDisk.fillsUp = true;
    (void)PatchImport(rig.host.module(), "kernel32.dll", "WriteFile",
                      reinterpret_cast<void*>(&FullDiskWriteFile));
    const std::wstring& target = rig.path(Output::Xspf);
    WriteBytes(target, kOldFile);

    rig.trigger(Output::Xspf);
    ASSERT_TRUE(rig.settled(Output::Xspf, 0)) << "the export never ended";

    EXPECT_EQ(gDisk.writes, 2) << "the disk never filled up";
    const auto boxes = rig.host.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kFailedExportText);
    EXPECT_EQ(ReadBytes(target), kOldFile);
    EXPECT_EQ(NamesIn(deep), std::set<std::wstring>{L"list.xml"});
    (void)DeleteFileW((L"\\\\?\\" + target).c_str());
    (void)RemoveDirectoryW((L"\\\\?\\" + deep).c_str());
}

} // namespace
