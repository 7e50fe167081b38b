// One Browse of the configuration dialog answered in the system's own save-file dialog, as a
// user would: a thread timer, run by whatever modal loop the test thread is in, clicks Browse,
// types a file name into the save dialog, presses its OK once the name stands in its box, then
// OK in the configuration dialog.
// Test thread only; the host must let the plug-in use the system's dialog.
#pragma once

#include <string>

#include <windows.h>

class BrowseByHand {
  public:
    BrowseByHand(int browseButton, std::wstring typed);
    ~BrowseByHand();
    BrowseByHand(const BrowseByHand&) = delete;
    BrowseByHand& operator=(const BrowseByHand&) = delete;

    // True once the configuration dialog was told OK; after 20 s both dialogs are cancelled.
    bool finished() const { return step == Step::Done; }

    // What the save dialog showed of itself while it was open.
    HWND configDialog = nullptr;
    HWND saveOwner = nullptr;
    bool configEnabledUnderSave = true;

  private:
    enum class Step { Browse, Answer, Confirm, Ok, Done };

    static void CALLBACK OnTick(HWND, UINT, UINT_PTR, DWORD);
    void tick();

    static inline BrowseByHand* current = nullptr;
    int button;
    std::wstring name;
    UINT_PTR timer = 0;
    Step step = Step::Browse;
    int settled = 0;
    int ticks = 0;
};
