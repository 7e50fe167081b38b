// The one lock of the settings record, held for a replacement or a copy by export jobs and the
// user-interface thread. A critical section on Windows (SettingsLock_win.cpp): the runtime that
// keeps the DLL within what XP exports has no std::mutex. A std::mutex natively.
#pragma once

// Holds the settings lock from construction to destruction.
class SettingsGuard {
  public:
    SettingsGuard();
    ~SettingsGuard();
    SettingsGuard(const SettingsGuard&) = delete;
    SettingsGuard& operator=(const SettingsGuard&) = delete;
};
