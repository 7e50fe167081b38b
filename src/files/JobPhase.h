// What a worker of the plug-in (an export job, the now-playing writer) is doing, as far as its
// stop at shutdown goes: the stop may give it up only while it is outside file work (inside a host
// call, say, or waiting for work), never while it writes, flushes or replaces a file, since giving
// up there cuts the file off or strands its temporary one. Shared by the worker's thread and the
// quit on the user-interface thread; portable.
#pragma once

#include <atomic>

class JobPhase {
  public:
    // The worker, before it opens its file: false when the stop has given it up, and then the
    // worker touches no file.
    [[nodiscard]] bool enterFileWork() noexcept {
        State expected = State::Outside;
        return state.compare_exchange_strong(expected, State::FileWork);
    }
    // The worker, once its file is written and in place, or given up with its temporary file gone.
    // Does nothing when the worker never entered file work.
    void leaveFileWork() noexcept {
        State expected = State::FileWork;
        (void)state.compare_exchange_strong(expected, State::Outside);
    }
    // The stop: true when the worker is now given up, false while it is in file work.
    [[nodiscard]] bool giveUp() noexcept {
        State expected = State::Outside;
        return state.compare_exchange_strong(expected, State::GivenUp) ||
               expected == State::GivenUp;
    }

  private:
    enum class State { Outside, FileWork, GivenUp };
    std::atomic<State> state{State::Outside};
};
