// What the plug-in does with an output file that is busy: another program holds it so that it
// cannot be replaced now (a stream overlay reading it, say). It tries again every 100 ms, and the
// first try once the patience (2 s from the first busy try) has run out is the last: it writes
// the file in place, as a plain write would. Portable; each user keeps its own, on one thread.
#pragma once

#include <cstdint>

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
