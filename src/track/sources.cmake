# Sources of src/track, relative to src/.
list(APPEND BRENVO_PORTABLE_SOURCES track/SongInfo.cpp)
