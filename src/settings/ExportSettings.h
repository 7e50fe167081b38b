// The three output paths while the plug-in runs, and the one table that says what each setting is
// to the INI file, the defaults and the dialog. One lock (SettingsLock.h) guards the values,
// because export jobs copy a path on their own threads while the dialog may replace it on the
// user-interface thread.
#pragma once

#include <array>
#include <cstddef>
#include <string>

enum class SettingId { NowPlayingPath, XmlExportPath, HtmlExportPath };

// One setting: its INI key (also its name), its default file, and how the dialog shows it.
struct SettingRow {
    SettingId id;
    const char16_t* key;
    const char16_t* defaultFileName; // in the host's folder
    int editId;                      // the dialog's read-only box
    int browseId;                    // the Browse button beside it
    const char16_t* filter;          // the save-file dialog's pairs, ended by two zeros
    const char16_t* defaultExtension;
};

// In the order of SettingId, which is the order of the INI keys.
extern const std::array<SettingRow, 3> kSettingRows;

const SettingRow& RowOf(SettingId id);

class ExportSettings {
  public:
    // Takes the lock for the replacement only.
    void replace(SettingId id, const std::u16string& value);
    // One consistent copy, taken under the lock.
    std::u16string copy(SettingId id) const;

  private:
    std::array<std::u16string, kSettingRows.size()> values;
};

extern ExportSettings gExportSettings; // empty until the settings are loaded

// The default path of a setting in the host's folder: the folder and its fixed file name.
std::u16string DefaultSettingPath(const std::u16string& folder, SettingId id);
