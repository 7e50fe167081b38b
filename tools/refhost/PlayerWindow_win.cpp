// The player's main window: its class and procedure, which records every message of WM_USER or
// above and answers it with a result of its own, and the host's way to send to it and run its
// message loop. All of it runs on the thread that created the host.
#include <algorithm>

#include "CallIn_win.h"
#include "RefHost_win.h"

namespace {

constexpr wchar_t kPlayerClass[] = L"BrenvoRefHostPlayer";

LRESULT CALLBACK PlayerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= WM_USER && gHost != nullptr) {
        gHost->recordPlayerMessage(window, message, wParam, lParam);
        return PlayerResultFor(message, wParam, lParam);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

HWND RefHost::CreatePlayerWindow() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = PlayerProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kPlayerClass;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    (void)RegisterClassW(&windowClass); // already registered is fine
    HWND const window =
        CreateWindowExW(0, kPlayerClass, L"Reference player", WS_OVERLAPPEDWINDOW, 40, 40, 480, 320,
                        nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    (void)ShowWindow(window, SW_SHOWNORMAL);
    return window;
}

LRESULT PlayerResultFor(UINT message, WPARAM wParam, LPARAM lParam) {
    return static_cast<LRESULT>(message) * 7 + static_cast<LRESULT>(wParam) * 3 + lParam;
}

LRESULT RefHost::send(UINT message, WPARAM wParam, LPARAM lParam) {
    return CallIn(&SendMessageW, playerWindow, message, wParam, lParam);
}

void RefHost::pump(DWORD milliseconds) {
    (void)pumpUntil([] { return false; }, milliseconds);
}

bool RefHost::pumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            (void)TranslateMessage(&message);
            (void)CallIn(&DispatchMessageW, &message);
        }
        if (done()) {
            return true;
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) {
            return false;
        }
        // Whatever ended the wait, the loop serves the queue and asks again.
        (void)MsgWaitForMultipleObjects(0, nullptr, FALSE,
                                        static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 5)),
                                        QS_ALLINPUT);
    }
}

void RefHost::watchPlayerMessages(PlayerMessageWatcher watcher) {
    std::lock_guard<std::mutex> guard(lock);
    playerWatcher = std::move(watcher);
}

void RefHost::recordPlayerMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const PlayerMessage seen{window, message, wParam, lParam, GetTickCount()};
    PlayerMessageWatcher watcher;
    {
        std::lock_guard<std::mutex> guard(lock);
        messageLog.push_back(seen);
        watcher = playerWatcher;
    }
    if (watcher) {
        watcher(seen); // outside the lock: it may ask the host for its records
    }
}
