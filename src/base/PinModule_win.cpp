// Pinning the module that holds this code. Any thread.
#include "base/PinModule_win.h"

#include <windows.h>

void PinModule() noexcept {
    HMODULE pinned = nullptr;
    // A refusal leaves the module as it was; there is nothing else to try.
    (void)GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                             reinterpret_cast<LPCWSTR>(&PinModule), &pinned);
}
