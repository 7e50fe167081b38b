# Sources of src/exports, relative to src/.
list(APPEND BRENVO_PORTABLE_SOURCES exports/XspfDocument.cpp exports/XhtmlDocument.cpp)
list(APPEND BRENVO_WIN32_SOURCES exports/ExportJob_win.cpp exports/ExportJobs_win.cpp)
