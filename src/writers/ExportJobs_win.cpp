// The export job frame: the starters and the shutdown stop on the user-interface thread, and
// one worker thread per job that waits for the player, walks the playlist into its document,
// saves it and reports the outcome in message boxes owned by the player window.
#include "writers/ExportJobs.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "base/Handles_win.h"
#include "base/PinModule_win.h"
#include "base/WideText_win.h"
#include "host/Host.h"
#include "host/PluginModule_win.h"
#include "settings/ExportSettings.h"
#include "writers/BusyPolicy.h"
#include "writers/PlaylistWalk.h"
#include "writers/XhtmlDocument.h"
#include "writers/XspfDocument.h"
#include "files/FileSave.h"
#include "files/FileSink.h"

namespace {

constexpr wchar_t kCaption[] = L"Brenvo Export";
constexpr wchar_t kNotReadyText[] =
    L"The player is not done querying information from all songs.\nPlease wait...";
constexpr wchar_t kDoneText[] = L"Done creating file.\n\nDo you want to open the file?";
constexpr wchar_t kCannotOpenText[] = L"Failed to open file for writing.";
constexpr wchar_t kFailedText[] = L"Failed export.";
constexpr wchar_t kNoThreadText[] = L"Failed to create export thread!";

constexpr DWORD kReadyPollMs = 500;
constexpr DWORD kStopWaitMs = 5000; // a job still running by then is stuck inside a host call
constexpr DWORD kStopPollMs = 50;   // how often the stop looks for a message box to close

// COM on the calling thread while this lives, as the shell asks of its callers: it may hand a
// file to a handler that COM activates. Apartment-threaded, without the old OLE1 DDE window.
class ComApartment {
  public:
    ComApartment() noexcept
        : initialised(SUCCEEDED(
              CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() {
        if (initialised) {
            CoUninitialize();
        }
    }

  private:
    bool initialised; // false (refused, or another apartment already here): the shell goes on
};

struct JobThread {
    KernelHandle thread;
    DWORD id;
};

// The running marker of each kind: the thread of its job, set by the starter before the job
// runs and cleared by the job as its last act. The handle itself is owned by gJobThreads.
std::atomic<HANDLE> gXmlRunning{nullptr};
std::atomic<HANDLE> gHtmlRunning{nullptr};

// Every job thread not yet known to have ended; user-interface thread only.
std::vector<JobThread> gJobThreads;

// Set by StopExportJobs: jobs see the flag before each host call and message box, and the
// manual-reset event ends their readiness pause at once. Made by the first start.
std::atomic<bool> gStopRequested{false};
KernelHandle gStopEvent;

bool StopRequested() noexcept {
    return gStopRequested.load();
}

// Step 1 of a job: true once the player has read the information of every entry, false when
// the job is being stopped. One notice, then a question every 500 ms for as long as it takes.
bool WaitUntilReady(HWND window) noexcept {
    if (StopRequested()) {
        return false;
    }
    if (CallHost(HostOp::IsPlaylistInfoReady) != 0) {
        return true;
    }
    if (StopRequested()) {
        return false;
    }
    (void)MessageBoxW(window, kNotReadyText, kCaption, MB_ICONINFORMATION | MB_OK);
    while (!StopRequested() && CallHost(HostOp::IsPlaylistInfoReady) == 0) {
        // Times out in the normal case; the stop event only cuts the pause short.
        (void)WaitForSingleObject(gStopEvent.get(), kReadyPollMs);
    }
    return !StopRequested();
}

// Step 5: saves the document, waiting on this job's thread while another program holds the file
// (the busy policy: a new try every 100 ms, and the last one writes the file in place). A stop
// ends the wait at once, and a save still on its temporary file at its next buffer; a save that
// writes the target itself runs to its end, so that the file is never left cut off.
int SaveExport(const XmlNodeHandle& root, const std::u16string& path, XmlLayout layout) {
    BusyPolicy busy;
    for (;;) {
        const std::uint32_t now = GetTickCount();
        FileSaveOptions options;
        options.lastTry = busy.lastTry(now);
        options.stop = &gStopRequested;
        const int result = SaveTreeToFile(root, path, layout, options);
        if (result != kFileBusy) {
            return result;
        }
        busy.sawBusy(now);
        if (WaitForSingleObject(gStopEvent.get(), BusyPolicy::kRetryMs) != WAIT_TIMEOUT ||
            StopRequested()) {
            return kXmlWriteFailed; // not reported: the plug-in is being shut down
        }
    }
}

// Step 6: tells the user what saveToFile returned and, on Yes, opens what was written.
void Report(HWND window, int result, const std::u16string& path) noexcept {
    if (StopRequested()) {
        return;
    }
    if (result == kXmlSaved) {
        const int answer = MessageBoxW(window, kDoneText, kCaption, MB_YESNO);
        // A question closed by the shutdown reads as No; the file is not opened then.
        if (answer == IDYES && !StopRequested()) {
            const ComApartment com;
            // Not examined: nothing is shown when the shell cannot open the file.
            (void)ShellExecuteW(nullptr, L"open", AsWide(path.c_str()), nullptr, nullptr,
                                SW_SHOWDEFAULT);
        }
        return;
    }
    const wchar_t* const text = result == kXmlCannotOpen ? kCannotOpenText : kFailedText;
    (void)MessageBoxW(window, text, kCaption, MB_ICONERROR | MB_OK);
}

// Steps 1 to 6 of a job. The tree is freed before the report, so a question left open does
// not hold the whole playlist in memory.
template <typename Document>
void RunJob(HWND window, SettingId output) noexcept {
    if (!WaitUntilReady(window)) {
        return;
    }
    std::u16string path;
    int result = kXmlWriteFailed;
    try {
        Document document;
        if (!WalkPlaylist(document, gStopRequested) || StopRequested()) {
            return;
        }
        path = gExportSettings.copy(output); // the one copy: the file written is the one offered
        result = SaveExport(document.Root(), path, Document::kLayout);
    } catch (...) {
        result = kXmlWriteFailed; // the document did not fit in memory: a failed export
    }
    Report(window, result, path);
}

DWORD WINAPI XmlExportJob(LPVOID window) noexcept {
    RunJob<XspfDocument>(static_cast<HWND>(window), SettingId::XmlExportPath);
    gXmlRunning.store(nullptr); // step 7: after the last box and the shell call
    return 0;
}

DWORD WINAPI HtmlExportJob(LPVOID window) noexcept {
    RunJob<XhtmlDocument>(static_cast<HWND>(window), SettingId::HtmlExportPath);
    gHtmlRunning.store(nullptr);
    return 0;
}

bool Ended(const JobThread& job) noexcept {
    return WaitForSingleObject(job.thread.get(), 0) == WAIT_OBJECT_0;
}

void ForgetEndedThreads() noexcept {
    gJobThreads.erase(std::remove_if(gJobThreads.begin(), gJobThreads.end(), Ended),
                      gJobThreads.end());
}

void ShowNoThread() noexcept {
    (void)MessageBoxW(gPlayerWindow, kNoThreadText, kCaption, MB_ICONINFORMATION | MB_OK);
}

void Start(std::atomic<HANDLE>& running, LPTHREAD_START_ROUTINE job) {
    if (running.load() != nullptr) {
        return;
    }
    ForgetEndedThreads();
    gJobThreads.reserve(gJobThreads.size() + 1); // may throw; then nothing has started
    if (gStopEvent.get() == nullptr) {
        gStopEvent.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    }
    if (gStopEvent.get() == nullptr) {
        ShowNoThread(); // a job that could not be stopped at shutdown is not started
        return;
    }
    // Made suspended so that the marker is set before the job could possibly clear it.
    DWORD id = 0;
    KernelHandle thread(CreateThread(nullptr, 0, job, gPlayerWindow, CREATE_SUSPENDED, &id));
    if (thread.get() == nullptr) {
        ShowNoThread();
        return;
    }
    // The player's own threads go first: a job is background work. Only a wish, so a refusal
    // changes nothing.
    (void)SetThreadPriority(thread.get(), THREAD_PRIORITY_BELOW_NORMAL);
    running.store(thread.get());
    if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
        // It never ran a line of the job, so ending it here is safe; the kind stays idle.
        (void)TerminateThread(thread.get(), 0);
        (void)WaitForSingleObject(thread.get(), INFINITE);
        running.store(nullptr);
        ShowNoThread();
        return;
    }
    gJobThreads.push_back({std::move(thread), id});
}

// Answers a message box of a job thread with its own way out: No for the question, OK for
// the notices. Called for each top-level window of that thread.
BOOL CALLBACK CloseJobBox(HWND window, LPARAM /*unused*/) noexcept {
    wchar_t className[8] = {};
    if (GetClassNameW(window, className, 8) != 0 && std::wcscmp(className, L"#32770") == 0) {
        const int answer = GetDlgItem(window, IDNO) != nullptr ? IDNO : IDOK;
        // Fails only when the box is already gone, which is what was wanted.
        (void)PostMessageW(window, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
    }
    return TRUE;
}

// Waits until every job thread has ended, closing the boxes they show (all at once: under
// some window systems a box takes a while to go) and serving the messages that those boxes
// send to this thread's windows (an owned box disables and enables the player window), so
// that no thread waits for the other. False at the deadline.
bool AwaitJobs(ULONGLONG deadline) noexcept {
    for (;;) {
        HANDLE running = nullptr;
        for (const JobThread& job : gJobThreads) {
            if (!Ended(job)) {
                running = job.thread.get();
                (void)EnumThreadWindows(job.id, CloseJobBox, 0); // FALSE only: no windows
            }
        }
        if (running == nullptr) {
            return true;
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) {
            return false;
        }
        const auto pause = static_cast<DWORD>(std::min<ULONGLONG>(kStopPollMs, deadline - now));
        (void)MsgWaitForMultipleObjects(1, &running, FALSE, pause, QS_SENDMESSAGE);
        MSG message;
        // Serves sent messages only; posted ones stay queued for the host's own loop.
        (void)PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

} // namespace

void StartXmlExport() {
    Start(gXmlRunning, XmlExportJob);
}

void StartHtmlExport() {
    Start(gHtmlRunning, HtmlExportJob);
}

void StopExportJobs() {
    ForgetEndedThreads();
    if (gJobThreads.empty()) {
        return;
    }
    gStopRequested.store(true);
    // The flag alone stops a job too, one readiness pause later, should this ever fail.
    (void)SetEvent(gStopEvent.get());
    const bool allEnded = AwaitJobs(GetTickCount64() + kStopWaitMs);
    gJobThreads.clear(); // closing the handle of a thread that still runs does not stop it
    if (!allEnded) {
        // A job stuck inside the host runs on once the call returns, sees the stop and ends:
        // its code must still be there then. The stop stays set for it, so a job started by
        // a later init of this same process would end at once.
        PinModule();
        return;
    }
    gStopRequested.store(false);
    (void)ResetEvent(gStopEvent.get()); // set by us a moment ago; ready for a later init
}
