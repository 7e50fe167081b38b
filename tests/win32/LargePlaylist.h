// A generated playlist of any length for the exports at scale: entry i has the title
// "Song & Title i", one of 500 artists and 37 albums, and a path that names it. Any thread.
#pragma once

#include "Playlist.h"

#include <string>

Playlist LargePlaylist(int entries);
// The decimal digits of `value`.
std::u16string Number(int value);
