// The settings record, its lock and the table of the three settings; portable, so natively
// tested.
#include "settings/ExportSettings.h"

#include "ResourceIds.h" // resources/
#include "settings/SettingsLock.h"

namespace {

constexpr char16_t kXmlFilter[] = u"XML Files (*.xml)\0*.xml\0All Files (*.*)\0*.*\0";
constexpr char16_t kXhtmlFilter[] = u"XHTML Files (*.xhtml)\0*.xhtml\0All Files (*.*)\0*.*\0";

constexpr std::size_t IndexOf(SettingId id) {
    return static_cast<std::size_t>(id);
}

} // namespace

// The page's default extension is "xml" like the others': a name typed without one gets it, as
// the host's users have always had.
constexpr std::array<SettingRow, 3> kSettingRows = {{
    {SettingId::NowPlayingPath, u"NowPlayingPath", u"nowplaying.xml", IDC_NOW_PLAYING_PATH,
     IDC_NOW_PLAYING_BROWSE, kXmlFilter, u"xml"},
    {SettingId::XmlExportPath, u"XmlExportPath", u"Playlist.xml", IDC_XML_EXPORT_PATH,
     IDC_XML_EXPORT_BROWSE, kXmlFilter, u"xml"},
    {SettingId::HtmlExportPath, u"HtmlExportPath", u"Playlist.xhtml", IDC_HTML_EXPORT_PATH,
     IDC_HTML_EXPORT_BROWSE, kXhtmlFilter, u"xml"},
}};

// RowOf and the values find a setting by its place.
constexpr bool RowsInIdOrder() {
    for (std::size_t i = 0; i < kSettingRows.size(); ++i) {
        if (IndexOf(kSettingRows[i].id) != i) {
            return false;
        }
    }
    return true;
}
static_assert(RowsInIdOrder(), "one row per setting, in the order of SettingId");

ExportSettings gExportSettings;

const SettingRow& RowOf(SettingId id) {
    return kSettingRows[IndexOf(id)];
}

void ExportSettings::replace(SettingId id, const std::u16string& value) {
    std::u16string fresh = value; // copied before the lock, so the lock guards a swap only
    const SettingsGuard guard;
    values[IndexOf(id)].swap(fresh);
}

std::u16string ExportSettings::copy(SettingId id) const {
    const SettingsGuard guard;
    return values[IndexOf(id)];
}

std::u16string DefaultSettingPath(const std::u16string& folder, SettingId id) {
    return folder + u"\\" + RowOf(id).defaultFileName;
}
