// The now-playing writer: a thread of the plug-in's own that puts the finished forms in the file,
// so that the player's thread makes no file call at a track change. It writes the newest form it
// holds (a form still waiting is replaced by a newer one, so a held file or a slow disk changes
// when the file is written, never which form it ends with), tries a held file again as the busy
// policy says, and shows "Failed to open file" for a playing form that cannot be written. Made by
// the plug-in's init and ended by its quit, both on the user-interface thread.
#pragma once

#include <cstdint>
#include <optional>

#include <windows.h>

#include "base/CriticalSection_win.h"
#include "base/Handles_win.h"
#include "files/JobPhase.h"
#include "nowplaying/NowPlaying.h"

class NowPlayingWriter {
  public:
    NowPlayingWriter() noexcept = default;
    NowPlayingWriter(const NowPlayingWriter&) = delete;
    NowPlayingWriter& operator=(const NowPlayingWriter&) = delete;
    ~NowPlayingWriter(); // ends the thread as finish does, with no last form

    // Makes the thread; false when Windows refused it, and then nothing runs.
    [[nodiscard]] bool start() noexcept;
    // Hands a finished form over, in place of any form not yet written; returns at once.
    void hand(NowPlayingText text);
    // Drops a form of this kind that is not yet written (its song is gone from the player).
    void withdraw(NowPlayingForm form) noexcept;
    // The quit: hands the last form over, closes an open box, waits until the last form is
    // written (a held file tried for up to 800 ms, then written in place) and the thread has
    // ended. A writer inside a file call is waited for; one outside file work that has not ended
    // within 5 s is given up and writes nothing more. Nothing is handed over after it.
    void finish(std::optional<NowPlayingText> last) noexcept;

  private:
    static DWORD WINAPI Run(LPVOID self) noexcept;
    void writeUntilFinished() noexcept;
    // One try inside the job phase: GivenUp once the quit has given the writer up.
    NowPlayingWritten tryOnce(const NowPlayingText& text, bool lastTry) noexcept;
    // Takes the newest form; false when there is none. last: it is the quit's.
    bool takeNewest(NowPlayingText& text, std::uint32_t& generation, bool& last);
    // Forgets the form taken unless a newer one came meanwhile.
    void forget(std::uint32_t generation) noexcept;
    bool closing() noexcept;
    void awaitEnd() noexcept;

    KernelHandle thread;
    DWORD threadId = 0;
    KernelHandle wake; // auto-reset: a form was handed over, or the quit began
    JobPhase phase;
    CriticalSection lock; // over the three below
    std::optional<NowPlayingText> newest;
    std::uint32_t generation = 0; // counts the changes of newest
    bool finishing = false;       // the last form is handed over
};
