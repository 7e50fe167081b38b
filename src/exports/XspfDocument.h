// The XSPF playlist (version 1) that "Export XML" writes: the playlist head and one track per
// playlist entry whose path the host gives. Built and saved on the export job's thread.
#pragma once

#include <array>
#include <cstddef>

#include "host/HostContract.h"
#include "xml/XmlNodeHandle.h"

class SongInfo;

class XspfDocument {
  public:
    // Builds playlist (version, namespace) with its one trackList.
    XspfDocument();

    // One track: location from `path`, then album, creator, title, trackNum and duration when
    // the song could be read. `index` is not used by this document.
    void AddEntry(int index, const HostChar* path, SongInfo& song);

    // The playlist element; saving it puts the XML declaration line ahead of it.
    const XmlNodeHandle& Root() const { return playlist; }
    // Each value on its element's line: players take an element's text as it stands, and a
    // location with line breaks and TABs around it names no file.
    static constexpr XmlLayout kLayout = XmlLayout::inlineTexts;

    // album, creator, title, trackNum and duration
    static constexpr std::size_t kTrackValueCount = 5;

  private:
    XmlNodeHandle playlist;
    XmlNodeHandle trackList;
    // Each element name of a track, made once for the whole playlist.
    XmlName track;
    XmlName location;
    std::array<XmlName, kTrackValueCount> valueNames;
};
