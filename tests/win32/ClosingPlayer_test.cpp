// The player closing while an export meets a slow disk: the quit waits for a file that is being
// written, flushed or replaced, and gives up only on a job stuck elsewhere. Each slow save runs
// in a child process of this test that ends as a closing player ends, right after the quit; the
// folder is looked at once it has gone. The slow disk is the plug-in's own WriteFile and
// FlushFileBuffers, watched through its imports: one call stalls after the quit has begun.
// The player closing inside one of the plug-in's boxes or dialogs runs in a child process too.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <ios>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "CallIn_win.h"
#include "DocumentText_win.h"
#include "HostedPlugin_win.h"
#include "ImportPatch_win.h"
#include "LargePlaylist.h"
#include "RefHost_win.h"
#include "TestFolder_win.h"
#include "WatchedCalls_win.h"

namespace {

constexpr wchar_t kChildSwitch[] = L"--closing-player=";
// Longer than the quit's patience with a job stuck inside a host call (5 s): a share that
// answers late, a USB stick busy with its own writes.
constexpr DWORD kStallMs = 6500;

// Where a slow save stalls.
enum class Stall { WriteInPlace, WriteOfTheTemporaryFile, FlushOfTheTemporaryFile };

// What the watched imports do in the child; set up before the plug-in starts, used on the job's
// thread.
struct SlowDisk {
    Stall stall = Stall::WriteInPlace;
    std::wstring target;
    std::wstring folder;      // the target's, with its separator: the temporary file is made there
    HANDLE written = nullptr; // the file the stall is about: the target in place, or the temporary
    int writes = 0;
    bool stalled = false;
    HANDLE underWay = nullptr;   // set by the stalling call when it is reached
    HANDLE quitBegins = nullptr; // set by the child's main thread just before the quit
};
SlowDisk gDisk;

// The export is under way; once the quit has begun, the call takes the stall's time.
void StallOnce() {
    if (gDisk.stalled) {
        return;
    }
    gDisk.stalled = true;
    (void)SetEvent(gDisk.underWay);
    (void)WaitForSingleObject(gDisk.quitBegins, kSafetyNetMs);
    Sleep(kStallMs);
}

HANDLE WINAPI WatchedCreateFile(LPCWSTR path, DWORD access, DWORD sharing,
                                LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                HANDLE model) {
    const HANDLE file = Real<CreateFileFunction>("CreateFileW")(path, access, sharing, security,
                                                                disposition, flags, model);
    const DWORD error = GetLastError();
    const bool inPlace = path != nullptr && gDisk.target == path;
    const bool temporary =
        path != nullptr && !inPlace && std::wstring(path).rfind(gDisk.folder, 0) == 0;
    const bool watched = gDisk.stall == Stall::WriteInPlace ? inPlace : temporary;
    if (watched && disposition == CREATE_ALWAYS && file != INVALID_HANDLE_VALUE) {
        gDisk.written = file;
    }
    SetLastError(error);
    return file;
}

BOOL WINAPI WatchedWriteFile(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written,
                             LPOVERLAPPED overlapped) {
    // The second buffer: the first is on disk (in place, the old document is gone already).
    if (gDisk.stall != Stall::FlushOfTheTemporaryFile && file == gDisk.written &&
        ++gDisk.writes == 2) {
        StallOnce();
    }
    return Real<WriteFileFunction>("WriteFile")(file, bytes, count, written, overlapped);
}

BOOL WINAPI WatchedFlush(HANDLE file) {
    if (gDisk.stall == Stall::FlushOfTheTemporaryFile) {
        StallOnce(); // the export's first flush: its temporary file, whole and closed next
    }
    return Real<FlushFunction>("FlushFileBuffers")(file);
}

struct SlowSave {
    const char* name;
    Stall stall;
    const wchar_t* folder; // of the target, inside the test's folder
    bool newDocument;      // the save ends with the new document in place, else the old file stays
};

std::wstring TargetFolder(const std::wstring& testFolder, const SlowSave& save) {
    return testFolder + L"\\" + save.folder;
}

// The child: the plug-in exports into the prepared folder, the player closes during the slow
// call, and the process ends right after the quit, noting how long the quit took.
[[noreturn]] void RunClosingPlayer(const SlowSave& save, const std::wstring& testFolder) {
    const KernelHandle underWay = NewEvent();
    const KernelHandle quitBegins = NewEvent();
    gDisk.stall = save.stall;
    gDisk.folder = TargetFolder(testFolder, save) + L"\\";
    gDisk.target = gDisk.folder + L"list.xml";
    gDisk.underWay = underWay.get();
    gDisk.quitBegins = quitBegins.get();
    RefHost host(LargePlaylist(2000));
    host.answers.defaultFolder = std::u16string(testFolder.begin(), testFolder.end());
    host.answers.iniPath = host.answers.defaultFolder + u"\\plugin.ini";
    if (!LoadPlugin(host)) {
        ExitProcess(2);
    }
    HMODULE const plugin = host.module();
    (void)PatchImport(plugin, "kernel32.dll", "CreateFileW",
                      reinterpret_cast<void*>(&WatchedCreateFile));
    (void)PatchImport(plugin, "kernel32.dll", "WriteFile",
                      reinterpret_cast<void*>(&WatchedWriteFile));
    (void)PatchImport(plugin, "kernel32.dll", "FlushFileBuffers",
                      reinterpret_cast<void*>(&WatchedFlush));
    if (save.stall == Stall::WriteInPlace) {
        // A folder that takes no new files: the export is written in place.
        (void)PatchImport(plugin, "kernel32.dll", "GetTempFileNameW",
                          reinterpret_cast<void*>(&NoNewFiles));
    }
    if (host.init() != 1) {
        ExitProcess(3);
    }
    host.command(kMenuExportXml);
    if (!host.pumpUntil([&] { return WaitForSingleObject(underWay.get(), 0) == WAIT_OBJECT_0; })) {
        ExitProcess(4);
    }
    const DWORD before = GetTickCount();
    (void)SetEvent(quitBegins.get());
    host.quit();
    const std::string quitMs = std::to_string(GetTickCount() - before);
    WriteBytes(testFolder + L"\\quit-ms.txt", quitMs);
    ExitProcess(0); // as the player ends: whatever of the plug-in still ran ends with it
}

// The row this process runs as a child, or -1 in the test itself.
int ChildRow(std::wstring& folder) {
    const std::wstring line = GetCommandLineW();
    const std::size_t at = line.find(kChildSwitch);
    if (at == std::wstring::npos) {
        return -1;
    }
    const std::size_t row = at + std::size(kChildSwitch) - 1;
    const std::size_t quote = line.find(L'"', row);
    folder = line.substr(quote + 1, line.find(L'"', quote + 1) - quote - 1);
    return std::stoi(line.substr(row, quote - row));
}

// In a child process that this test case started: runs the row its command line names, which
// ends the process. In the test itself: nothing.
template <typename Row, std::size_t N>
void RunRowIfChild(const Row (&rows)[N], void (*run)(const Row&, const std::wstring&)) {
    std::wstring folder;
    const int row = ChildRow(folder);
    if (row >= 0) {
        run(rows[row], folder);
    }
}

constexpr DWORD kNoChild = 0xFFFFFFFF; // the child did not start, or ran into the safety net

// Runs this test case in a child process that closes the player as the row says; the child's
// exit code (0: success) once it has ended of itself, kNoChild otherwise.
DWORD RunChild(int row, const std::wstring& folder) {
    wchar_t self[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(test.test_suite_name()) + "." + test.name();
    std::wstring line = L"\"" + std::wstring(self, length) + L"\" --gtest_filter=" +
                        std::wstring(filter.begin(), filter.end()) + L" " + kChildSwitch +
                        std::to_wstring(row) + L" \"" + folder + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &child)) {
        return kNoChild;
    }
    const KernelHandle process(child.hProcess);
    const KernelHandle thread(child.hThread);
    if (WaitForSingleObject(process.get(), kSafetyNetMs) != WAIT_OBJECT_0) {
        (void)TerminateProcess(process.get(), 9);
        return kNoChild;
    }
    DWORD code = kNoChild;
    return GetExitCodeProcess(process.get(), &code) ? code : kNoChild;
}

