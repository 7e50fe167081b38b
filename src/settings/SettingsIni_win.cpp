// Loading and saving the output paths with the Windows private-profile functions, in the INI
// file the host names (asked for anew each time). User-interface thread only.
#include "settings/SettingsIni.h"

#include <optional>
#include <string_view>

#include <windows.h>

#include "base/Handles_win.h"
#include "base/WideText_win.h"
#include "host/Host.h"
#include "settings/ExportSettings.h"

namespace {

constexpr wchar_t kSection[] = L"BrenvoExport";

// A stored value with one of these names no file: letters that an earlier write could not keep
// in the file's code page came back as '?', and such a path would fail at every write. The '?' of
// a path handed to the system as it stands (\\?\C:\...) is no such letter.
bool NamesNoFile(std::u16string_view value) {
    for (const std::u16string_view prefix : {u"\\\\?\\", u"\\\\.\\"}) {
        if (value.substr(0, prefix.size()) == prefix) {
            value.remove_prefix(prefix.size());
            break;
        }
    }
    return value.find_first_of(u"?*<>|\"") != std::u16string_view::npos;
}

// The profile functions keep a UTF-16 file (one that starts with its byte-order mark) as UTF-16
// and write any other in the ANSI code page. The file is the host's: it is only looked at, and
// with the file functions, since the C++ streams would bring their locale machinery into the DLL.
bool IsUtf16File(const std::u16string& path) {
    const FileHandle file(CreateFileW(AsWide(path.c_str()), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        return false; // no file yet: the profile functions will make an ANSI one
    }
    unsigned char mark[2] = {};
    DWORD read = 0;
    const BOOL done = ReadFile(file.get(), mark, sizeof(mark), &read, nullptr);
    return done && read == 2 && mark[0] == 0xFF && mark[1] == 0xFE;
}

// True when the ANSI code page spells text, so that it reads back as it was written.
bool SurvivesAnsi(const std::u16string& text) {
    if (text.empty()) {
        return true;
    }
    const int units = static_cast<int>(text.size());
    const int bytes =
        WideCharToMultiByte(CP_ACP, 0, AsWide(text.c_str()), units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) {
        return false;
    }
    std::string narrow(static_cast<std::size_t>(bytes), '\0');
    // The same call as above into a buffer of the size it asked for; the read back checks it.
    (void)WideCharToMultiByte(CP_ACP, 0, AsWide(text.c_str()), units, narrow.data(), bytes, nullptr,
                              nullptr);
    std::u16string back(text.size() * 2, u'\0');
    const int read = MultiByteToWideChar(CP_ACP, 0, narrow.data(), bytes, AsWide(back.data()),
                                         static_cast<int>(back.size()));
    back.resize(read > 0 ? static_cast<std::size_t>(read) : 0);
    return back == text;
}

// The path with its folder in the short (8.3) form, the file name as it is: nothing when the
// folder has none (it is missing, or its volume keeps no short names).
std::optional<std::u16string> WithShortFolder(const std::u16string& path) {
    const std::size_t separator = path.find_last_of(u"\\/");
    if (separator == std::u16string::npos) {
        return std::nullopt;
    }
    const std::u16string folder = path.substr(0, separator + 1); // so that "C:\" stays the root
    wchar_t shortFolder[MAX_PATH] = {};
    const DWORD length = GetShortPathNameW(AsWide(folder.c_str()), shortFolder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return std::nullopt;
    }
    std::u16string shortPath = FromWide(shortFolder);
    if (!shortPath.empty() && shortPath.back() != u'\\' && shortPath.back() != u'/') {
        shortPath.push_back(u'\\');
    }
    return shortPath + path.substr(separator + 1);
}

// What to write for a path so that the file keeps it unchanged: the path itself, else the same
// path through its folder's short form; nothing when neither would come back as written.
std::optional<std::u16string> StorableForm(const std::u16string& path, bool utf16File) {
    if (utf16File || SurvivesAnsi(path)) {
        return path;
    }
    const std::optional<std::u16string> shortPath = WithShortFolder(path);
    if (shortPath && SurvivesAnsi(*shortPath)) {
        return shortPath;
    }
    return std::nullopt;
}

// A path the host writes into a zeroed buffer of kHostPathChars characters.
std::u16string AskHostForPath(HostOp op) {
    HostChar buffer[kHostPathChars] = {};
    // Not examined: a host that gives no path leaves the buffer empty, which reads as none.
    (void)CallHostForPath(op, buffer);
    return buffer;
}

DWORD WindowsMajorVersion() {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    const BOOL known = GetVersionExW(&info);
    return known ? info.dwMajorVersion : 0;
}

// The folder of the defaults: the host's legacy one on Windows before version 6.
std::u16string DefaultFolder() {
    const HostOp folderOp =
        WindowsMajorVersion() >= 6 ? HostOp::GetDefaultFolder : HostOp::GetLegacyDefaultFolder;
    return AskHostForPath(folderOp);
}

// The default of a setting; the host is asked for its folder once per load or save, when first
// needed.
std::u16string DefaultPath(std::optional<std::u16string>& folder, SettingId id) {
    if (!folder) {
        folder = DefaultFolder();
    }
    return DefaultSettingPath(*folder, id);
}

// A key's value as the load takes it: empty when the key is missing or names no file.
std::u16string StoredPath(const std::u16string& ini, SettingId id) {
    wchar_t value[kHostPathChars] = {};
    // Without a file name Windows would read some other profile; the value stays empty.
    if (!ini.empty()) {
        // Not examined: a missing key or file leaves the default, the empty value.
        (void)GetPrivateProfileStringW(kSection, AsWide(RowOf(id).key), L"", value, kHostPathChars,
                                       AsWide(ini.c_str()));
    }
    const std::u16string text = FromWide(value);
    return NamesNoFile(text) ? std::u16string() : text;
}

} // namespace

void LoadSettings() {
    const std::u16string ini = AskHostForPath(HostOp::GetIniFilePath);
    std::optional<std::u16string> folder;
    for (const SettingRow& row : kSettingRows) {
        const SettingId id = row.id;
        // Each key that holds no path takes its own default; a path stored beside it is kept, so
        // a choice is never lost because another value could not be stored.
        const std::u16string stored = StoredPath(ini, id);
        gExportSettings.replace(id, stored.empty() ? DefaultPath(folder, id) : stored);
    }
}

void SaveSettings() {
    const std::u16string ini = AskHostForPath(HostOp::GetIniFilePath);
    if (ini.empty()) {
        return; // nowhere to save: never write into a profile of Windows' choosing
    }
    const bool utf16File = IsUtf16File(ini);
    std::optional<std::u16string> folder;
    for (const SettingRow& row : kSettingRows) {
        const SettingId id = row.id;
        std::optional<std::u16string> stored = StorableForm(gExportSettings.copy(id), utf16File);
        // Never a path with letters replaced: the key keeps what it held. A key that held nothing
        // the load takes gets the default in its place, the value the next start would give it.
        if (!stored && StoredPath(ini, id).empty()) {
            stored = StorableForm(DefaultPath(folder, id), utf16File);
        }
        if (!stored) {
            continue;
        }
        // Not examined: a profile that cannot be written keeps what it held, and the next start
        // loads that.
        (void)WritePrivateProfileStringW(kSection, AsWide(row.key), AsWide(stored->c_str()),
                                         AsWide(ini.c_str()));
    }
}
