// Handles that live as long as the plug-in: its own module and the player's main window, which
// owns every message box and dialog of the plug-in. Written on the user-interface thread only.
#pragma once

#include <windows.h>

extern HINSTANCE gModule;  // recorded when the module is attached to the process
extern HWND gPlayerWindow; // what the host answered for its player window during init
