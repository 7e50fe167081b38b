// Pinning the module that holds this code, and the player's calls the plug-in's code is inside.
#include "base/PinModule_win.h"

#include <windows.h>

namespace {

int gPlayerCallOuts = 0; // how many PlayerCallOut frames the player's thread is inside

} // namespace

void PinModule() noexcept {
    HMODULE pinned = nullptr;
    // A refusal leaves the module as it was; there is nothing else to try.
    (void)GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                             reinterpret_cast<LPCWSTR>(&PinModule), &pinned);
}

PlayerCallOut::PlayerCallOut() noexcept {
    ++gPlayerCallOuts;
}

PlayerCallOut::~PlayerCallOut() {
    --gPlayerCallOuts;
}

void PinModuleInsidePlayerCallOut() noexcept {
    if (gPlayerCallOuts > 0) {
        PinModule(); // the call returns into this module after the host has unloaded it
    }
}
