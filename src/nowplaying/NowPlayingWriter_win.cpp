// The now-playing writer's thread, and the hand-over and the quit's wait on the user-interface
// thread. The two meet only under the lock and through the wake event; the thread calls neither
// the host nor anything of the player's.
#include "nowplaying/NowPlayingWriter_win.h"

#include <utility>

#include "base/WorkerWait_win.h"
#include "files/BusyPolicy.h"

namespace {

// At quit the player is closing, so the last write waits for a held file, but within 1 s.
constexpr std::uint32_t kLastWritePatienceMs = 800;
// A writer still running by then outside file work is given up; one in file work is waited for
// until that work ends.
constexpr DWORD kStopWaitMs = 5000;
constexpr DWORD kStopPollMs = 50; // how often the quit looks for the writer's box to close

// One try; a form that did not fit in memory on its way to the file is a failed write, its
// temporary file gone with the sink.
NowPlayingWritten TryWrite(const NowPlayingText& text, bool lastTry) noexcept {
    try {
        return WriteNowPlayingText(text, lastTry);
    } catch (...) {
        return NowPlayingWritten::WriteFailed;
    }
}

} // namespace

NowPlayingWriter::~NowPlayingWriter() {
    finish(std::nullopt);
}

bool NowPlayingWriter::start() noexcept {
    wake.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!wake.valid()) {
        return false;
    }
    thread.reset(CreateThread(nullptr, 0, &Run, this, 0, &threadId));
    return thread.valid();
}

void NowPlayingWriter::hand(NowPlayingText text) {
    {
        const CriticalSectionGuard guard(lock);
        if (finishing) {
            return; // the quit's form is the last one
        }
        newest = std::move(text);
        ++generation;
    }
    (void)SetEvent(wake.get()); // fails only with a handle that start never made
}

void NowPlayingWriter::withdraw(NowPlayingForm form) noexcept {
    const CriticalSectionGuard guard(lock);
    if (!finishing && newest && newest->form == form) {
        newest.reset();
        ++generation;
    }
}

void NowPlayingWriter::finish(std::optional<NowPlayingText> last) noexcept {
    if (!thread.valid()) {
        return;
    }
    {
        const CriticalSectionGuard guard(lock);
        newest = std::move(last);
        ++generation;
        finishing = true;
    }
    (void)SetEvent(wake.get());
    awaitEnd();
    thread.reset();
}

// Waits for the thread's end, closing its box and serving the messages sent to this thread's
// windows meanwhile (a watcher of the player window, a program asking it something), so that the
// player's closing holds up no one else.
void NowPlayingWriter::awaitEnd() noexcept {
    const DWORD started = GetTickCount();
    const HANDLE running = thread.get();
    while (WaitForSingleObject(running, 0) != WAIT_OBJECT_0) {
        CloseWorkerBoxes(threadId);
        // Unsigned subtraction: exact across the counter's wrap, which comes every 49.7 days.
        if (GetTickCount() - started >= kStopWaitMs) {
            (void)phase.giveUp(); // false while it writes: then it is waited for
        }
        AwaitServingSentMessages(running, kStopPollMs);
    }
}

DWORD WINAPI NowPlayingWriter::Run(LPVOID self) noexcept {
    static_cast<NowPlayingWriter*>(self)->writeUntilFinished();
    return 0;
}

bool NowPlayingWriter::takeNewest(NowPlayingText& text, std::uint32_t& taken, bool& last) {
    const CriticalSectionGuard guard(lock);
    if (!newest) {
        return false;
    }
    text = *newest; // a copy: a newer form may replace it while this one is written
    taken = generation;
    last = finishing;
    return true;
}

void NowPlayingWriter::forget(std::uint32_t taken) noexcept {
    const CriticalSectionGuard guard(lock);
    if (generation == taken) {
        newest.reset();
    }
}

bool NowPlayingWriter::closing() noexcept {
    const CriticalSectionGuard guard(lock);
    return finishing;
}

NowPlayingWritten NowPlayingWriter::tryOnce(const NowPlayingText& text, bool lastTry) noexcept {
    if (!phase.enterFileWork()) {
        return NowPlayingWritten::GivenUp;
    }
    const NowPlayingWritten written = TryWrite(text, lastTry);
    phase.leaveFileWork();
    return written;
}

// A try that meets a busy file leaves its form waiting, to be tried again 100 ms later or at once
// when a newer form arrives; any other outcome ends the waiting.
void NowPlayingWriter::writeUntilFinished() noexcept {
    BusyPolicy busy;
    bool lastTaken = false;
    for (;;) {
        NowPlayingText text;
        std::uint32_t taken = 0;
        bool last = false;
        bool found = false;
        try {
            found = takeNewest(text, taken, last);
        } catch (...) {
            // Out of memory for the copy: the form stays, and the next wake tries again.
        }
        if (!found) {
            if (closing()) {
                return;
            }
            (void)WaitForSingleObject(wake.get(), INFINITE);
            continue;
        }
        if (last && !lastTaken) {
            lastTaken = true;
            busy = BusyPolicy(kLastWritePatienceMs); // the quit's own patience, from its first try
        }
        const std::uint32_t now = GetTickCount();
        const NowPlayingWritten written = tryOnce(text, busy.lastTry(now));
        if (written == NowPlayingWritten::GivenUp) {
            return; // no file is touched any more
        }
        if (written == NowPlayingWritten::Busy) {
            busy.sawBusy(now);
            (void)WaitForSingleObject(wake.get(), BusyPolicy::kRetryMs);
            continue;
        }
        busy.clear();
        forget(taken);
        if (written == NowPlayingWritten::CannotOpen && text.form == NowPlayingForm::Playing &&
            !closing()) {
            ShowNowPlayingCannotOpen(); // the quit closes it
        }
    }
}
