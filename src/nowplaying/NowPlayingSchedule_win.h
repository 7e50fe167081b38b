// When the now-playing file is written: the playing form 100 ms after the last of a burst of
// track notifications, the not-playing form at once on a stop or a pause, and the not-playing
// form as the last write at quit. Each form is finished here and handed to the now-playing
// writer, whose thread puts the newest one in the file. Made by the plug-in's init, undone by its
// quit; user-interface thread only, its timer delivered by that thread's message loop.
#pragma once

#include <windows.h>

#include "nowplaying/NowPlaying.h"
#include "nowplaying/NowPlayingWriter_win.h"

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

  private:
    UINT_PTR id = 0;
};

class NowPlayingSchedule {
  public:
    // One at a time: the timer's procedure finds it through the module.
    NowPlayingSchedule() noexcept;
    NowPlayingSchedule(const NowPlayingSchedule&) = delete;
    NowPlayingSchedule& operator=(const NowPlayingSchedule&) = delete;
    ~NowPlayingSchedule(); // kills the timer and ends the writer; hands nothing over

    // Makes the writer's thread; false when Windows refused it.
    [[nodiscard]] bool StartWriter() noexcept { return writer.start(); }
    // kMsgTrackStarted and kMsgTrackChanged: cancels the pending 100 ms timer and starts a new
    // one; its expiry hands the playing form over.
    void RestartNowPlayingTimer() noexcept;
    // kMsgStopped and kMsgPaused: hands the not-playing form over at once. A pending timer stays
    // pending.
    void TryNotPlaying();
    // The last write, at quit: the not-playing form, written before this returns (a busy file
    // tried again for up to 800 ms, then written in place), and the writer ended. Nothing is
    // pending after it.
    void WriteLast() noexcept;

    // The expiry, handed on by the timer's procedure.
    void NowPlayingTimerExpired();

  private:
    void Try(NowPlayingForm form);

    ThreadTimer nowPlayingTimer; // the 100 ms one-shot after a track notification
    NowPlayingWriter writer;
};
