// The hook on the player's main window: it turns the host's playback notifications into
// now-playing writes and passes every message on unchanged. User-interface thread only.
#pragma once

#include <windows.h>

// The two forms of the now-playing file.
enum class NowPlayingForm { Playing, NotPlaying };

struct PlayerSubclass {
    HWND playerWindow = nullptr;
    WNDPROC previousProc = nullptr;                   // set while the hook is attached
    UINT_PTR timerId = 0;                             // the pending now-playing timer, 0 when none
    NowPlayingForm pending = NowPlayingForm::Playing; // what the timer writes when it expires
    // While another program holds the file: the tick count from which a try writes it in place;
    // 0 while no write waits for it.
    ULONGLONG busyUntil = 0;
};

// The singleton, made empty on first use.
PlayerSubclass& GetPlayerSubclass();
// Installs PlayerWndProc; false when already attached, window is null or Windows refused.
// A window left hooked under another program's procedure is taken up again where it stands.
bool AttachToPlayer(HWND window);
// Puts the previous procedure back; false when nothing was attached.
bool DetachFromPlayer();
// Cancels a pending now-playing timer and starts a new 100 ms one.
void RestartNowPlayingTimer();
// The timer's expiry: kills the timer, so that it fires once, and writes the pending form. A file
// that another program holds is tried again every 100 ms by the same timer, for 2 s, after which
// it is written in place; a newer notification meanwhile takes the place of the waiting write.
void CALLBACK NowPlayingTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time) noexcept;
// Reacts to 1125 and 1133 (timer), 1126 and 1127 (not-playing form), then passes every message
// on unchanged and returns the previous procedure's result.
LRESULT CALLBACK PlayerWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
// Kills a pending timer, writes the not-playing form, unhooks the window, frees the singleton.
// If another program hooked the window after us, our procedure stays in its chain forwarding
// only, and the module stays loaded.
void DestroyPlayerSubclass() noexcept;
