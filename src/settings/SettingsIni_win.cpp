// Loading and saving the output paths with the Windows private-profile functions, in the INI
// file the host names (asked for anew each time). User-interface thread only.
#include "settings/SettingsIni.h"

#include "host/Host.h"
#include "host/PluginModule_win.h"
#include "settings/ExportSettings.h"

namespace {

constexpr wchar_t kSection[] = L"BrenvoExport";

// A path the host writes into a zeroed buffer of 260 characters.
std::u16string AskHostForPath(HostOp op) {
    HostChar buffer[kHostPathChars] = {};
    (void)CallHostForPath(op, buffer);
    return buffer;
}

DWORD WindowsMajorVersion() {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    const BOOL known = GetVersionExW(&info);
    return known ? info.dwMajorVersion : 0;
}

} // namespace

void LoadSettings() {
    const std::u16string ini = AskHostForPath(HostOp::GetIniFilePath);
    bool allSet = true;
    for (const SettingId id : kAllSettings) {
        wchar_t value[kHostPathChars] = {};
        // Without a file name Windows would read some other profile; the values stay empty.
        if (!ini.empty()) {
            (void)GetPrivateProfileStringW(kSection, AsWide(SettingKey(id)), L"", value,
                                           kHostPathChars, AsWide(ini.c_str()));
        }
        gExportSettings.replace(id, reinterpret_cast<const char16_t*>(value));
        allSet = allSet && value[0] != 0;
    }
    if (allSet) {
        return;
    }
    const HostOp folderOp =
        WindowsMajorVersion() >= 6 ? HostOp::GetDefaultFolder : HostOp::GetLegacyDefaultFolder;
    const std::u16string folder = AskHostForPath(folderOp);
    for (const SettingId id : kAllSettings) {
        gExportSettings.replace(id, DefaultSettingPath(folder, id));
    }
}

void SaveSettings() {
    const std::u16string ini = AskHostForPath(HostOp::GetIniFilePath);
    if (ini.empty()) {
        return; // nowhere to save: never write into a profile of Windows' choosing
    }
    for (const SettingId id : kAllSettings) {
        const std::u16string value = gExportSettings.copy(id);
        (void)WritePrivateProfileStringW(kSection, AsWide(SettingKey(id)), AsWide(value.c_str()),
                                         AsWide(ini.c_str()));
    }
}
