// The plug-in's file calls on one folder made slow and noted, through its imports: every call on
// a path in the folder, or on a handle such a call opened, takes delayMs longer and is noted with
// the thread that made it; a write notes which now-playing form its bytes are of. The next slowed
// call of a thread other than the player's can be held until the case lets it go. Set up and read
// on the test's main thread (the player's); the stand-ins run on whichever thread of the plug-in
// calls. One at a time in a process.
#pragma once

#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <windows.h>

#include "base/Handles_win.h"

enum class WrittenForm { None, Playing, NotPlaying };

struct NotedFileCall {
    const char* function = "";
    DWORD thread = 0;
    WrittenForm form = WrittenForm::None; // of a write's bytes
    bool afterQuit = false;               // made once the quit had returned
};

class SlowFileCalls {
  public:
    // Patches the plug-in's imports; the calling thread is the player's.
    SlowFileCalls(HMODULE plugin, std::wstring folder, DWORD delayMs);
    ~SlowFileCalls(); // the stand-ins pass every call on unchanged from then on
    SlowFileCalls(const SlowFileCalls&) = delete;
    SlowFileCalls& operator=(const SlowFileCalls&) = delete;

    std::vector<NotedFileCall> calls() const;
    std::vector<NotedFileCall> onPlayersThread() const;
    // The forms of the writes, in order.
    std::vector<WrittenForm> writtenForms() const;
    // How many files were put in place: each replace of the target by its temporary file.
    std::size_t replaces() const;
    // Notes that the quit returned: calls from now on are noted as after it.
    void quitReturned();
    // Holds the next slowed call of another thread than the player's until release; of the
    // function named, when one is.
    void holdNext(const char* function = nullptr);
    bool holding() const; // a held call waits now
    void release();

    // Used by the stand-ins; not for cases.
    bool watchedPath(LPCWSTR path) const;
    bool watchedHandle(HANDLE handle);
    void opened(HANDLE handle);
    void closed(HANDLE handle);
    void note(const char* function, WrittenForm form = WrittenForm::None);

    void* previous[8] = {}; // the imports' targets before the patch, in the stand-ins' order

  private:
    const std::wstring folder; // with its separator
    const DWORD delayMs;
    const DWORD player;
    KernelHandle held = KernelHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    KernelHandle let = KernelHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    mutable std::mutex lock;
    std::set<HANDLE> handles;
    std::vector<NotedFileCall> noted;
    bool afterQuit = false;
    bool holdWanted = false;
    const char* holdFunction = nullptr; // any when null
};

// The form a now-playing document's bytes are of, from its playing attribute.
WrittenForm FormOf(const void* bytes, DWORD count);
