// The hand-driven Browse: finds the dialogs among the test thread's windows on each tick.
#include "BrowseByHand_win.h"

#include <iterator>

#include <dlgs.h>

namespace {

constexpr wchar_t kConfigCaption[] = L"Brenvo Export configuration";
constexpr int kSettleTicks = 5;    // the save dialog fills its controls after it is shown
constexpr int kGiveUpTicks = 1000; // 20 s

struct DialogWindows {
    HWND config = nullptr;
    HWND save = nullptr;
};

BOOL CALLBACK NoteDialog(HWND window, LPARAM found) {
    wchar_t className[16] = {};
    wchar_t caption[64] = {};
    (void)GetClassNameW(window, className, 16);
    (void)GetWindowTextW(window, caption, 64);
    if (std::wstring(className) != L"#32770" || !IsWindowVisible(window)) {
        return TRUE;
    }
    auto& windows = *reinterpret_cast<DialogWindows*>(found);
    (std::wstring(caption) == kConfigCaption ? windows.config : windows.save) = window;
    return TRUE;
}

DialogWindows DialogsOnThisThread() {
    DialogWindows windows;
    (void)EnumThreadWindows(GetCurrentThreadId(), NoteDialog, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

std::wstring FileNameBox(HWND saveDialog) {
    wchar_t text[MAX_PATH * 2] = {};
    (void)GetDlgItemTextW(saveDialog, cmb13, text, static_cast<int>(std::size(text)));
    return text;
}

} // namespace

BrowseByHand::BrowseByHand(int browseButton, std::wstring typed)
    : button(browseButton), name(std::move(typed)) {
    current = this;
    timer = SetTimer(nullptr, 0, 20, OnTick);
}

BrowseByHand::~BrowseByHand() {
    (void)KillTimer(nullptr, timer);
    current = nullptr;
}

void CALLBACK BrowseByHand::OnTick(HWND, UINT, UINT_PTR, DWORD) {
    if (current != nullptr) {
        current->tick();
    }
}

void BrowseByHand::tick() {
    const DialogWindows seen = DialogsOnThisThread();
    if (++ticks > kGiveUpTicks) {
        for (HWND dialog : {seen.save, seen.config}) {
            (void)PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        }
        return;
    }
    switch (step) {
    case Step::Browse:
        if (seen.config != nullptr) {
            configDialog = seen.config;
            // Posted, so that the save dialog's modal loop runs the next ticks, not this one.
            (void)PostMessageW(GetDlgItem(seen.config, button), BM_CLICK, 0, 0);
            step = Step::Answer;
        }
        break;
    case Step::Answer:
        if (seen.save == nullptr || ++settled < kSettleTicks) {
            break;
        }
        saveOwner = GetWindow(seen.save, GW_OWNER);
        configEnabledUnderSave = IsWindowEnabled(configDialog) != FALSE;
        (void)SetDlgItemTextW(seen.save, cmb13, name.c_str()); // the file name box
        step = Step::Confirm;
        break;
    case Step::Confirm:
        // The dialog may still fill the box from its folder's view after the name was typed:
        // OK is pressed only on a tick that finds the name in it, in the same call, so that
        // nothing of the dialog runs between the look and the press.
        if (seen.save == nullptr) {
            break;
        }
        if (FileNameBox(seen.save) != name) {
            (void)SetDlgItemTextW(seen.save, cmb13, name.c_str());
            break;
        }
        step = Step::Ok; // before the press: a box it opens runs these ticks inside it
        (void)SendMessageW(seen.save, WM_COMMAND, IDOK, 0);
        break;
    case Step::Ok:
        if (seen.save == nullptr && seen.config != nullptr) {
            (void)PostMessageW(seen.config, WM_COMMAND, IDOK, 0);
            step = Step::Done;
        }
        break;
    case Step::Done:
        break;
    }
}
