# Cross toolchain for the shipped i686 DLL: MinGW-w64 in the win32 thread model, whose static
# runtime asks Windows only for what XP SP3 exports (the POSIX model's thread library, which the
# reference host and the tests use, imports functions that came with Vista).
include(${CMAKE_CURRENT_LIST_DIR}/mingw-i686.cmake)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-win32)
