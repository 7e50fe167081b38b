// The export job frame: the starters and the shutdown stop on the user-interface thread, and
// one worker thread per job that waits for the player, walks the playlist into its document,
// saves it and reports the outcome in message boxes owned by the player window.
#include "exports/ExportJobs.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Handles_win.h"
#include "base/PinModule_win.h"
#include "base/WideText_win.h"
#include "host/Host.h"
#include "host/PluginModule_win.h"
#include "files/JobPhase.h"
#include "exports/PlaylistWalk.h"
#include "exports/XhtmlDocument.h"
#include "exports/XspfDocument.h"
#include "files/BusyPolicy.h"
#include "files/FileSave.h"
#include "settings/ExportSettings.h"

namespace {

constexpr wchar_t kCaption[] = L"Brenvo Export";
constexpr wchar_t kNotReadyText[] =
    L"The player is not done querying information from all songs.\nPlease wait...";
constexpr wchar_t kDoneText[] = L"Done creating file.\n\nDo you want to open the file?";
constexpr wchar_t kCannotOpenText[] = L"Failed to open file for writing.";
constexpr wchar_t kFailedText[] = L"Failed export.";
constexpr wchar_t kNoThreadText[] = L"Failed to create export thread!";

constexpr DWORD kReadyPollMs = 500;
// A job still running by then outside file work is stuck inside a host call; one in file work is
// waited for until that work ends.
constexpr DWORD kStopWaitMs = 5000;
constexpr DWORD kStopPollMs = 50; // how often the stop looks for a message box to close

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
    std::shared_ptr<JobPhase> phase; // shared with the job, which may outlive a quit that gave up
};

// The running marker of each kind: the thread of its job, set by the starter before the job
// runs and cleared by the job as its last act. The handle itself is owned by gJobThreads.
std::atomic<HANDLE> gXmlRunning{nullptr};
std::atomic<HANDLE> gHtmlRunning{nullptr};

// Every job thread of this init not yet known to have ended; user-interface thread only.
std::vector<JobThread> gJobThreads;

// The stop of one init's jobs, set by its quit: they see the flag before each host call and
// message box, and the manual-reset event ends their pauses at once. Each job holds its own init's
// stop while it runs, so a job that a quit gave up on still sees its stop once its host call
// returns, and the jobs of a later init in the same process have a stop of their own.
struct JobStop {
    std::atomic<bool> requested{false};
    KernelHandle event;
};

// What the starter hands a job thread: the owner of its message boxes, its init's stop and its
// phase.
struct JobStart {
    HWND window;
    std::shared_ptr<JobStop> stop;
    std::shared_ptr<JobPhase> phase;
};

// The stop of the jobs started since the last quit; made by the first start after it.
// User-interface thread only.
std::shared_ptr<JobStop> gStop;

bool StopRequested(const JobStop& stop) noexcept {
    return stop.requested.load();
}

// The readiness wait: true once the player has read the information of every entry, false when
// the job is being stopped. One notice, then a question every 500 ms for as long as it takes.
bool WaitUntilReady(HWND window, const JobStop& stop) noexcept {
    if (StopRequested(stop)) {
        return false;
    }
    if (CallHost(HostOp::IsPlaylistInfoReady) != 0) {
        return true;
    }
    if (StopRequested(stop)) {
        return false;
    }
    (void)MessageBoxW(window, kNotReadyText, kCaption, MB_ICONINFORMATION | MB_OK);
    while (!StopRequested(stop) && CallHost(HostOp::IsPlaylistInfoReady) == 0) {
        // Times out in the normal case; the stop event only cuts the pause short.
        (void)WaitForSingleObject(stop.event.get(), kReadyPollMs);
    }
    return !StopRequested(stop);
}

// Saves the document, waiting on this job's thread while another program holds the file
// (the busy policy: a new try every 100 ms, and the last one writes the file in place). A stop
// ends the wait at once, and a save still on its temporary file at its next buffer; a save that
// writes the target itself runs to its end, so that the file is never left cut off.
SaveResult SaveExport(const XmlNodeHandle& root, const std::u16string& path, XmlLayout layout,
                      const JobStop& stop) {
    FileSaveOptions options;
    options.stop = &stop.requested;
    return SaveUntilNotBusy(
        BusyPolicy(),
        [&](bool lastTry) {
            options.lastTry = lastTry;
            return SaveTreeToFile(root, path, layout, options);
        },
        // A stop ends the pause at once; the Busy left then is not reported.
        [&](std::uint32_t ms) {
            return WaitForSingleObject(stop.event.get(), ms) == WAIT_TIMEOUT &&
                   !StopRequested(stop);
        },
        GetTickCount);
}

