// The settings record, its lock and the table of the three settings (where each value lives, its
// INI key, its default file name); portable, so natively tested.
#include "settings/ExportSettings.h"

#include "settings/SettingsLock.h"

ExportSettings gExportSettings;

struct ExportSettings::Row {
    SettingId name;
    std::u16string ExportSettings::*value;
    const char16_t* key;             // in the INI file
    const char16_t* defaultFileName; // in the host's folder
};

const ExportSettings::Row& ExportSettings::RowOf(SettingId id) {
    static constexpr Row kRows[] = {
        {SettingId::NowPlayingPath, &ExportSettings::nowPlayingPath, u"NowPlayingPath",
         u"nowplaying.xml"},
        {SettingId::XmlExportPath, &ExportSettings::xmlExportPath, u"XmlExportPath",
         u"Playlist.xml"},
        {SettingId::HtmlExportPath, &ExportSettings::htmlExportPath, u"HtmlExportPath",
         u"Playlist.xhtml"},
    };
    for (const Row& row : kRows) {
        if (row.name == id) {
            return row;
        }
    }
    return kRows[2];
}

std::u16string ExportSettings::*ExportSettings::Member(SettingId id) {
    return RowOf(id).value;
}

void ExportSettings::replace(SettingId id, const std::u16string& value) {
    std::u16string fresh = value; // copied before the lock, so the lock guards a swap only
    const SettingsGuard guard;
    (this->*Member(id)).swap(fresh);
}

std::u16string ExportSettings::copy(SettingId id) const {
    const SettingsGuard guard;
    return this->*Member(id);
}

const char16_t* SettingKey(SettingId id) {
    return ExportSettings::RowOf(id).key;
}

std::u16string DefaultSettingPath(const std::u16string& folder, SettingId id) {
    return folder + u"\\" + ExportSettings::RowOf(id).defaultFileName;
}
