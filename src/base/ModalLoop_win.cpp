// The plug-in's open modal loops, innermost first, each learning its window through a hook on
// this thread's window making, and the quit that closes them. Player's thread only.
#include "base/ModalLoop_win.h"

#include <cwchar>

#include "base/PinModule_win.h"

namespace {

ModalLoop* gInnermost = nullptr; // the open loops, linked outward from here

// A box or a dialog of its own: a top-level window of the dialog class.
bool IsDialogWindow(HWND window, const CREATESTRUCTW& made) noexcept {
    wchar_t className[8] = {};
    return (made.style & WS_CHILD) == 0 && GetClassNameW(window, className, 8) != 0 &&
           std::wcscmp(className, L"#32770") == 0;
}

} // namespace

ModalLoop::ModalLoop(UINT closeMessage, WPARAM closeParam) noexcept
    : outer(gInnermost), closeMessage(closeMessage), closeParam(closeParam),
      watch(SetWindowsHookExW(WH_CBT, &ModalLoop::NoteWindow, nullptr, GetCurrentThreadId())) {
    gInnermost = this;
}

ModalLoop::~ModalLoop() noexcept {
    gInnermost = outer; // loops on one thread end in the reverse order of their start
}

// The window the innermost loop is waiting for is the first dialog window made after it: a
// loop's call makes its window before it dispatches any message.
LRESULT CALLBACK ModalLoop::NoteWindow(int code, WPARAM wParam, LPARAM lParam) noexcept {
    ModalLoop* const loop = gInnermost;
    const auto window = reinterpret_cast<HWND>(wParam);
    if (code == HCBT_CREATEWND && loop != nullptr && loop->window == nullptr &&
        IsDialogWindow(window, *reinterpret_cast<const CBT_CREATEWNDW*>(lParam)->lpcs)) {
        loop->window = window;
        if (loop->closedByQuit) {
            // The quit came before the window; it closes as soon as its loop runs.
            (void)PostMessageW(window, loop->closeMessage, loop->closeParam, 0);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void EndModalLoops() noexcept {
    if (gInnermost == nullptr) {
        return;
    }
    PinModule(); // the loops return into this module after the host has unloaded it
    for (ModalLoop* loop = gInnermost; loop != nullptr; loop = loop->outer) {
        loop->closedByQuit = true;
        if (loop->window != nullptr) {
            // Sent, so that the window has ended its dialog when the quit returns; one gone by now
            // takes nothing, which is what was wanted.
            (void)SendMessageW(loop->window, loop->closeMessage, loop->closeParam, 0);
        }
    }
}
