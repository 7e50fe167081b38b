// The hook on the player's main window: it turns the host's playback notifications into
// now-playing writes and passes every message on unchanged. User-interface thread only.
#pragma once

#include <windows.h>

struct PlayerSubclass {
    HWND playerWindow = nullptr;
    WNDPROC previousProc = nullptr; // set while the hook is attached
    UINT_PTR timerId = 0;           // the pending now-playing timer, 0 when none
};

// The singleton, made empty on first use.
PlayerSubclass& GetPlayerSubclass();
// Installs PlayerWndProc; false when already attached, window is null or Windows refused.
bool AttachToPlayer(HWND window);
// Puts the previous procedure back; false when nothing was attached.
bool DetachFromPlayer();
// Cancels a pending now-playing timer and starts a new 100 ms one.
void RestartNowPlayingTimer();
void CALLBACK NowPlayingTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time) noexcept;
LRESULT CALLBACK PlayerWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
// Writes the not-playing form, unhooks the window, kills a pending timer, frees the singleton.
void DestroyPlayerSubclass();