// Tells the user what saveToFile returned and, on Yes, opens what was written.
void Report(HWND window, SaveResult result, const std::u16string& path,
            const JobStop& stop) noexcept {
    if (StopRequested(stop)) {
        return;
    }
    if (result == SaveResult::Saved) {
        const int answer = MessageBoxW(window, kDoneText, kCaption, MB_YESNO);
        // A question closed by the shutdown reads as No; the file is not opened then.
        if (answer == IDYES && !StopRequested(stop)) {
            const ComApartment com;
            // Not examined: nothing is shown when the shell cannot open the file.
            (void)ShellExecuteW(nullptr, L"open", AsWide(path.c_str()), nullptr, nullptr,
                                SW_SHOWDEFAULT);
        }
        return;
    }
    const wchar_t* const text = result == SaveResult::CannotOpen ? kCannotOpenText : kFailedText;
    (void)MessageBoxW(window, text, kCaption, MB_ICONERROR | MB_OK);
}

// A job from its readiness wait to its report; it owns what the starter handed it from here on. The
// tree is freed before the report, so a question left open does not hold the whole playlist in
// memory.
template <typename Document>
void RunJob(LPVOID handedOver, SettingId output) noexcept {
    const std::unique_ptr<JobStart> start(static_cast<JobStart*>(handedOver));
    const HWND window = start->window;
    const JobStop& stop = *start->stop;
    JobPhase& phase = *start->phase;
    if (!WaitUntilReady(window, stop)) {
        return;
    }
    std::u16string path;
    SaveResult result = SaveResult::WriteFailed;
    try {
        Document document;
        if (!WalkPlaylist(document, stop.requested) || StopRequested(stop)) {
            return;
        }
        path = gExportSettings.copy(output); // the one copy: the file written is the one offered
        if (!phase.enterFileWork()) {
            return; // the stop gave this job up: no file is touched any more
        }
        result = SaveExport(document.Root(), path, Document::kLayout, stop);
        phase.leaveFileWork();
    } catch (...) {
        phase.leaveFileWork();            // the sink's owner has deleted its temporary file by now
        result = SaveResult::WriteFailed; // the document did not fit in memory: a failed export
    }
    Report(window, result, path, stop);
}

DWORD WINAPI XmlExportJob(LPVOID start) noexcept {
    RunJob<XspfDocument>(start, SettingId::XmlExportPath);
    gXmlRunning.store(nullptr); // after the last box and the shell call
    return 0;
}

DWORD WINAPI HtmlExportJob(LPVOID start) noexcept {
    RunJob<XhtmlDocument>(start, SettingId::HtmlExportPath);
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
    if (gStop == nullptr) {
        auto stop = std::make_shared<JobStop>();
        stop->event.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!stop->event.valid()) {
            ShowNoThread(); // a job that could not be stopped at shutdown is not started
            return;
        }
        gStop = std::move(stop);
    }
    auto phase = std::make_shared<JobPhase>();
    auto start = std::make_unique<JobStart>(JobStart{gPlayerWindow, gStop, phase});
    // Made suspended so that the marker is set before the job could possibly clear it.
    DWORD id = 0;
    KernelHandle thread(CreateThread(nullptr, 0, job, start.get(), CREATE_SUSPENDED, &id));
    if (!thread.valid()) {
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
    (void)start.release(); // the job owns it now
    gJobThreads.push_back({std::move(thread), id, std::move(phase)});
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
// that no thread waits for the other. Once patienceMs have passed, a job outside file work is
// given up; one in file work is waited for until it leaves it. True when a job was given up.
bool AwaitJobs(DWORD patienceMs) noexcept {
    const DWORD started = GetTickCount();
    bool gaveUp = false;
    for (;;) {
        // Unsigned subtraction: exact across the counter's wrap, which comes every 49.7 days.
        const DWORD waited = GetTickCount() - started;
        const bool patienceOver = waited >= patienceMs;
        HANDLE running = nullptr;
        for (const JobThread& job : gJobThreads) {
            if (Ended(job)) {
                continue;
            }
            if (patienceOver && job.phase->giveUp()) {
                gaveUp = true;
                continue;
            }
            running = job.thread.get();
            (void)EnumThreadWindows(job.id, CloseJobBox, 0); // FALSE only: no windows
        }
        if (running == nullptr) {
            return gaveUp;
        }
        const DWORD pause = patienceOver ? kStopPollMs : std::min(kStopPollMs, patienceMs - waited);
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
    // This init's jobs keep their stop; a later init's first start makes a fresh one.
    const std::shared_ptr<JobStop> stop = std::move(gStop);
    if (gJobThreads.empty()) {
        return; // every job started since the last quit has ended
    }
    stop->requested.store(true);
    // The flag alone stops a job too, one readiness pause later, should this ever fail.
    (void)SetEvent(stop->event.get());
    const bool gaveUp = AwaitJobs(kStopWaitMs);
    gJobThreads.clear(); // closing the handle of a thread that still runs does not stop it
    if (gaveUp) {
        // A job stuck inside the host runs on once the call returns, sees its stop and ends:
        // its code must still be there then.
        PinModule();
    }
}
