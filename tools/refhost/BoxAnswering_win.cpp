// How the plug-in's message boxes are answered: the host shows each box for real on the thread
// that asked for it, records it, and a hook on that thread finds the box's window as it appears
// and clicks the answer the test chose, or leaves the box open for a later answerBox.
#include <cstring>

#include "RefHost_win.h"

namespace {

thread_local std::size_t tOpenBox = 0; // index + 1 of the box this thread is showing

LRESULT CALLBACK BoxWatcher(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && tOpenBox != 0) {
        wchar_t className[16] = {};
        // A name that cannot be read stays empty, which is no box.
        (void)GetClassNameW(reinterpret_cast<HWND>(wParam), className, 16);
        if (std::wcscmp(className, L"#32770") == 0) {
            const std::size_t index = tOpenBox - 1;
            tOpenBox = 0;
            gHost->boxAppeared(index, reinterpret_cast<HWND>(wParam));
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

int WINAPI RefHost::MessageBoxEntry(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    return gHost->showBox(owner, text, caption, type);
}

void RefHost::answerBoxesWith(BoxAnswerer answerer) {
    std::lock_guard<std::mutex> guard(lock);
    boxAnswerer = std::move(answerer);
}

void RefHost::answerBox(std::size_t index, int answer) {
    HWND box = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock);
        box = boxLog.at(index).box;
    }
    (void)PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
}

int RefHost::showBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) {
    std::size_t index = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        boxLog.push_back({owner, text != nullptr ? text : L"", caption != nullptr ? caption : L"",
                          type, GetCurrentThreadId(), nullptr, 0});
        index = boxLog.size() - 1;
    }
    ++shownBoxes;
    HHOOK const watcher = SetWindowsHookExW(WH_CBT, BoxWatcher, nullptr, GetCurrentThreadId());
    tOpenBox = index + 1;
    using Real = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
    const int answer = reinterpret_cast<Real>(realMessageBox)(owner, text, caption, type);
    tOpenBox = 0;
    if (watcher != nullptr) {
        (void)UnhookWindowsHookEx(watcher);
    }
    std::lock_guard<std::mutex> guard(lock);
    boxLog[index].answer = answer;
    return answer;
}

void RefHost::boxAppeared(std::size_t index, HWND box) {
    BoxAnswerer answerer;
    MessageBoxCall call;
    {
        std::lock_guard<std::mutex> guard(lock);
        boxLog[index].box = box;
        call = boxLog[index];
        answerer = boxAnswerer;
    }
    int answer = (call.type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
    if (answerer) {
        answer = answerer(call);
    }
    if (answer != 0) {
        (void)PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
    }
}
