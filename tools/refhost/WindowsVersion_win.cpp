// The Windows version the plug-in reads: the real one, with the major version the test asked
// for put in its place. Runs on the thread that asked (the plug-in reads it while it starts).
#include "RefHost_win.h"

BOOL WINAPI RefHost::GetVersionEntry(OSVERSIONINFOW* info) {
    return gHost->getVersion(info);
}

BOOL RefHost::getVersion(OSVERSIONINFOW* info) {
    using Real = BOOL(WINAPI*)(OSVERSIONINFOW*);
    const BOOL result = reinterpret_cast<Real>(realGetVersion)(info);
    if (result && answers.windowsMajorVersion != 0) {
        info->dwMajorVersion = answers.windowsMajorVersion;
    }
    return result;
}