const SlowSave kSlowSaves[] = {
    {"a write of the file in place", Stall::WriteInPlace, L"closed", true},
    {"a write of the temporary file", Stall::WriteOfTheTemporaryFile, L"out", false},
    {"the flush of the temporary file", Stall::FlushOfTheTemporaryFile, L"out", true},
};

// A save that writes the file in place runs to its end, one that flushes its temporary file is
// waited for and put in place, and one still writing its temporary file is given up once that
// write returns: the player's closing leaves a whole document, the new one or the old, and nothing
// beside it, however long the disk takes.
TEST(ClosingPlayer, QuitDuringASlowSaveLeavesAWholeDocumentAndNoTemporaryFile) {
    RunRowIfChild(kSlowSaves, RunClosingPlayer);
    for (int row = 0; row < static_cast<int>(std::size(kSlowSaves)); ++row) {
        const SlowSave& save = kSlowSaves[row];
        SCOPED_TRACE(save.name);
        TestFolder folder;
        const std::wstring targetFolder = TargetFolder(folder.path(), save);
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + targetFolder).c_str(), nullptr));
        const std::wstring target = targetFolder + L"\\list.xml";
        WriteBytes(folder.file(L"plugin.ini"),
                   IniSection(folder.file(L"np.xml"), target, folder.file(L"p.xhtml")));
        WriteBytes(target, kOldFile);

        ASSERT_EQ(RunChild(row, folder.path()), 0u)
            << "the closing player did not end as it should";

        if (save.newDocument) {
            const std::u16string text = ReadUtf16File(target);
            EXPECT_EQ(ReadBytes(target).rfind("\xFF\xFE", 0), 0u);
            EXPECT_TRUE(EndsWith(text, u"</playlist>\n")) << "cut off at " << text.size();
            EXPECT_NE(text.find(u"Song &amp; Title 1999"), std::u16string::npos);
        } else {
            EXPECT_EQ(ReadBytes(target), kOldFile);
        }
        EXPECT_EQ(NamesIn(targetFolder), std::set<std::wstring>{L"list.xml"});
        std::printf("%s: the quit took %s ms\n", save.name,
                    ReadBytes(folder.file(L"quit-ms.txt")).c_str());
        // The deep folder is removed here, as the test folder's own removal cannot name it.
        (void)DeleteFileW((L"\\\\?\\" + target).c_str());
        (void)RemoveDirectoryW((L"\\\\?\\" + targetFolder).c_str());
    }
}

