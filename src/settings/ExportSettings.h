// The three output paths while the plug-in runs. One lock (SettingsLock.h) guards them, because
// export jobs copy a path on their own threads while the dialog may replace it on the
// user-interface thread.
#pragma once

#include <string>

enum class SettingId { NowPlayingPath, XmlExportPath, HtmlExportPath };

constexpr SettingId kAllSettings[] = {SettingId::NowPlayingPath, SettingId::XmlExportPath,
                                      SettingId::HtmlExportPath};

class ExportSettings {
  public:
    // Takes the lock for the replacement only.
    void replace(SettingId id, const std::u16string& value);
    // One consistent copy, taken under the lock.
    std::u16string copy(SettingId id) const;

  private:
    struct Row; // one setting: its name, where its value lives, its key, its default file name
    static const Row& RowOf(SettingId id);
    static std::u16string ExportSettings::*Member(SettingId id);
    friend const char16_t* SettingKey(SettingId id);
    friend std::u16string DefaultSettingPath(const std::u16string& folder, SettingId id);

    std::u16string nowPlayingPath;
    std::u16string xmlExportPath;
    std::u16string htmlExportPath;
};

extern ExportSettings gExportSettings; // empty until the settings are loaded

// The INI key of a setting, which is also its name.
const char16_t* SettingKey(SettingId id);
// The default path of a setting in the host's folder: the folder and a fixed file name.
std::u16string DefaultSettingPath(const std::u16string& folder, SettingId id);
