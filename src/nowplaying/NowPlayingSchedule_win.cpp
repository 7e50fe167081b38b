// The now-playing schedule: a one-shot timer for the playing form, a retry timer while the file
// is busy, and the one form waiting for it. Everything here runs on the user-interface thread.
#include "nowplaying/NowPlayingSchedule_win.h"

namespace {

constexpr UINT kNowPlayingDelayMs = 100;
// At quit the player is closing, so the last write waits on its thread, but within 1 s.
constexpr std::uint32_t kLastWritePatienceMs = 800;

NowPlayingSchedule* gSchedule = nullptr; // the living one, for the timers' procedures

void CALLBACK NowPlayingTimerProc(HWND, UINT, UINT_PTR, DWORD) noexcept {
    try {
        if (gSchedule != nullptr) {
            gSchedule->NowPlayingTimerExpired();
        }
    } catch (...) {
        // A write that ran out of memory is skipped; the next notification tries again.
    }
}

void CALLBACK RetryTimerProc(HWND, UINT, UINT_PTR, DWORD) noexcept {
    try {
        if (gSchedule != nullptr) {
            gSchedule->RetryTimerExpired();
        }
    } catch (...) {
        // As above: the waiting form is tried again at the next expiry.
    }
}

} // namespace

void ThreadTimer::start(UINT periodMs, TIMERPROC expired) noexcept {
    stop();
    id = SetTimer(nullptr, 0, periodMs, expired);
}

void ThreadTimer::stop() noexcept {
    if (id != 0) {
        (void)KillTimer(nullptr, id); // a timer that already fired is no error
        id = 0;
    }
}

NowPlayingSchedule::NowPlayingSchedule() noexcept {
    gSchedule = this;
}

NowPlayingSchedule::~NowPlayingSchedule() {
    gSchedule = nullptr; // the timers die with their members
}

void NowPlayingSchedule::RestartNowPlayingTimer() noexcept {
    nowPlayingTimer.start(kNowPlayingDelayMs, &NowPlayingTimerProc);
}

void NowPlayingSchedule::TryNotPlaying() {
    Try(NowPlayingForm::NotPlaying);
}

void NowPlayingSchedule::NowPlayingTimerExpired() {
    nowPlayingTimer.stop(); // it fires once
    Try(NowPlayingForm::Playing);
}

void NowPlayingSchedule::RetryTimerExpired() {
    if (!waiting) {
        retryTimer.stop();
        return;
    }
    Try(*waiting);
}

// A try that meets a busy file makes its form the waiting one, in place of any older one: the file
// is replaced whole, so only the newest form matters. Any other outcome ends the waiting.
void NowPlayingSchedule::Try(NowPlayingForm form) {
    const std::uint32_t now = GetTickCount();
    const std::optional<SaveResult> result = WriteNowPlayingForm(form, busy.lastTry(now));
    if (result == SaveResult::Busy) {
        busy.sawBusy(now);
        waiting = form;
        if (!retryTimer.running()) {
            retryTimer.start(BusyPolicy::kRetryMs, &RetryTimerProc);
        }
        return;
    }
    if (!result && waiting != form) {
        return; // nothing was written: an older form still waits for the file
    }
    waiting.reset();
    busy.clear();
    retryTimer.stop();
    if (result == SaveResult::CannotOpen && form == NowPlayingForm::Playing) {
        ShowNowPlayingCannotOpen(); // the last act: its message loop may end the plug-in
    }
}

void NowPlayingSchedule::WriteLast() noexcept {
    nowPlayingTimer.stop();
    retryTimer.stop();
    waiting.reset();
    try {
        // Any failure but a busy file is silent, as every not-playing write's is.
        (void)SaveUntilNotBusy(
            BusyPolicy(kLastWritePatienceMs),
            [](bool lastTry) { return WriteNowPlayingForm(NowPlayingForm::NotPlaying, lastTry); },
            [](std::uint32_t ms) {
                Sleep(ms);
                return true;
            },
            GetTickCount);
    } catch (...) {
        // Out of memory for the last tree: the file keeps what it held.
    }
}
