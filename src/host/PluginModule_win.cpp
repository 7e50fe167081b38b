// The plug-in's long-lived handles, kept beside the host contract so that every folder can read
// them; the entry point writes them on the user-interface thread.
#include "host/PluginModule_win.h"

HINSTANCE gModule = nullptr;
HWND gPlayerWindow = nullptr;
