# Sources of src/settings, relative to src/.
list(APPEND BRENVO_PORTABLE_SOURCES settings/ExportSettings.cpp)
list(APPEND BRENVO_WIN32_SOURCES settings/SettingsIni_win.cpp settings/ConfigDialog_win.cpp
     settings/SettingsLock_win.cpp)
list(APPEND BRENVO_POSIX_SOURCES settings/SettingsLock_posix.cpp)
