// The owners of the Win32 handles the plug-in and its tests hold: kernel objects (threads,
// events), which are null when empty, files, which CreateFileW leaves INVALID_HANDLE_VALUE, and
// window hooks. Used on whichever thread holds the owner.
#pragma once

#include <windows.h>

#include "base/UniqueHandle.h"

struct KernelObjectKind {
    using Handle = HANDLE;
    static Handle Empty() noexcept { return nullptr; }
    static bool Close(Handle handle) noexcept { return CloseHandle(handle) != FALSE; }
};

struct FileKind {
    using Handle = HANDLE;
    static Handle Empty() noexcept { return INVALID_HANDLE_VALUE; }
    static bool Close(Handle handle) noexcept { return CloseHandle(handle) != FALSE; }
};

using KernelHandle = UniqueHandle<KernelObjectKind>; // a thread or an event
using FileHandle = UniqueHandle<FileKind>;

struct WindowsHookKind {
    using Handle = HHOOK;
    static Handle Empty() noexcept { return nullptr; }
    static bool Close(Handle handle) noexcept { return UnhookWindowsHookEx(handle) != FALSE; }
};

using WindowsHook = UniqueHandle<WindowsHookKind>; // set on one thread, unhooked on it
