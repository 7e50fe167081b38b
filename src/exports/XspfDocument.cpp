// The XSPF playlist: the fixed head and the track that each playlist entry adds. Every value is
// appended as soon as its accessor returns, since the song's accessors share one buffer.
// Runs on the export job's thread.
#include "exports/XspfDocument.h"

#include <iterator>

#include "track/SongInfo.h"

namespace {

constexpr char16_t kXspfNamespace[] = u"http://xspf.org/ns/0/";

using Accessor = const HostChar* (SongInfo::*)() noexcept;

struct TrackValue {
    const char16_t* name;
    Accessor accessor;
};

// What a track holds after its location, in this order.
constexpr TrackValue kTrackValues[] = {
    {u"album", &SongInfo::GetAlbum},         {u"creator", &SongInfo::GetArtist},
    {u"title", &SongInfo::GetTitle},         {u"trackNum", &SongInfo::GetTrackNumber},
    {u"duration", &SongInfo::GetDurationMs},
};
static_assert(std::size(kTrackValues) == XspfDocument::kTrackValueCount,
              "one kept name for each value");

} // namespace

XspfDocument::XspfDocument() : playlist(createRootNode(u"playlist", false)) {
    playlist.appendAttribute(u"version", u"1");
    playlist.appendAttribute(u"xmlns", kXspfNamespace);
    trackList = playlist.appendElement(u"trackList");
    track = playlist.keepName(u"track");
    location = playlist.keepName(u"location");
    for (std::size_t at = 0; at < kTrackValueCount; ++at) {
        valueNames[at] = playlist.keepName(kTrackValues[at].name);
    }
}

void XspfDocument::AddEntry(int /*index*/, const HostChar* path, SongInfo& song) {
    XmlNodeHandle entry = trackList.appendElement(track);
    entry.appendTextElement(location, path);
    if (song.IsValid() == 0) {
        return; // tags that cannot be read leave the location alone
    }
    const XmlName* name = valueNames.data();
    for (const TrackValue& value : kTrackValues) {
        entry.appendTextElement(*name++, (song.*value.accessor)());
    }
}
