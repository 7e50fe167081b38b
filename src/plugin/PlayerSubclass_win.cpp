// The player window hook and its one-shot timer. Everything here runs on the thread that owns
// the player window; the timer is a thread timer delivered by that thread's message loop.
#include "plugin/PlayerSubclass_win.h"

#include "plugin/HostContract.h"
#include "plugin/PluginModule_win.h"
#include "writers/NowPlaying.h"

#include <memory>

namespace {

constexpr UINT kNowPlayingDelayMs = 100;

std::unique_ptr<PlayerSubclass> gSubclass;

// Set at teardown when another program subclassed the window after us: our procedure stays in
// its chain, so it keeps forwarding here without reacting, and the module stays loaded.
WNDPROC gOrphanedForward = nullptr;

void KillNowPlayingTimer(PlayerSubclass& subclass) {
    if (subclass.timerId == 0) {
        return;
    }
    (void)KillTimer(nullptr, subclass.timerId); // a timer that already fired is no error
    subclass.timerId = 0;
}

void React(UINT message) {
    switch (message) {
    case kMsgTrackStarted:
    case kMsgTrackChanged:
        RestartNowPlayingTimer();
        break;
    case kMsgStopped:
    case kMsgPaused:
        WriteNotPlaying();
        break;
    default:
        break;
    }
}

// Keeps this module mapped for as long as the process lives.
void PinModule() {
    HMODULE pinned = nullptr;
    (void)GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                             reinterpret_cast<LPCWSTR>(&PlayerWndProc), &pinned);
}

} // namespace

PlayerSubclass& GetPlayerSubclass() {
    if (!gSubclass) {
        gSubclass = std::make_unique<PlayerSubclass>();
    }
    return *gSubclass;
}

bool AttachToPlayer(HWND window) {
    PlayerSubclass& subclass = GetPlayerSubclass();
    if (subclass.previousProc != nullptr || window == nullptr) {
        return false;
    }
    subclass.playerWindow = window;
    subclass.previousProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PlayerWndProc)));
    return subclass.previousProc != nullptr;
}

bool DetachFromPlayer() {
    PlayerSubclass& subclass = GetPlayerSubclass();
    if (subclass.previousProc == nullptr) {
        return false;
    }
    const auto current =
        reinterpret_cast<WNDPROC>(GetWindowLongPtrW(subclass.playerWindow, GWLP_WNDPROC));
    if (current == &PlayerWndProc) {
        (void)SetWindowLongPtrW(subclass.playerWindow, GWLP_WNDPROC,
                                reinterpret_cast<LONG_PTR>(subclass.previousProc));
    } else {
        // Putting our predecessor back would cut off whoever hooked the window after us.
        gOrphanedForward = subclass.previousProc;
        PinModule();
    }
    subclass.previousProc = nullptr;
    return true;
}

void RestartNowPlayingTimer() {
    PlayerSubclass& subclass = GetPlayerSubclass();
    KillNowPlayingTimer(subclass);
    subclass.timerId = SetTimer(nullptr, 0, kNowPlayingDelayMs, &NowPlayingTimerProc);
}

void CALLBACK NowPlayingTimerProc(HWND, UINT, UINT_PTR, DWORD) noexcept {
    try {
        if (!gSubclass) {
            return;
        }
        KillNowPlayingTimer(*gSubclass);
        WriteNowPlaying();
    } catch (...) {
        // A write that ran out of memory is skipped; the next notification tries again.
    }
}

LRESULT CALLBACK PlayerWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    if (gOrphanedForward != nullptr) {
        return CallWindowProcW(gOrphanedForward, window, message, wParam, lParam);
    }
    const WNDPROC previous = gSubclass ? gSubclass->previousProc : nullptr;
    if (previous == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    try {
        React(message);
    } catch (...) {
        // The player's own procedure still gets the message.
    }
    return CallWindowProcW(previous, window, message, wParam, lParam);
}

void DestroyPlayerSubclass() {
    WriteNotPlaying();
    (void)DetachFromPlayer();
    if (gSubclass) {
        KillNowPlayingTimer(*gSubclass);
    }
    gSubclass.reset();
}
