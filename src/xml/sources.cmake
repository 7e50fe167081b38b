# Sources of src/xml, relative to src/.
list(APPEND BRENVO_PORTABLE_SOURCES xml/XmlNodeHandle.cpp xml/XmlDocument.cpp xml/XmlWriter.cpp
     xml/FileSave.cpp)
list(APPEND BRENVO_WIN32_SOURCES xml/FileSink_win.cpp)
list(APPEND BRENVO_POSIX_SOURCES xml/FileSink_posix.cpp xml/Utf8.cpp)
