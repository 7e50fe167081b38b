# Sources of src/nowplaying, relative to src/.
list(APPEND BRENVO_PORTABLE_SOURCES nowplaying/NowPlayingDocument.cpp nowplaying/NowPlayingFile.cpp
     nowplaying/Timestamp.cpp)
list(APPEND BRENVO_WIN32_SOURCES nowplaying/NowPlaying_win.cpp nowplaying/NowPlayingSchedule_win.cpp
     nowplaying/NowPlayingWriter_win.cpp nowplaying/Timestamp_win.cpp)
