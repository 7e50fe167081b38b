// The settings record and the defaults' rules; portable, so natively tested.
#include "settings/ExportSettings.h"

#include "settings/SettingsLock.h"

ExportSettings gExportSettings;

std::u16string ExportSettings::*ExportSettings::Member(SettingId id) {
    switch (id) {
    case SettingId::NowPlayingPath:
        return &ExportSettings::nowPlayingPath;
    case SettingId::XmlExportPath:
        return &ExportSettings::xmlExportPath;
    case SettingId::HtmlExportPath:
        break;
    }
    return &ExportSettings::htmlExportPath;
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
    switch (id) {
    case SettingId::NowPlayingPath:
        return u"NowPlayingPath";
    case SettingId::XmlExportPath:
        return u"XmlExportPath";
    case SettingId::HtmlExportPath:
        break;
    }
    return u"HtmlExportPath";
}

std::u16string DefaultSettingPath(const std::u16string& folder, SettingId id) {
    switch (id) {
    case SettingId::NowPlayingPath:
        return folder + u"\\nowplaying.xml";
    case SettingId::XmlExportPath:
        return folder + u"\\Playlist.xml";
    case SettingId::HtmlExportPath:
        break;
    }
    return folder + u"\\Playlist.xhtml";
}
