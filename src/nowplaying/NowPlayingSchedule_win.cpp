// The now-playing schedule: a one-shot timer for the playing form, and the hand-over of each
// finished form to the writer. Everything here runs on the user-interface thread.
#include "nowplaying/NowPlayingSchedule_win.h"

#include <optional>
#include <utility>

namespace {

constexpr UINT kNowPlayingDelayMs = 100;

NowPlayingSchedule* gSchedule = nullptr; // the living one, for the timer's procedure

void CALLBACK NowPlayingTimerProc(HWND, UINT, UINT_PTR, DWORD) noexcept {
    try {
        if (gSchedule != nullptr) {
            gSchedule->NowPlayingTimerExpired();
        }
    } catch (...) {
        // A form that ran out of memory is skipped; the next notification tries again.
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
    gSchedule = nullptr; // the timer dies with its member, the writer's thread with its owner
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

// A song that cannot be read leaves the file as it was: a playing form of the song before it that
// still waits for the file is dropped, a waiting not-playing form stays.
void NowPlayingSchedule::Try(NowPlayingForm form) {
    NowPlayingText text;
    if (BuildNowPlayingText(form, text) == NowPlayingBuilt::SongUnreadable) {
        writer.withdraw(form);
        return;
    }
    writer.hand(std::move(text));
}

void NowPlayingSchedule::WriteLast() noexcept {
    nowPlayingTimer.stop();
    std::optional<NowPlayingText> last;
    try {
        NowPlayingText text;
        if (BuildNowPlayingText(NowPlayingForm::NotPlaying, text) == NowPlayingBuilt::Ready) {
            last = std::move(text);
        }
    } catch (...) {
        // Out of memory for the last tree: the file keeps what it held.
    }
    // Any failure but a busy file is silent, as every not-playing write's is.
    writer.finish(std::move(last));
}
