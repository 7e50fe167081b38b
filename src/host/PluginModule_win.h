// Handles that live as long as the plug-in: its own module and the player's main window, which
// owns every message box and dialog of the plug-in. Written on the user-interface thread only.
#pragma once

#include <windows.h>

extern HINSTANCE gModule;  // recorded when the module is attached to the process
extern HWND gPlayerWindow; // what the host answered for its player window during init

// The host's wide text as the Windows API spells it (both are 16-bit UTF-16 units).
inline const wchar_t* AsWide(const char16_t* text) {
    return reinterpret_cast<const wchar_t*>(text);
}
inline wchar_t* AsWide(char16_t* text) {
    return reinterpret_cast<wchar_t*>(text);
}
