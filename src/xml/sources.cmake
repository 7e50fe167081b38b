# Sources of src/xml, relative to src/.
list(APPEND BRENVO_PORTABLE_SOURCES xml/XmlNodeHandle.cpp xml/XmlDocument.cpp xml/XmlWriter.cpp
     xml/XmlWriteBuffer.cpp xml/XmlFileSave.cpp)
