// The XHTML playlist page: the fixed head and the table row that each readable entry adds.
// Each cell's value is appended as soon as its accessor returns, since the song's accessors
// share one buffer. Runs on the export job's thread.
#include "exports/XhtmlDocument.h"

#include "track/SongInfo.h"

namespace {

constexpr char16_t kDocumentType[] =
    u" html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" \"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\"";
constexpr char16_t kXhtmlNamespace[] = u"http://www.w3.org/1999/xhtml";

struct Cell {
    const char16_t* className;
    const HostChar* (SongInfo::*value)() noexcept;
};

constexpr Cell kCells[] = {
    {u"TrackNumber", &SongInfo::GetTrackNumber}, {u"Title", &SongInfo::GetTitle},
    {u"Artist", &SongInfo::GetArtist},           {u"Album", &SongInfo::GetAlbum},
    {u"Length", &SongInfo::GetDurationSeconds},  {u"FilePath", &SongInfo::GetFilePath},
};

} // namespace

XhtmlDocument::XhtmlDocument() : declaration(createRootNode(u"xml", true)) {
    declaration.appendAttribute(u"version", u"1.0");
    declaration.appendAttribute(u"encoding", u"utf-16");
    declaration.appendRawTag(kDocumentType, u"<!DOCTYPE", u">");

    XmlNodeHandle html = declaration.appendElement(u"html");
    html.appendAttribute(u"xmlns", kXhtmlNamespace);
    html.appendAttribute(u"xml:lang", u"en");

    XmlNodeHandle head = html.appendElement(u"head");
    head.appendTextElement(u"title", u"Brenvo Exported playlist");
    XmlNodeHandle link = head.appendElement(u"link");
    link.appendAttribute(u"rel", u"stylesheet");
    link.appendAttribute(u"type", u"text/css");
    link.appendAttribute(u"href", u"style.css");

    table = html.appendElement(u"body").appendElement(u"table");
    table.appendAttribute(u"class", u"Playlist");
    row = declaration.keepName(u"tr");
    cell = declaration.keepName(u"td");
    className = declaration.keepName(u"class");
}

void XhtmlDocument::AddEntry(int index, const HostChar* /*path*/, SongInfo& song) {
    if (song.IsValid() == 0) {
        return;
    }
    XmlNodeHandle entry = table.appendElement(row);
    entry.appendAttribute(className, index % 2 == 0 ? u"Row_odd" : u"Row_even");
    for (const Cell& data : kCells) {
        entry.appendTextElement(cell, className, data.className, (song.*data.value)());
    }
}
