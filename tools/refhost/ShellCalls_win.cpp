// The plug-in's shell calls: recorded and answered as a success, never carried out, so that no
// test hands a file to a program of the machine. Runs on the thread that asked (a job's).
#include <objbase.h>

#include "RefHost_win.h"

HINSTANCE WINAPI RefHost::ShellExecuteEntry(HWND owner, LPCWSTR operation, LPCWSTR file,
                                            LPCWSTR parameters, LPCWSTR directory, INT show) {
    return gHost->shellExecute(owner, operation, file, parameters, directory, show);
}

HINSTANCE RefHost::shellExecute(HWND owner, const wchar_t* operation, const wchar_t* file,
                                const wchar_t* parameters, const wchar_t* directory, int show) {
    APTTYPE apartment{};
    APTTYPEQUALIFIER qualifier{};
    const bool com = SUCCEEDED(CoGetApartmentType(&apartment, &qualifier));
    std::lock_guard<std::mutex> guard(lock);
    shellLog.push_back({owner, operation != nullptr ? operation : L"", file != nullptr ? file : L"",
                        parameters != nullptr, directory != nullptr, show,
                        com ? static_cast<int>(apartment) : -1});
    return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42)); // above 32: success
}
