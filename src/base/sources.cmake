# Sources of src/base, relative to src/.
list(APPEND BRENVO_WIN32_SOURCES base/ModalLoop_win.cpp base/PinModule_win.cpp
     base/WorkerWait_win.cpp)
