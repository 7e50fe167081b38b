// The writes that meet a stop or a quit on the rare paths: an export written in place when the
// plug-in quits half-way through it, a stop of the player while the now-playing file is held, and
// the last now-playing write at quit meeting a reader. The plug-in's own calls of CreateFileW and
// WriteFile are watched through its imports, so each case acts at the moment it needs, not after
// a guessed time.
#include <cstdio>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "DocumentText_win.h"
#include "HeldFile_win.h"
#include "HostedPlugin_win.h"
#include "ImportPatch_win.h"
#include "LargePlaylist.h"
#include "RefHost_win.h"
#include "TestFolder_win.h"
#include "WatchedCalls_win.h"
#include "base/Handles_win.h"

namespace {

// What the watched imports do; set up by the case before it acts, used on the plug-in's threads.
struct FileCallWatch {
    std::wstring target;      // the output file the case is about
    HANDLE inPlace = nullptr; // the target as the plug-in opened it to write it in place
    // Export case: the first write to the target in place waits here until the quit has begun.
    HANDLE underWay = nullptr; // set by that write
    HANDLE carryOn = nullptr;  // set by the case
    int writesInPlace = 0;
    // Last-write case: the reader that holds the target, and when an open of the target first
    // failed for it.
    Reader* reader = nullptr;
    bool readerLetsGo = false;
    DWORD firstRefusal = 0;
    int refusals = 0;
};
FileCallWatch gWatch;

HANDLE WINAPI WatchedCreateFile(LPCWSTR path, DWORD access, DWORD sharing,
                                LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                HANDLE model) {
    const bool target = path != nullptr && gWatch.target == path;
    // A reader that lets go once the plug-in comes back for the file after a pause (a retry),
    // not within the same try.
    if (target && gWatch.readerLetsGo && gWatch.refusals > 0 &&
        GetTickCount() - gWatch.firstRefusal >= 50) {
        gWatch.reader->release();
    }
    const HANDLE file = Real<CreateFileFunction>("CreateFileW")(path, access, sharing, security,
                                                                disposition, flags, model);
    const DWORD error = GetLastError();
    if (target && file == INVALID_HANDLE_VALUE && error == ERROR_SHARING_VIOLATION) {
        if (gWatch.refusals++ == 0) {
            gWatch.firstRefusal = GetTickCount();
        }
    }
    if (target && file != INVALID_HANDLE_VALUE && disposition == CREATE_ALWAYS) {
        gWatch.inPlace = file;
    }
    SetLastError(error);
    return file;
}

BOOL WINAPI WatchedWriteFile(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written,
                             LPOVERLAPPED overlapped) {
    if (file == gWatch.inPlace && gWatch.underWay != nullptr) {
        if (++gWatch.writesInPlace == 2) { // the first buffer is on disk, the document is not
            (void)SetEvent(gWatch.underWay);
            (void)WaitForSingleObject(gWatch.carryOn, 60000);
        }
    }
    return Real<WriteFileFunction>("WriteFile")(file, bytes, count, written, overlapped);
}

void WatchFileCalls(HMODULE plugin) {
    (void)PatchImport(plugin, "kernel32.dll", "CreateFileW",
                      reinterpret_cast<void*>(&WatchedCreateFile));
    (void)PatchImport(plugin, "kernel32.dll", "WriteFile",
                      reinterpret_cast<void*>(&WatchedWriteFile));
}

// Started with the plug-in's file calls watched from its init on; with noNewFiles, its folders
// take no new files, so that it writes its outputs in place.
bool Started(RefHost& host, bool noNewFiles = false) {
    if (!LoadPlugin(host)) {
        return false;
    }
    WatchFileCalls(host.module());
    if (noNewFiles) {
        (void)PatchImport(host.module(), "kernel32.dll", "GetTempFileNameW",
                          reinterpret_cast<void*>(&NoNewFiles));
    }
    return host.init() == 1;
}

// In a folder that takes no new files an export is written in place. The quit comes while the job
// is half-way through the file, after the first buffer: it must let the job finish the document,
// since the old file is gone already. The other export
// waits for the player meanwhile, so that the quit's closing of its notice shows that the stop
// has been requested when the held write goes on.
TEST(StopAndQuitWrites, QuitDuringAnExportWrittenInPlaceLetsItFinishTheFile) {
    const struct {
        const char* saved;
        int savingCommand;
        int waitingCommand;
        const wchar_t* file;
        const char16_t* lastLine;
    } rows[] = {
        {"XSPF", kMenuExportXml, kMenuExportHtml, L"list.xml", u"</playlist>\n"},
        {"XHTML", kMenuExportHtml, kMenuExportXml, L"p.xhtml", u"</html>\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.saved);
        TestFolder folder;
        RefHost host(LargePlaylist(2000));
        host.playlist.notReadyAnswers = 1; // the first export to ask waits with its notice,
        host.answerBoxesWith([](const MessageBoxCall&) { return 0; }); // left open for the quit
        UseFolder(host, folder);
        WriteBytes(
            folder.file(L"plugin.ini"),
            IniSection(folder.file(L"np.xml"), folder.file(L"list.xml"), folder.file(L"p.xhtml")));
        const std::wstring target = folder.file(row.file);
        WriteBytes(target, kOldFile);
        const KernelHandle underWay = NewEvent();
        const KernelHandle carryOn = NewEvent();
        gWatch = {};
        gWatch.target = target;
        gWatch.underWay = underWay.get();
        gWatch.carryOn = carryOn.get();
        ASSERT_TRUE(Started(host, true));

        host.command(row.waitingCommand);
        ASSERT_TRUE(host.pumpUntil([&] { return host.boxesShown() == 1; }))
            << "the waiting export never showed its notice";
        host.command(row.savingCommand);
        ASSERT_TRUE(host.pumpUntil(
            [&] { return WaitForSingleObject(underWay.get(), 0) == WAIT_OBJECT_0; }, 60000))
            << "the export never wrote its file in place";
        EXPECT_FALSE(EndsWith(ReadUtf16File(target), row.lastLine)); // half-way, as wanted

        std::thread letGo([&] {
            // The quit closes the notice only after it has asked the jobs to stop.
            while (host.boxes()[0].answer == 0) {
                Sleep(1);
            }
            (void)SetEvent(carryOn.get());
        });
        host.quit();
        letGo.join();

        const std::u16string text = ReadUtf16File(target);
        EXPECT_EQ(ReadBytes(target).rfind("\xFF\xFE", 0), 0u);
        EXPECT_TRUE(EndsWith(text, row.lastLine)) << "the file was cut off at " << text.size();
        EXPECT_NE(text.find(u"Song &amp; Title 1999"), std::u16string::npos);
        EXPECT_EQ(host.boxes().size(), 1u); // the notice; the finished job reports nothing
        EXPECT_FALSE(host.calledAfterQuit());
        gWatch.underWay = nullptr;
    }
}

// The shared fixture with one song playing and its now-playing file at np.xml, the file watched.
struct OneSongHost : HostedPlugin {
    OneSongHost()
        : HostedPlugin(Playing(TrackOf(u"C:\\Music\\held.mp3", {{u"TitleTrack", u"New Song"}}))) {
        writeIni(nowPlaying, folder.file(L"list.xml"), folder.file(L"p.xhtml"));
        gWatch = {};
        gWatch.target = nowPlaying;
    }

    bool says(const char16_t* form) const {
        return ReadUtf16File(nowPlaying).find(form) != std::u16string::npos;
    }

    const std::wstring nowPlaying = folder.file(L"np.xml");
};

constexpr char16_t kPlayingForm[] = u"<now_playing playing=\"1\"";
constexpr char16_t kNotPlayingForm[] = u"<now_playing playing=\"0\"";

// Without a reader, a stop within the 100 ms after a track change writes the not-playing form at
// once and the pending timer then writes the playing form. A reader that holds the file across
// both may delay the writes, never change which one the file ends with.
TEST(StopAndQuitWrites, StopWhileTheFileIsHeldKeepsThePendingPlayingWrite) {
    OneSongHost rig;
    RefHost& host = rig.host;
    const std::wstring& nowPlaying = rig.nowPlaying;
    ASSERT_TRUE(Started(host));
    WriteBytes(nowPlaying, kOldFile);
    Reader held(nowPlaying, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(held.holding());

    host.send(kMsgTrackStarted, 0, 0);
    host.send(kMsgStopped, 0, 0);               // no pumping between: well within the 100 ms
    EXPECT_EQ(ReadBytes(nowPlaying), kOldFile); // the not-playing form waits for the file
    // The reader lets go once the timer's playing write has met the file too.
    ASSERT_TRUE(host.pumpUntil([&] { return CurrentTrackLookups(host) >= 1; }))
        << "the pending playing write never ran";
    held.release();
    ASSERT_TRUE(host.pumpUntil([&] { return rig.says(kPlayingForm); }))
        << "the file never took the playing form";
    EXPECT_TRUE(host.boxes().empty());
    host.quit();
}

// At quit the not-playing form is the last write. A reader that holds the file sharing reading
// only (so that not even a plain write could open it) and lets go a moment later does not keep
// the file saying "playing" after the player has closed; one that never lets go cannot be helped,
// and the quit still returns.
TEST(StopAndQuitWrites, LastWriteAtQuitWaitsForAReaderThatLetsGo) {
    for (const bool letsGo : {true, false}) {
        SCOPED_TRACE(letsGo ? "the reader lets go" : "the reader holds on");
        OneSongHost rig;
        RefHost& host = rig.host;
        const std::wstring& nowPlaying = rig.nowPlaying;
        ASSERT_TRUE(Started(host));
        host.send(kMsgTrackStarted, 0, 0);
        ASSERT_TRUE(host.pumpUntil([&] { return rig.says(kPlayingForm); }))
            << "the playing form was never written";

        Reader held(nowPlaying, FILE_SHARE_READ);
        ASSERT_TRUE(held.holding());
        gWatch.reader = &held;
        gWatch.readerLetsGo = letsGo;
        const DWORD before = GetTickCount();
        host.quit();
        const DWORD quitMs = GetTickCount() - before;
        std::printf("quit took %lu ms with the reader %s\n", static_cast<unsigned long>(quitMs),
                    letsGo ? "letting go" : "holding on");

        EXPECT_GE(gWatch.refusals, letsGo ? 1 : 2); // held at the first try, tried again
        const std::u16string text = ReadUtf16File(nowPlaying);
        EXPECT_NE(text.find(letsGo ? kNotPlayingForm : kPlayingForm), std::u16string::npos);
        EXPECT_TRUE(host.boxes().empty());
        held.release();
    }
}

} // namespace
