// The settings lock in the native build, where the portable code runs under the sanitizers and
// in the benchmarks. Any thread.
#include "settings/SettingsLock.h"

#include <mutex>

namespace {

std::mutex gSettingsLock;

} // namespace

SettingsGuard::SettingsGuard() {
    gSettingsLock.lock();
}

SettingsGuard::~SettingsGuard() {
    gSettingsLock.unlock();
}
