// The XSPF playlist: the fixed head and the track that each playlist entry adds. Every value is
// appended as soon as its accessor returns, since the song's accessors share one buffer.
// Runs on the export job's thread.
#include "exports/XspfDocument.h"

#include "track/SongInfo.h"

namespace {

constexpr char16_t kXspfNamespace[] = u"http://xspf.org/ns/0/";

void AppendValue(XmlNodeHandle& track, const char16_t* name, const HostChar* value) {
    track.appendElement(name).appendText(value);
}

} // namespace

XspfDocument::XspfDocument() : playlist(createRootNode(u"playlist", false)) {
    playlist.appendAttribute(u"version", u"1");
    playlist.appendAttribute(u"xmlns", kXspfNamespace);
    trackList = playlist.appendElement(u"trackList");
}

void XspfDocument::AddEntry(int /*index*/, const HostChar* path, SongInfo& song) {
    XmlNodeHandle track = trackList.appendElement(u"track");
    track.appendElement(u"location").appendText(path);
    if (song.IsValid() == 0) {
        return; // tags that cannot be read leave the location alone
    }
    AppendValue(track, u"album", song.GetAlbum());
    AppendValue(track, u"creator", song.GetArtist());
    AppendValue(track, u"title", song.GetTitle());
    AppendValue(track, u"trackNum", song.GetTrackNumber());
    AppendValue(track, u"duration", song.GetDurationMs());
}
