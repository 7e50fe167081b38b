# Sources of src/writers, relative to src/.
list(APPEND BRENVO_WIN32_SOURCES writers/ExportJobs_win.cpp writers/NowPlaying_win.cpp)
