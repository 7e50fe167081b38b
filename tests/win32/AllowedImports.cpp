// The list of functions the DLL may import. The release of a Windows function is the "Minimum
// supported client" of its page in Microsoft's API reference (where that says Windows 2000, XP
// has it too; the x64 unwinding functions name Windows XP Professional x64 Edition). That
// reference gives no Windows release for msvcrt.dll's functions: theirs is the first release whose
// own msvcrt.dll exports the name, as MinGW-w64's import list for msvcrt.dll groups the names
// (mingw-w64-crt/lib-common/msvcrt.def.in: Visual C++ 4.2 and NT 4.0, then Windows 2000, XP, ...).
#include "AllowedImports.h"

#include <cstring>

namespace {

using R = WindowsRelease;

constexpr AllowedImport kAllowed[] = {
    {"comdlg32.dll", "GetSaveFileNameW", R::Windows2000},

    {"kernel32.dll", "CloseHandle", R::Windows2000},
    {"kernel32.dll", "CreateEventW", R::WindowsXp},
    {"kernel32.dll", "CreateFileW", R::WindowsXp},
    {"kernel32.dll", "CreateSemaphoreW", R::WindowsXp},
    {"kernel32.dll", "CreateThread", R::WindowsXp},
    {"kernel32.dll", "DeleteCriticalSection", R::WindowsXp},
    {"kernel32.dll", "DeleteFileW", R::WindowsXp},
    {"kernel32.dll", "EnterCriticalSection", R::WindowsXp},
    {"kernel32.dll", "FlushFileBuffers", R::WindowsXp},
    {"kernel32.dll", "FreeLibrary", R::WindowsXp},
    {"kernel32.dll", "GetCurrentThreadId", R::WindowsXp},
    {"kernel32.dll", "GetDiskFreeSpaceExW", R::WindowsXp},
    {"kernel32.dll", "GetFileAttributesExW", R::WindowsXp},
    {"kernel32.dll", "GetFullPathNameW", R::WindowsXp},
    {"kernel32.dll", "GetLastError", R::WindowsXp},
    {"kernel32.dll", "GetModuleHandleA", R::WindowsXp},
    {"kernel32.dll", "GetModuleHandleExW", R::WindowsXp},
    {"kernel32.dll", "GetModuleHandleW", R::WindowsXp},
    {"kernel32.dll", "GetPrivateProfileStringW", R::Windows2000},
    {"kernel32.dll", "GetProcAddress", R::WindowsXp},
    {"kernel32.dll", "GetShortPathNameW", R::WindowsXp},
    {"kernel32.dll", "GetTempFileNameW", R::WindowsXp},
    {"kernel32.dll", "GetTickCount", R::Windows2000},
    {"kernel32.dll", "GetTickCount64", R::WindowsVista},
    {"kernel32.dll", "GetVersionExW", R::Windows2000},
    {"kernel32.dll", "InitializeCriticalSection", R::WindowsXp},
    {"kernel32.dll", "IsDBCSLeadByteEx", R::Windows2000},
    {"kernel32.dll", "LeaveCriticalSection", R::WindowsXp},
    {"kernel32.dll", "LoadLibraryA", R::WindowsXp},
    {"kernel32.dll", "LoadLibraryW", R::WindowsXp},
    {"kernel32.dll", "MoveFileExW", R::WindowsXp},
    {"kernel32.dll", "MultiByteToWideChar", R::Windows2000},
    {"kernel32.dll", "RaiseException", R::WindowsXp},
    {"kernel32.dll", "ReadFile", R::WindowsXp},
    {"kernel32.dll", "ReleaseSemaphore", R::WindowsXp},
    {"kernel32.dll", "ResetEvent", R::WindowsXp},
    {"kernel32.dll", "ResumeThread", R::WindowsXp},
    {"kernel32.dll", "RtlCaptureContext", R::WindowsXp},
    {"kernel32.dll", "RtlLookupFunctionEntry", R::WindowsXpX64},
    {"kernel32.dll", "RtlUnwindEx", R::WindowsXpX64},
    {"kernel32.dll", "RtlVirtualUnwind", R::WindowsXpX64},
    {"kernel32.dll", "SetEvent", R::WindowsXp},
    {"kernel32.dll", "SetLastError", R::WindowsXp},
    {"kernel32.dll", "SetThreadPriority", R::WindowsXp},
    {"kernel32.dll", "Sleep", R::WindowsXp},
    {"kernel32.dll", "TerminateThread", R::WindowsXp},
    {"kernel32.dll", "TlsAlloc", R::WindowsXp},
    {"kernel32.dll", "TlsFree", R::WindowsXp},
    {"kernel32.dll", "TlsGetValue", R::WindowsXp},
    {"kernel32.dll", "TlsSetValue", R::WindowsXp},
    {"kernel32.dll", "VirtualProtect", R::WindowsXp},
    {"kernel32.dll", "VirtualQuery", R::WindowsXp},
    {"kernel32.dll", "WaitForMultipleObjects", R::WindowsXp},
    {"kernel32.dll", "WaitForSingleObject", R::WindowsXp},
    {"kernel32.dll", "WideCharToMultiByte", R::Windows2000},
    {"kernel32.dll", "WriteFile", R::WindowsXp},
    {"kernel32.dll", "WritePrivateProfileStringW", R::Windows2000},

    {"ole32.dll", "CoInitializeEx", R::Windows2000},
    {"ole32.dll", "CoUninitialize", R::Windows2000},

    {"shell32.dll", "ShellExecuteW", R::WindowsXp},

    {"user32.dll", "CallNextHookEx", R::Windows2000},
    {"user32.dll", "CallWindowProcW", R::Windows2000},
    {"user32.dll", "DefWindowProcW", R::Windows2000},
    {"user32.dll", "DialogBoxParamW", R::Windows2000},
    {"user32.dll", "EndDialog", R::Windows2000},
    {"user32.dll", "EnumThreadWindows", R::Windows2000},
    {"user32.dll", "GetClassNameW", R::Windows2000},
    {"user32.dll", "GetDlgItem", R::Windows2000},
    {"user32.dll", "GetDlgItemTextW", R::Windows2000},
    {"user32.dll", "GetWindowLongPtrW", R::Windows2000},
    {"user32.dll", "GetWindowLongW", R::Windows2000},
    {"user32.dll", "GetWindowPlacement", R::Windows2000},
    {"user32.dll", "IsWindow", R::Windows2000},
    {"user32.dll", "KillTimer", R::Windows2000},
    {"user32.dll", "MessageBoxW", R::Windows2000},
    {"user32.dll", "MsgWaitForMultipleObjects", R::WindowsXp},
    {"user32.dll", "PeekMessageW", R::Windows2000},
    {"user32.dll", "PostMessageW", R::Windows2000},
    {"user32.dll", "SendMessageW", R::Windows2000},
    {"user32.dll", "SetDlgItemTextW", R::Windows2000},
    {"user32.dll", "SetTimer", R::Windows2000},
    {"user32.dll", "SetWindowLongPtrW", R::Windows2000},
    {"user32.dll", "SetWindowLongW", R::Windows2000},
    {"user32.dll", "SetWindowPlacement", R::Windows2000},
    {"user32.dll", "SetWindowsHookExW", R::Windows2000},
    {"user32.dll", "UnhookWindowsHookEx", R::Windows2000},

    {"msvcrt.dll", "___lc_codepage_func", R::WindowsXp},
    {"msvcrt.dll", "___mb_cur_max_func", R::WindowsXp},
    {"msvcrt.dll", "__iob_func", R::WindowsXp},
    {"msvcrt.dll", "__mb_cur_max", R::Nt4},
    {"msvcrt.dll", "_amsg_exit", R::Nt4},
    {"msvcrt.dll", "_close", R::Nt4},
    {"msvcrt.dll", "_errno", R::Nt4},
    {"msvcrt.dll", "_gmtime64", R::Windows2000},
    {"msvcrt.dll", "_initterm", R::Nt4},
    {"msvcrt.dll", "_iob", R::Nt4},
    {"msvcrt.dll", "_localtime64", R::Windows2000},
    {"msvcrt.dll", "_lock", R::Nt4},
    {"msvcrt.dll", "_read", R::Nt4},
    {"msvcrt.dll", "_time64", R::Windows2000},
    {"msvcrt.dll", "_tzset", R::Nt4},
    {"msvcrt.dll", "_unlock", R::Nt4},
    {"msvcrt.dll", "abort", R::Nt4},
    {"msvcrt.dll", "atoi", R::Nt4},
    {"msvcrt.dll", "calloc", R::Nt4},
    {"msvcrt.dll", "fputc", R::Nt4},
    {"msvcrt.dll", "fputs", R::Nt4},
    {"msvcrt.dll", "free", R::Nt4},
    {"msvcrt.dll", "fwrite", R::Nt4},
    {"msvcrt.dll", "localeconv", R::Nt4},
    {"msvcrt.dll", "malloc", R::Nt4},
    {"msvcrt.dll", "memchr", R::Nt4},
    {"msvcrt.dll", "memcmp", R::Nt4},
    {"msvcrt.dll", "memcpy", R::Nt4},
    {"msvcrt.dll", "memmove", R::Nt4},
    {"msvcrt.dll", "memset", R::Nt4},
    {"msvcrt.dll", "realloc", R::Nt4},
    {"msvcrt.dll", "setlocale", R::Nt4},
    {"msvcrt.dll", "strchr", R::Nt4},
    {"msvcrt.dll", "strcmp", R::Nt4},
    {"msvcrt.dll", "strerror", R::Nt4},
    {"msvcrt.dll", "strftime", R::Nt4},
    {"msvcrt.dll", "strlen", R::Nt4},
    {"msvcrt.dll", "strncmp", R::Nt4},
    {"msvcrt.dll", "vfprintf", R::Nt4},
    {"msvcrt.dll", "wcscmp", R::Nt4},
    {"msvcrt.dll", "wcslen", R::Nt4},
};

} // namespace

const AllowedImport* FindAllowedImport(const std::string& dll, const std::string& function) {
    for (const AllowedImport& allowed : kAllowed) {
        if (_stricmp(allowed.dll, dll.c_str()) == 0 && function == allowed.function) {
            return &allowed;
        }
    }
    return nullptr;
}

const char* ReleaseName(WindowsRelease release) {
    switch (release) {
    case WindowsRelease::Nt4:
        return "Windows NT 4.0";
    case WindowsRelease::Windows2000:
        return "Windows 2000";
    case WindowsRelease::WindowsXp:
        return "Windows XP";
    case WindowsRelease::WindowsXpX64:
        return "Windows XP x64";
    case WindowsRelease::WindowsVista:
        break;
    }
    return "Windows Vista";
}
