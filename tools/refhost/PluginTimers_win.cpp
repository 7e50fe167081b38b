// The plug-in's timers as it sets and kills them through its imports, so that a test can wait
// until none of them is left to fire instead of waiting for a time. Runs on the thread that asked
// (the player's: the plug-in's timers are thread timers of the player window's thread).
#include "RefHost_win.h"

UINT_PTR WINAPI RefHost::SetTimerEntry(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    return gHost->setTimer(window, id, elapse, proc);
}

BOOL WINAPI RefHost::KillTimerEntry(HWND window, UINT_PTR id) {
    return gHost->killTimer(window, id);
}

UINT_PTR RefHost::setTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    using Real = UINT_PTR(WINAPI*)(HWND, UINT_PTR, UINT, TIMERPROC);
    const UINT_PTR result = reinterpret_cast<Real>(realSetTimer)(window, id, elapse, proc);
    if (result != 0) {
        std::lock_guard<std::mutex> guard(lock);
        // A window's timer is known by the id given; a thread timer by the id Windows gave.
        liveTimers.insert({window, window != nullptr ? id : result});
    }
    return result;
}

BOOL RefHost::killTimer(HWND window, UINT_PTR id) {
    using Real = BOOL(WINAPI*)(HWND, UINT_PTR);
    const BOOL result = reinterpret_cast<Real>(realKillTimer)(window, id);
    if (result) {
        std::lock_guard<std::mutex> guard(lock);
        liveTimers.erase({window, id});
    }
    return result;
}

std::size_t RefHost::timersSet() const {
    std::lock_guard<std::mutex> guard(lock);
    return liveTimers.size();
}
