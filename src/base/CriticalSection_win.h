// A critical section and the guard that holds it: the lock of the plug-in's threads, since the
// runtime that keeps the DLL within what XP exports has no std::mutex. Any thread.
#pragma once

#include <windows.h>

class CriticalSection {
  public:
    CriticalSection() noexcept { InitializeCriticalSection(&section); }
    ~CriticalSection() { DeleteCriticalSection(&section); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void enter() noexcept { EnterCriticalSection(&section); }
    void leave() noexcept { LeaveCriticalSection(&section); }

  private:
    CRITICAL_SECTION section;
};

// Holds a critical section from construction to destruction.
class [[nodiscard]] CriticalSectionGuard {
  public:
    explicit CriticalSectionGuard(CriticalSection& section) noexcept : section(section) {
        section.enter();
    }
    ~CriticalSectionGuard() { section.leave(); }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

  private:
    CriticalSection& section;
};
