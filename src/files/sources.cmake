# Sources of src/files, relative to src/.
list(APPEND BRENVO_PORTABLE_SOURCES files/FileSave.cpp)
list(APPEND BRENVO_WIN32_SOURCES files/FileSink_win.cpp)
list(APPEND BRENVO_POSIX_SOURCES files/FileSink_posix.cpp files/Utf8.cpp)
