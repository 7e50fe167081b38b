// The two now-playing writers and the time stamp they carry.
#include "writers/NowPlaying.h"

void WriteNowPlaying() {}
void WriteNotPlaying() {}
