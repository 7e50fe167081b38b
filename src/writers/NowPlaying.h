// The now-playing file: the current song with its tags, or the statement that nothing plays.
// Both writers run on the user-interface thread.
#pragma once

// Writes the playing form for the current track; a track that cannot be read writes nothing.
void WriteNowPlaying();
// Writes the not-playing form; shows nothing whatever happens.
void WriteNotPlaying();
