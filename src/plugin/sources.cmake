# Sources of src/plugin, relative to src/.
list(APPEND BRENVO_WIN32_SOURCES plugin/PluginEntry_win.cpp plugin/PlayerSubclass_win.cpp)
