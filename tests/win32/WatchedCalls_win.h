// For the tests that watch the plug-in's own file calls by patching its imports (PatchImport):
// the real kernel32 function a watcher passes each call on to, and the event by which a watcher
// and its case meet. The watchers run on the plug-in's threads, the cases on the main thread.
#pragma once

#include <windows.h>

#include "base/Handles_win.h"

using CreateFileFunction = HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD,
                                           DWORD, HANDLE);
using WriteFileFunction = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
using FlushFunction = BOOL(WINAPI*)(HANDLE);

// The function kernel32 itself exports under `name`, not the plug-in's patched import of it.
template <typename Function>
Function Real(const char* name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}

// GetTempFileNameW as a folder that takes no new files answers it: the plug-in can make no
// temporary file there, so it writes its outputs in place.
inline UINT WINAPI NoNewFiles(LPCWSTR, LPCWSTR, UINT, LPWSTR) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
}

// A manual-reset event, not yet set.
inline KernelHandle NewEvent() {
    return KernelHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
}
