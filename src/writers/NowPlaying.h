// The now-playing file: the current song with its tags, or the statement that nothing plays.
// Both writers run on the user-interface thread.
#pragma once

#include <cstddef>

// Writes the playing form for the current track; a track that cannot be read writes nothing.
// False when another program holds the file so that it cannot be replaced now and this is not
// the last try: nothing was written or shown. The last try writes such a file in place.
bool WriteNowPlaying(bool lastTry = true);
// Writes the not-playing form; shows nothing whatever happens. False as for WriteNowPlaying.
bool WriteNotPlaying(bool lastTry = true);
// The local time now with its UTC offset into buffer (count characters with the terminator);
// the buffer is left as it is when the clock, the local time or the offset is not known.
void FormatTimestamp(char16_t* buffer, std::size_t count);