// A playlist of one song that plays nowhere: the exports' walk reads it.
Playlist OneSong() {
    Playlist playlist;
    playlist.tracks = {TrackOf(u"C:\\Music\\one.mp3", {{u"TitleTrack", u"One"}})};
    return playlist;
}

// The quit's wait serves messages sent to the player window, and so the host's menu commands: an
// export command that arrives then, while a job stuck inside the host keeps the quit waiting,
// starts no job, writes nothing and asks nothing.
TEST(ClosingPlayer, ExportCommandDuringTheQuitStartsNoJob) {
    HostedPlugin plugin(OneSong());
    RefHost& host = plugin.host;
    const std::wstring page = plugin.folder.file(L"p.xhtml");
    plugin.writeIni(plugin.folder.file(L"np.xml"), plugin.folder.file(L"list.xml"), page);
    ASSERT_TRUE(plugin.start());
    host.holdCalls(HostOp::IsPlaylistInfoReady);
    host.command(kMenuExportXml);
    ASSERT_TRUE(host.pumpUntil([&] { return host.heldCalls() == 1; }))
        << "the job never asked whether the player is ready";
    const std::size_t callsBefore = host.calls().size();
    const DWORD playerThread = GetCurrentThreadId();

    constexpr UINT kChooseExportHtml = WM_USER + 600; // the host's menu, as a sent message
    std::atomic<bool> quitting{false};
    bool servedInQuit = false;
    host.watchPlayerMessages([&](const PlayerMessage& message) {
        if (message.message == kChooseExportHtml) {
            servedInQuit = quitting.load();
            host.command(kMenuExportHtml);
        }
    });
    quitting = true;
    std::thread menu([&] { (void)SendMessageW(host.window(), kChooseExportHtml, 0, 0); });
    host.quit();
    quitting = false;
    menu.join();
    host.releaseHeldCalls();

    EXPECT_TRUE(servedInQuit) << "the command never reached the plug-in during the quit";
    const std::vector<HostCall> calls = host.calls();
    for (std::size_t i = callsBefore; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].thread, playerThread)
            << "a job asked the host for operation " << calls[i].op;
    }
    EXPECT_FALSE(FileExists(page));
    EXPECT_TRUE(host.boxes().empty());
}

