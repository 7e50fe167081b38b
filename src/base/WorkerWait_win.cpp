// Closing a worker's boxes and waiting for it while serving sent messages. User-interface thread.
#include "base/WorkerWait_win.h"

#include <cwchar>

namespace {

BOOL CALLBACK CloseBox(HWND window, LPARAM /*unused*/) noexcept {
    wchar_t className[8] = {};
    if (GetClassNameW(window, className, 8) != 0 && std::wcscmp(className, L"#32770") == 0) {
        const int answer = GetDlgItem(window, IDNO) != nullptr ? IDNO : IDOK;
        // Fails only when the box is already gone, which is what was wanted.
        (void)PostMessageW(window, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
    }
    return TRUE;
}

} // namespace

void CloseWorkerBoxes(DWORD threadId) noexcept {
    (void)EnumThreadWindows(threadId, CloseBox, 0); // FALSE only: the thread has no windows
}

void AwaitServingSentMessages(HANDLE object, DWORD ms) noexcept {
    (void)MsgWaitForMultipleObjects(1, &object, FALSE, ms, QS_SENDMESSAGE);
    MSG message;
    (void)PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}
