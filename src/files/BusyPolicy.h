// What the plug-in does with an output file that is busy: another program holds it so that it
// cannot be replaced now (a stream overlay reading it, say). It tries again every 100 ms, and the
// first try once the patience (2 s from the first busy try) has run out is the last: it writes
// the file in place, as a plain write would. Portable; each user keeps its own, on one thread.
#pragma once

#include <cstdint>

#include "files/SaveResult.h"

class BusyPolicy {
  public:
    static constexpr std::uint32_t kRetryMs = 100;
    static constexpr std::uint32_t kPatienceMs = 2000;

    explicit constexpr BusyPolicy(std::uint32_t patienceMs = kPatienceMs) noexcept
        : patienceMs(patienceMs) {}

    // Whether a try at now is the last one. Times are a millisecond tick count that may wrap
    // (GetTickCount's): the unsigned difference is exact for any wait under 49 days.
    bool lastTry(std::uint32_t now) const noexcept { return busy && now - busySince >= patienceMs; }
    // A try found the target busy; the first such try starts the patience.
    void sawBusy(std::uint32_t now) noexcept {
        if (!busy) {
            busy = true;
            busySince = now;
        }
    }
    // A try got through, or failed for another reason: a later busy try starts anew.
    void clear() noexcept { busy = false; }
    // True between a busy try and the try that gets through.
    bool waiting() const noexcept { return busy; }

  private:
    std::uint32_t patienceMs;
    std::uint32_t busySince = 0;
    bool busy = false;
};

// Tries a save, and while a try finds the target busy, pauses and tries again as the policy says,
// on the calling thread. attempt(lastTry) is one try; it answers a SaveResult, or an optional one
// (nothing: no try was made). pause(ms) waits and answers false when the tries are to end then,
// which leaves Busy as the result. now() is the millisecond tick count.
template <typename Attempt, typename Pause, typename Clock>
auto SaveUntilNotBusy(BusyPolicy busy, Attempt attempt, Pause pause, Clock now) {
    for (;;) {
        const std::uint32_t tried = now();
        const auto result = attempt(busy.lastTry(tried));
        if (result != SaveResult::Busy || !pause(BusyPolicy::kRetryMs)) {
            return result;
        }
        busy.sawBusy(tried);
    }
}
