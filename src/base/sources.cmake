# Sources of src/base, relative to src/.
list(APPEND BRENVO_WIN32_SOURCES base/PinModule_win.cpp)
