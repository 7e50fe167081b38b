// The settings lock as a critical section, made when the module loads and deleted when it
// unloads: before and after anything that takes it. Any thread.
#include "settings/SettingsLock.h"

#include "base/CriticalSection_win.h"

namespace {

CriticalSection gSettingsLock;

} // namespace

SettingsGuard::SettingsGuard() {
    gSettingsLock.enter();
}

SettingsGuard::~SettingsGuard() {
    gSettingsLock.leave();
}
