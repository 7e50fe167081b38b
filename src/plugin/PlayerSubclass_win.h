// The hook on the player's main window: PlayerWndProc in front of the window's own procedure. It
// hands the host's playback notifications to the now-playing schedule and passes every message
// on unchanged. User-interface thread only.
#pragma once

#include <windows.h>

class NowPlayingSchedule;

// The hook, made by init and destroyed by quit; at most one is attached at a time.
class PlayerSubclass {
  public:
    explicit PlayerSubclass(NowPlayingSchedule& schedule) noexcept : schedule(schedule) {}
    PlayerSubclass(const PlayerSubclass&) = delete;
    PlayerSubclass& operator=(const PlayerSubclass&) = delete;
    // Detaches, if attached.
    ~PlayerSubclass();

    // Installs PlayerWndProc on window; false when window is null, a hook is attached already,
    // or Windows refused. A window left hooked under another program's procedure is taken up
    // again where it stands.
    [[nodiscard]] bool AttachToPlayer(HWND window) noexcept;
    // A track started or changed restarts the now-playing timer; a stop or a pause hands the
    // not-playing form to the writer before the message goes on to the player's procedure.
    void React(UINT message);
    WNDPROC previous() const noexcept { return previousProc; }

  private:
    // Puts the previous procedure back. If another program hooked the window after us, our
    // procedure stays in its chain forwarding only, and the module stays loaded.
    void DetachFromPlayer() noexcept;

    NowPlayingSchedule& schedule;
    HWND playerWindow = nullptr;
    WNDPROC previousProc = nullptr; // set while attached
};

// Reacts as PlayerSubclass::React says, then passes every message on unchanged and returns the
// previous procedure's result.
LRESULT CALLBACK PlayerWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
