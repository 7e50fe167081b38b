# Sources of src/files, relative to src/.
list(APPEND BRENVO_PORTABLE_SOURCES files/FileSink.cpp)
list(APPEND BRENVO_WIN32_SOURCES files/FileCalls_win.cpp)
# Utf8.cpp is no part of the DLL, which hands Windows UTF-16; the Win32 build makes it a library of
# its own for the reference host and the tests (cmake/win32.cmake).
list(APPEND BRENVO_POSIX_SOURCES files/FileCalls_posix.cpp files/Utf8.cpp)
