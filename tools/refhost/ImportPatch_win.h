// Redirects one imported function of a loaded module, so the host can watch what the plug-in
// asks of Windows (message boxes, the shell, the save-file dialog) and answer for the user.
#pragma once

#include <windows.h>

// Points module's import of dll!function at replacement; returns the previous target, or null
// when the module does not import it.
void* PatchImport(HMODULE module, const char* dll, const char* function, void* replacement);
