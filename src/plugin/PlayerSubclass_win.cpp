// The player window hook and its one-shot timer. Everything here runs on the thread that owns
// the player window; the timer is a thread timer delivered by that thread's message loop.
#include "plugin/PlayerSubclass_win.h"

#include "host/HostContract.h"
#include "host/PluginModule_win.h"
#include "writers/NowPlaying.h"
#include "writers/OutputFile.h"

#include <memory>
#include <utility>

namespace {

constexpr UINT kNowPlayingDelayMs = 100;

std::unique_ptr<PlayerSubclass> gSubclass;

// Set at teardown when another program subclassed the window after us: our procedure stays in
// its chain, so it keeps forwarding to our predecessor without reacting, and the module stays
// loaded. It outlives the singleton on purpose.
struct OrphanedHook {
    HWND window = nullptr;
    WNDPROC forward = nullptr;
};
OrphanedHook gOrphan;

void KillNowPlayingTimer(PlayerSubclass& subclass) {
    if (subclass.timerId == 0) {
        return;
    }
    (void)KillTimer(nullptr, subclass.timerId); // a timer that already fired is no error
    subclass.timerId = 0;
}

// Writes form now, or, while another program holds the file, makes it the write the timer tries
// again; the try that comes once the patience has run out writes the file in place. The player's
// thread never waits for the file.
void WriteOrWait(NowPlayingForm form) {
    const ULONGLONG busyUntil = GetPlayerSubclass().busyUntil;
    const bool lastTry = busyUntil != 0 && GetTickCount64() >= busyUntil;
    const bool done =
        form == NowPlayingForm::Playing ? WriteNowPlaying(lastTry) : WriteNotPlaying(lastTry);
    if (!gSubclass) {
        return; // the plug-in was shut down inside the write's message box
    }
    PlayerSubclass& subclass = *gSubclass;
    if (done) {
        subclass.busyUntil = 0;
        return;
    }
    if (subclass.busyUntil == 0) {
        subclass.busyUntil = GetTickCount64() + kBusyPatienceMs;
    }
    subclass.pending = form;
    KillNowPlayingTimer(subclass);
    subclass.timerId = SetTimer(nullptr, 0, kBusyRetryMs, &NowPlayingTimerProc);
}

void React(UINT message) {
    switch (message) {
    case kMsgTrackStarted:
    case kMsgTrackChanged:
        GetPlayerSubclass().pending = NowPlayingForm::Playing;
        RestartNowPlayingTimer();
        break;
    case kMsgStopped:
    case kMsgPaused: {
        PlayerSubclass& subclass = GetPlayerSubclass();
        if (subclass.busyUntil != 0) {
            KillNowPlayingTimer(subclass); // this newer write takes the waiting one's place
        }
        WriteOrWait(NowPlayingForm::NotPlaying);
        break;
    }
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
    if (gOrphan.forward != nullptr && IsWindow(gOrphan.window)) {
        // Still in that window's chain: installing ourselves again would put our procedure in it
        // twice, so we take up our old place instead. One procedure cannot serve two windows.
        if (window != gOrphan.window) {
            return false;
        }
        subclass.playerWindow = window;
        subclass.previousProc = std::exchange(gOrphan, {}).forward;
        return true;
    }
    gOrphan = {}; // its window is gone, and with it the chain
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
    } else if (current != nullptr) {
        // Putting our predecessor back would cut off whoever hooked the window after us.
        gOrphan = {subclass.playerWindow, subclass.previousProc};
        PinModule();
    } // else the window is gone: there is no chain left to mend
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
        WriteOrWait(gSubclass->pending);
    } catch (...) {
        // A write that ran out of memory is skipped; the next notification tries again.
    }
}

LRESULT CALLBACK PlayerWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    if (gOrphan.forward != nullptr) {
        return CallWindowProcW(gOrphan.forward, window, message, wParam, lParam);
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

void DestroyPlayerSubclass() noexcept {
    if (gSubclass) {
        KillNowPlayingTimer(*gSubclass); // it must not fire once the plug-in is gone
    }
    try {
        WriteNotPlaying();
    } catch (...) {
        // The window must be given back even when the last write could not be made.
    }
    (void)DetachFromPlayer();
    gSubclass.reset();
}
