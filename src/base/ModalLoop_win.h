// A modal loop of the plug-in on the player's thread (a message box, the configuration dialog,
// the save-file dialog), which the player's closing may come inside: its quit arrives through the
// loop's own message dispatch. The quit closes every open loop's window and keeps the module
// mapped, since each loop returns into the plug-in's code after the host has unloaded it.
// Player's thread only.
#pragma once

#include <windows.h>

#include "base/Handles_win.h"

// The quit: closes the window of every open loop, innermost first, as its user's Cancel or close
// would, before it returns; when a loop is open the module stays mapped for good.
void EndModalLoops() noexcept;

// Lives across the one call that runs the loop; its window is the first dialog window this thread
// makes after it. The quit closes that window by sending it closeMessage with closeParam.
class ModalLoop {
  public:
    ModalLoop(UINT closeMessage, WPARAM closeParam) noexcept;
    ~ModalLoop() noexcept;
    ModalLoop(const ModalLoop&) = delete;
    ModalLoop& operator=(const ModalLoop&) = delete;

    // True once the quit has closed the loop: what follows it changes no setting and calls no
    // host, whatever the loop's call answered.
    bool ended() const noexcept { return closedByQuit; }

  private:
    friend void EndModalLoops() noexcept;
    static LRESULT CALLBACK NoteWindow(int code, WPARAM wParam, LPARAM lParam) noexcept;

    ModalLoop* const outer; // the loop this one runs inside, if any
    const UINT closeMessage;
    const WPARAM closeParam;
    HWND window = nullptr;
    bool closedByQuit = false;
    // Sees this thread's windows made while the loop is open; without it (refused) the quit
    // cannot close the loop, but the module still stays mapped for its return.
    const WindowsHook watch;
};
