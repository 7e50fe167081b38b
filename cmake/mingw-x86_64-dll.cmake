# Cross toolchain for the x86_64 twin of the shipped DLL, which the tests load under Wine: the
# same win32 thread model as the shipped one, so that both run the same runtime code.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-x86_64.cmake)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-win32)
