// The two trees of the now-playing file: the playing form with the current song's thirteen
// values, and the not-playing form. Portable; built on the thread that asks the host (the
// user-interface thread in the plug-in).
#pragma once

#include <string_view>

#include "track/SongInfo.h"
#include "xml/XmlNodeHandle.h"

// Root `now_playing` (playing="1", timestamp) with one `song` of thirteen elements, read from
// a valid record one accessor at a time; saving it writes the declaration line itself.
XmlNodeHandle BuildPlayingTree(SongInfo& song, std::u16string_view timestamp);
// Declaration root `xml` (version, encoding) holding an empty `now_playing` (playing="0",
// timestamp).
XmlNodeHandle BuildNotPlayingTree(std::u16string_view timestamp);
