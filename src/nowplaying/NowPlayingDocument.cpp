// What the two now-playing forms put in the tree, element by element, in the file's fixed order.
// Portable; runs on the thread that builds the tree (the user-interface thread in the plug-in).
#include "nowplaying/NowPlayingDocument.h"

namespace {

using Accessor = const HostChar* (SongInfo::*)() noexcept;

struct SongElement {
    const char16_t* name;
    Accessor value;
};

// The order readers of the file rely on.
constexpr SongElement kSongElements[] = {
    {u"title", &SongInfo::GetTitle},
    {u"artist", &SongInfo::GetArtist},
    {u"album", &SongInfo::GetAlbum},
    {u"genre", &SongInfo::GetGenre},
    {u"kind", &SongInfo::GetContentType},
    {u"track", &SongInfo::GetTrackNumber},
    {u"year", &SongInfo::GetYear},
    {u"comments", &SongInfo::GetComment},
    {u"time", &SongInfo::GetDurationSeconds},
    {u"bitrate", &SongInfo::GetBitrate},
    {u"composer", &SongInfo::GetComposer},
    {u"file", &SongInfo::GetFilePath},
    {u"rating", &SongInfo::GetRating},
};

} // namespace

XmlNodeHandle BuildPlayingTree(SongInfo& song, std::u16string_view timestamp) {
    XmlNodeHandle root = createRootNode(u"now_playing", false);
    root.appendAttribute(u"playing", u"1");
    root.appendAttribute(u"timestamp", timestamp);
    XmlNodeHandle songNode = root.appendElement(u"song");
    for (const SongElement& element : kSongElements) {
        // Read just before use: the next accessor overwrites the record's shared buffer, and
        // appendText copies the value at once.
        const HostChar* const value = (song.*element.value)();
        songNode.appendTextElement(element.name, value != nullptr ? value : u"");
    }
    return root;
}

XmlNodeHandle BuildNotPlayingTree(std::u16string_view timestamp) {
    XmlNodeHandle declaration = createRootNode(u"xml", true);
    declaration.appendAttribute(u"version", u"1.0");
    declaration.appendAttribute(u"encoding", u"utf-16");
    XmlNodeHandle nowPlaying = declaration.appendElement(u"now_playing");
    nowPlaying.appendAttribute(u"playing", u"0");
    nowPlaying.appendAttribute(u"timestamp", timestamp);
    return declaration;
}
