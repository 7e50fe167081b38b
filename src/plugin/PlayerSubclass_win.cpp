// The player window hook. Everything here runs on the thread that owns the player window.
#include "plugin/PlayerSubclass_win.h"

#include <utility>

#include "base/PinModule_win.h"
#include "host/HostContract.h"
#include "nowplaying/NowPlayingSchedule_win.h"

namespace {

PlayerSubclass* gAttached = nullptr; // the hook PlayerWndProc serves

// Set at teardown when another program subclassed the window after us: our procedure stays in
// its chain, so it keeps forwarding to our predecessor without reacting, and the module stays
// loaded. It outlives the hook on purpose.
struct OrphanedHook {
    HWND window = nullptr;
    WNDPROC forward = nullptr;
};
OrphanedHook gOrphan;

} // namespace

bool PlayerSubclass::AttachToPlayer(HWND window) noexcept {
    if (gAttached != nullptr || window == nullptr) {
        return false;
    }
    if (gOrphan.forward != nullptr && IsWindow(gOrphan.window)) {
        // Still in that window's chain: installing ourselves again would put our procedure in it
        // twice, so we take up our old place instead. One procedure cannot serve two windows.
        if (window != gOrphan.window) {
            return false;
        }
        previousProc = std::exchange(gOrphan, {}).forward;
    } else {
        gOrphan = {}; // its window is gone, and with it the chain
        previousProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PlayerWndProc)));
        if (previousProc == nullptr) {
            return false; // refused: nothing was installed
        }
    }
    playerWindow = window;
    gAttached = this;
    return true;
}

PlayerSubclass::~PlayerSubclass() {
    if (gAttached == this) {
        DetachFromPlayer();
        gAttached = nullptr;
    }
}

void PlayerSubclass::DetachFromPlayer() noexcept {
    const auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(playerWindow, GWLP_WNDPROC));
    if (current == &PlayerWndProc) {
        // The result is the procedure that was ours; a refusal leaves nothing else to try.
        (void)SetWindowLongPtrW(playerWindow, GWLP_WNDPROC,
                                reinterpret_cast<LONG_PTR>(previousProc));
    } else if (current != nullptr) {
        // Putting our predecessor back would cut off whoever hooked the window after us.
        gOrphan = {playerWindow, previousProc};
        PinModule();
    } // else the window is gone: there is no chain left to mend
    previousProc = nullptr;
}

void PlayerSubclass::React(UINT message) {
    switch (message) {
    case kMsgTrackStarted:
    case kMsgTrackChanged:
        schedule.RestartNowPlayingTimer();
        break;
    case kMsgStopped:
    case kMsgPaused:
        schedule.TryNotPlaying();
        break;
    default:
        break;
    }
}

LRESULT CALLBACK PlayerWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    if (gOrphan.forward != nullptr) {
        return CallWindowProcW(gOrphan.forward, window, message, wParam, lParam);
    }
    if (gAttached == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    const WNDPROC previous = gAttached->previous();
    try {
        gAttached->React(message);
    } catch (...) {
        // The player's own procedure still gets the message.
    }
    // The player may quit and unload the plug-in inside its procedure (at its closing, say); this
    // procedure returns into the module afterwards, so the quit keeps it mapped then.
    const PlayerCallOut callOut;
    return CallWindowProcW(previous, window, message, wParam, lParam);
}
