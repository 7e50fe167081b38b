// The configuration dialog: the three output paths, each changed through its Browse button.
// User-interface thread only, inside the host's menu command.
#pragma once

#include <windows.h>

// Runs the dialog template IDD_CONFIG of module as a modal dialog owned by owner; returns when it
// closed.
void ShowConfigDialog(HINSTANCE module, HWND owner);
