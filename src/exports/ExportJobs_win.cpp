// The export job frame, on the user-interface thread: the starters over one table of the two
// kinds, and the shutdown stop that closes the jobs' boxes, awaits them and gives up on a job stuck
// outside file work. Each job runs on a thread of its own (ExportJob_win.h).
#include "exports/ExportJobs.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include <windows.h>

#include "base/Handles_win.h"
#include "base/ModalLoop_win.h"
#include "base/PinModule_win.h"
#include "base/WorkerWait_win.h"
#include "exports/ExportJob_win.h"
#include "exports/XhtmlDocument.h"
#include "exports/XspfDocument.h"
#include "files/JobPhase.h"
#include "host/PluginModule_win.h"
#include "settings/ExportSettings.h"

namespace {

constexpr wchar_t kNoThreadText[] = L"Failed to create export thread!";

// A job still running by then outside file work is stuck inside a host call; one in file work is
// waited for until that work ends.
constexpr DWORD kStopWaitMs = 5000;
constexpr DWORD kStopPollMs = 50; // how often the stop looks for a message box to close

// One export kind: what its job builds, and its running marker, set by the starter before the
// job runs and cleared by the job as its last act.
struct ExportKind {
    const JobDocument document;
    std::atomic<bool> running{false};
};

// The kinds by the names the host contract gives their jobs.
enum KindName { XmlExportJob, HtmlExportJob };

ExportKind gKinds[] = {
    {DocumentJob<XspfDocument>(SettingId::XmlExportPath)},
    {DocumentJob<XhtmlDocument>(SettingId::HtmlExportPath)},
};
static_assert(std::size(gKinds) == HtmlExportJob + 1, "one row per kind, in KindName's order");

struct JobThread {
    KernelHandle thread;
    DWORD id;
    std::shared_ptr<JobPhase> phase; // shared with the job, which may outlive a quit that gave up
};

// Every job thread of this init not yet known to have ended; user-interface thread only.
std::vector<JobThread> gJobThreads;

// The stop of the jobs started since the last quit; made by the first start after it.
// User-interface thread only.
std::shared_ptr<JobStop> gStop;

bool Ended(const JobThread& job) noexcept {
    return WaitForSingleObject(job.thread.get(), 0) == WAIT_OBJECT_0;
}

void ForgetEndedThreads() noexcept {
    gJobThreads.erase(std::remove_if(gJobThreads.begin(), gJobThreads.end(), Ended),
                      gJobThreads.end());
}

// On the player's thread, inside the host's menu command.
void ShowNoThread() noexcept {
    const ModalLoop loop(WM_COMMAND, IDOK); // a quit inside it presses OK
    // The notice only waits for the user; OK is its one answer.
    (void)MessageBoxW(gPlayerWindow, kNoThreadText, kExportCaption, MB_ICONINFORMATION | MB_OK);
}

void Start(ExportKind& kind) {
    if (kind.running.load()) {
        return;
    }
    ForgetEndedThreads();
    gJobThreads.reserve(gJobThreads.size() + 1); // may throw; then nothing has started
    if (gStop == nullptr) {
        gStop = MakeJobStop();
        if (gStop == nullptr) {
            ShowNoThread(); // a job that could not be stopped at shutdown is not started
            return;
        }
    }
    auto phase = std::make_shared<JobPhase>();
    auto start = std::make_unique<JobStart>(
        JobStart{gPlayerWindow, &kind.document, gStop, phase, &kind.running});
    // Made suspended so that the marker is set before the job could possibly clear it.
    DWORD id = 0;
    KernelHandle thread(CreateThread(nullptr, 0, RunExportJob, start.get(), CREATE_SUSPENDED, &id));
    if (!thread.valid()) {
        ShowNoThread();
        return;
    }
    // The player's own threads go first: a job is background work. Only a wish, so a refusal
    // changes nothing.
    (void)SetThreadPriority(thread.get(), THREAD_PRIORITY_BELOW_NORMAL);
    kind.running.store(true);
    if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
        // It never ran a line of the job, so ending it here is safe; the kind stays idle. Both
        // results are dropped: a thread that cannot be ended or awaited has nothing left to try.
        (void)TerminateThread(thread.get(), 0);
        (void)WaitForSingleObject(thread.get(), INFINITE);
        kind.running.store(false);
        ShowNoThread();
        return;
    }
    (void)start.release(); // the job owns it now
    gJobThreads.push_back({std::move(thread), id, std::move(phase)});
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
            CloseWorkerBoxes(job.id);
        }
        if (running == nullptr) {
            return gaveUp;
        }
        const DWORD pause = patienceOver ? kStopPollMs : std::min(kStopPollMs, patienceMs - waited);
        AwaitServingSentMessages(running, pause); // then every job is looked at again
    }
}

} // namespace

void StartXmlExport() {
    Start(gKinds[XmlExportJob]);
}

void StartHtmlExport() {
    Start(gKinds[HtmlExportJob]);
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
