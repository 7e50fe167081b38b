// The functions the DLL may import, each with the first Windows release whose system DLL exports
// it, so that the image test can hold the DLL to Windows XP SP3 (the shipped i686 DLL) and to
// Windows XP x64 (its x86_64 twin). Any thread.
#pragma once

#include <string>

enum class WindowsRelease { Nt4, Windows2000, WindowsXp, WindowsXpX64, WindowsVista };

struct AllowedImport {
    const char* dll;      // as the import table names it, compared without regard to case
    const char* function; // imported by name; an import by ordinal is never allowed
    WindowsRelease since;
};

// The entry for function in dll; null when it is not on the list.
const AllowedImport* FindAllowedImport(const std::string& dll, const std::string& function);
// "Windows XP" and the like, for messages.
const char* ReleaseName(WindowsRelease release);