// A job that the quit gave up on while the host looked up a track ends once the lookup returns:
// it does not read that track, asks the host nothing more and touches no file.
TEST(ClosingPlayer, JobGivenUpInsideATrackLookupAsksNothingMore) {
    HostedPlugin plugin(OneSong());
    RefHost& host = plugin.host;
    const std::wstring list = plugin.folder.file(L"list.xml");
    plugin.writeIni(plugin.folder.file(L"np.xml"), list, plugin.folder.file(L"p.xhtml"));
    ASSERT_TRUE(plugin.start());
    host.holdCalls(HostOp::GetTrackFile);
    host.command(kMenuExportXml);
    ASSERT_TRUE(host.pumpUntil([&] { return host.heldCalls() == 1; }))
        << "the job never looked up a track";
    const ThreadWatch job(host.calls().back().thread);

    host.quit();
    host.releaseHeldCalls();
    ASSERT_TRUE(job.opened());
    ASSERT_TRUE(host.pumpUntil([&] { return job.ended(); })) << "the job never ended";

    EXPECT_FALSE(host.calledAfterQuit());
    EXPECT_EQ(host.mediaInfoCreated(), 0);
    EXPECT_FALSE(FileExists(list));
    EXPECT_TRUE(host.boxes().empty());
}

// ---------------------------------------------------------------------------------------------
// The player closing inside one of the plug-in's modal loops: each row runs in a child process
// that opens the loop as a user does and, once it is on screen, closes the player from inside it,
// by a message the loop's own dispatch delivers to the player window.

enum class Loop { AboutBox, ConfigDialog, SaveDialog, CannotOpenBox };

struct LoopCase {
    const char* name;
    Loop loop;
};

const LoopCase kLoops[] = {
    {"the About box", Loop::AboutBox},
    {"the configuration dialog", Loop::ConfigDialog},
    {"Browse's save-file dialog", Loop::SaveDialog},
    {"the box of a track change the now-playing folder is gone for", Loop::CannotOpenBox},
};

constexpr wchar_t kConfigCaption[] = L"Brenvo Export configuration";
constexpr int kNowPlayingBrowse = 1002;
constexpr UINT kClosePlayer = WM_USER + 700; // the player begins to close

// What the child's hooks and answerers share. The box may be shown on any thread of the process,
// the dialogs come on the player's.
struct LoopChild {
    Loop loop = Loop::AboutBox;
    HWND player = nullptr;
    HWND config = nullptr;             // the configuration dialog under the save dialog
    std::atomic<HWND> window{nullptr}; // the loop's own, once on screen
};
LoopChild gLoopChild;

void CloseThePlayerInside(HWND loopWindow) {
    if (gLoopChild.window.exchange(loopWindow) == nullptr) {
        (void)PostMessageW(gLoopChild.player, kClosePlayer, 0, 0);
    }
}

bool IsDialog(HWND window) {
    wchar_t className[8] = {};
    return GetClassNameW(window, className, 8) != 0 && std::wcscmp(className, L"#32770") == 0;
}

