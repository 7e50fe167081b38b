# Sources of src/writers, relative to src/.
list(APPEND BRENVO_PORTABLE_SOURCES writers/XspfDocument.cpp writers/XhtmlDocument.cpp
     writers/NowPlayingDocument.cpp writers/Timestamp.cpp)
list(APPEND BRENVO_WIN32_SOURCES writers/ExportJobs_win.cpp writers/NowPlaying_win.cpp
     writers/NowPlayingSchedule_win.cpp)
