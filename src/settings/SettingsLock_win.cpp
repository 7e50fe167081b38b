// The settings lock as a critical section, made when the module loads and deleted when it
// unloads: before and after anything that takes it. Any thread.
#include "settings/SettingsLock.h"

#include <windows.h>

namespace {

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

CriticalSection gSettingsLock;

} // namespace

SettingsGuard::SettingsGuard() {
    gSettingsLock.enter();
}

SettingsGuard::~SettingsGuard() {
    gSettingsLock.leave();
}