// Sees the configuration dialog and the save-file dialog appear on the player's thread.
LRESULT CALLBACK WatchDialogs(int code, WPARAM wParam, LPARAM lParam) {
    const auto window = reinterpret_cast<HWND>(wParam);
    if (code == HCBT_ACTIVATE && IsDialog(window)) {
        wchar_t caption[64] = {};
        (void)GetWindowTextW(window, caption, 64);
        const bool config = std::wcscmp(caption, kConfigCaption) == 0;
        if (config && gLoopChild.loop == Loop::ConfigDialog) {
            CloseThePlayerInside(window);
        } else if (config && gLoopChild.loop == Loop::SaveDialog && gLoopChild.config == nullptr) {
            gLoopChild.config = window;
            // Posted, so that the save dialog's own loop runs what follows.
            (void)PostMessageW(GetDlgItem(window, kNowPlayingBrowse), BM_CLICK, 0, 0);
        } else if (!config && gLoopChild.config != nullptr) {
            CloseThePlayerInside(window);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The plug-in's image in the child, from its load on, mapped or not.
std::uintptr_t gImageBegin = 0;
std::uintptr_t gImageEnd = 0;

void NoteImage(HMODULE module) {
    const auto base = reinterpret_cast<const BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    gImageBegin = reinterpret_cast<std::uintptr_t>(base);
    gImageEnd = gImageBegin + nt->OptionalHeader.SizeOfImage;
}

// The child ends at once with the fault's code: at any fault in the plug-in's image, before a
// handler could swallow it (the system's own guard around timer callbacks would), and at any
// other fault nothing handles, where Wine would start its debugger and keep the process waiting.
LONG WINAPI EndWithTheFault(EXCEPTION_POINTERS* fault) {
    (void)TerminateProcess(GetCurrentProcess(), fault->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// The plug-in raises nothing from its own image (its C++ exceptions are raised by the system's
// code), so whatever arises there is a fault: running from its unmapped image faults as an
// access violation, and as an illegal instruction under the i686 emulation.
LONG WINAPI EndAtAFaultInThePlugin(EXCEPTION_POINTERS* fault) {
    const auto at = reinterpret_cast<std::uintptr_t>(fault->ExceptionRecord->ExceptionAddress);
    return at >= gImageBegin && at < gImageEnd ? EndWithTheFault(fault) : EXCEPTION_CONTINUE_SEARCH;
}

// The child: opens the row's loop and, inside it, closes the player as a closing player does:
// the plug-in's quit, its unloading, the end of the player's message loop. Its exit code: 0 when
// it got through that, 2 or 3 when the plug-in did not start, 5 when the quit left the loop's
// window open, 6 when the plug-in called the host after its quit, and a fault's own code (an
// access violation's 0xc0000005, an illegal instruction's 0xc000001d) when code faulted.
[[noreturn]] void RunClosingInLoop(const LoopCase& row, const std::wstring& testFolder) {
    (void)SetUnhandledExceptionFilter(EndWithTheFault);
    (void)AddVectoredExceptionHandler(1, EndAtAFaultInThePlugin);
    RefHost host(OneSong());
    host.playlist.current = 0; // playing, so that a track change writes the song
    host.answers.defaultFolder = std::u16string(testFolder.begin(), testFolder.end());
    host.answers.iniPath = host.answers.defaultFolder + u"\\plugin.ini";
    host.answers.systemSaveDialogs = row.loop == Loop::SaveDialog;
    gLoopChild.loop = row.loop;
    gLoopChild.player = host.window();
    DWORD code = 0;
    host.answerBoxesWith([](const MessageBoxCall& box) {
        CloseThePlayerInside(box.box);
        return 0; // left open for the quit
    });
    host.watchPlayerMessages([&](const PlayerMessage& message) {
        if (message.message != kClosePlayer) {
            return;
        }
        host.quit();
        for (HWND window : {gLoopChild.window.load(), gLoopChild.config}) {
            code = IsWindowVisible(window) ? 5 : code;
        }
        host.unload();
        PostQuitMessage(0);
    });
    const WindowsHook watch(SetWindowsHookExW(WH_CBT, WatchDialogs, nullptr, GetCurrentThreadId()));
    if (!LoadPlugin(host)) {
        ExitProcess(2);
    }
    NoteImage(host.module());
    if (host.init() != 1) {
        ExitProcess(3);
    }
    // Read by the init; what the test finds there afterwards is what the quit saved.
    (void)DeleteFileW((testFolder + L"\\plugin.ini").c_str());
    switch (row.loop) {
    case Loop::AboutBox:
        host.about();
        break;
    case Loop::ConfigDialog:
    case Loop::SaveDialog:
        host.command(kMenuConfiguration);
        break;
    case Loop::CannotOpenBox:
        (void)host.send(kMsgTrackStarted, 0, 0); // the write its timer starts finds no folder
        break;
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        (void)TranslateMessage(&message);
        (void)CallIn(&DispatchMessageW, &message);
    }
    ExitProcess(host.calledAfterQuit() ? 6 : code);
}

// A player that closes inside one of the plug-in's modal loops ends as it would outside them: the
// quit closes the box or the dialog (Browse is cancelled), saves the settings, and the loop's
// return into the plug-in after the unloading runs in code that is still there.
TEST(ClosingPlayer, QuitAndUnloadInsideAModalLoopCloseItAndThePlayerEndsNormally) {
    RunRowIfChild(kLoops, RunClosingInLoop);
    for (int row = 0; row < static_cast<int>(std::size(kLoops)); ++row) {
        SCOPED_TRACE(kLoops[row].name);
        TestFolder folder;
        const std::string ini = IniSection(folder.file(L"gone\\np.xml"), folder.file(L"list.xml"),
                                           folder.file(L"page.xhtml"));
        WriteBytes(folder.file(L"plugin.ini"), ini);

        const DWORD code = RunChild(row, folder.path());

        EXPECT_EQ(code, 0u) << "the closing player ended with 0x" << std::hex << code;
        EXPECT_EQ(ReadBytes(folder.file(L"plugin.ini")), ini) << "the quit saved no settings";
    }
}

} // namespace
