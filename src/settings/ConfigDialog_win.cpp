// The configuration dialog and its Browse actions.
#include "settings/ConfigDialog_win.h"

void ShowConfigDialog(HINSTANCE, HWND) {}
