// A generated playlist of any length for the exports at scale: entry i has the title
// "Song & Title i", one of 500 artists and 37 albums, and a path that names it. Any thread.
#pragma once

#include <string>

#include "Playlist.h"

Playlist LargePlaylist(int entries);
// The decimal digits of `value`.
std::u16string Number(int value);
// Entry i of LargePlaylist as the XSPF export writes it: one track, with its line ends.
std::u16string XspfTrack(int i);
// Entry i of LargePlaylist as the XHTML export writes it: one table row, with its line ends.
std::u16string XhtmlRow(int i);
