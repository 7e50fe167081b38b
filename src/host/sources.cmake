# Sources of src/host, relative to src/.
list(APPEND BRENVO_PORTABLE_SOURCES host/Host.cpp)
list(APPEND BRENVO_WIN32_SOURCES host/PluginModule_win.cpp)
