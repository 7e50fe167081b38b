// When the now-playing file is written: the playing form 100 ms after the last of a burst of
// track notifications, the not-playing form at once on a stop or a pause, and, while another
// program holds the file, the newest of them again every 100 ms until the busy policy's last try.
// A held file changes when a write lands, never which form the file ends with. Made by the
// plug-in's init, undone by its quit; user-interface thread only, its timers delivered by that
// thread's message loop.
#pragma once

#include <windows.h>

#include <optional>

#include "files/BusyPolicy.h"
#include "nowplaying/NowPlaying.h"

// Owns one thread timer (no window, the id chosen by Windows); killed with its owner.
class ThreadTimer {
  public:
    ThreadTimer() noexcept = default;
    ThreadTimer(const ThreadTimer&) = delete;
    ThreadTimer& operator=(const ThreadTimer&) = delete;
    ~ThreadTimer() { stop(); }

    // Starts it anew; when Windows refuses, none runs and that expiry is lost.
    void start(UINT periodMs, TIMERPROC expired) noexcept;
    void stop() noexcept;
    bool running() const noexcept { return id != 0; }

  private:
    UINT_PTR id = 0;
};

class NowPlayingSchedule {
  public:
    // One at a time: the timers' procedures find it through the module.
    NowPlayingSchedule() noexcept;
    NowPlayingSchedule(const NowPlayingSchedule&) = delete;
    NowPlayingSchedule& operator=(const NowPlayingSchedule&) = delete;
    ~NowPlayingSchedule(); // kills both timers; writes nothing

    // 1125 and 1133: cancels the pending 100 ms timer and starts a new one; its expiry writes
    // the playing form.
    void RestartNowPlayingTimer() noexcept;
    // 1126 and 1127: tries the not-playing form at once; a busy file leaves it waiting for the
    // retry timer. A pending timer stays pending.
    void TryNotPlaying();
    // The last write, at quit: the not-playing form, a busy file tried again for up to 800 ms on
    // this thread (the player is closing), then written in place. Nothing is pending after it.
    void WriteLast() noexcept;

    // The expiries, handed on by the timers' procedures.
    void NowPlayingTimerExpired();
    void RetryTimerExpired();

  private:
    void Try(NowPlayingForm form);

    ThreadTimer nowPlayingTimer; // the 100 ms one-shot after a track notification
    ThreadTimer retryTimer;      // runs while a form waits for a busy file
    std::optional<NowPlayingForm> waiting;
    BusyPolicy busy;
};
