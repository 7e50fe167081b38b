// The plug-in's worker threads as they wait for work through its imports, so that a test can wait
// until a worker has done what it was handed instead of waiting for a time. A worker is a thread
// that waits without end on an auto-reset event of the plug-in; it is idle while it waits there
// and no signal of such an event is left untaken. A wait on such an event for a time is a pause
// before a try again (a held file). Runs on whichever thread of the plug-in asked.
#include "RefHost_win.h"

HANDLE WINAPI RefHost::CreateEventEntry(LPSECURITY_ATTRIBUTES security, BOOL manualReset,
                                        BOOL initialState, LPCWSTR name) {
    return gHost->createEvent(security, manualReset, initialState, name);
}

BOOL WINAPI RefHost::SetEventEntry(HANDLE event) {
    return gHost->setEvent(event);
}

DWORD WINAPI RefHost::WaitEntry(HANDLE object, DWORD timeoutMs) {
    return gHost->waitFor(object, timeoutMs);
}

BOOL WINAPI RefHost::CloseHandleEntry(HANDLE object) {
    return gHost->closeHandle(object);
}

HANDLE RefHost::createEvent(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState,
                            LPCWSTR name) {
    using Real = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, BOOL, BOOL, LPCWSTR);
    const HANDLE event =
        reinterpret_cast<Real>(realCreateEvent)(security, manualReset, initialState, name);
    if (event != nullptr && !manualReset) {
        std::lock_guard<std::mutex> guard(lock);
        workEvents[event] = initialState != FALSE;
    }
    return event;
}

BOOL RefHost::setEvent(HANDLE event) {
    {
        // Noted before the signal, so that no worker can take it unseen.
        std::lock_guard<std::mutex> guard(lock);
        const auto found = workEvents.find(event);
        if (found != workEvents.end()) {
            found->second = true;
        }
    }
    using Real = BOOL(WINAPI*)(HANDLE);
    return reinterpret_cast<Real>(realSetEvent)(event);
}

DWORD RefHost::waitFor(HANDLE object, DWORD timeoutMs) {
    const DWORD thread = GetCurrentThreadId();
    bool forWork = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        const bool workEvent = workEvents.count(object) != 0;
        forWork = workEvent && timeoutMs == INFINITE;
        if (forWork) {
            waitingWorkers[thread] = true;
        }
        pauses += workEvent && timeoutMs != INFINITE && timeoutMs != 0 ? 1 : 0;
    }
    using Real = DWORD(WINAPI*)(HANDLE, DWORD);
    const DWORD result = reinterpret_cast<Real>(realWait)(object, timeoutMs);
    std::lock_guard<std::mutex> guard(lock);
    if (forWork) {
        waitingWorkers[thread] = false;
    }
    const auto found = workEvents.find(object);
    if (result == WAIT_OBJECT_0 && found != workEvents.end()) {
        found->second = false; // an auto-reset event is taken by the wait it ends
    }
    return result;
}

BOOL RefHost::closeHandle(HANDLE object) {
    {
        std::lock_guard<std::mutex> guard(lock);
        workEvents.erase(object);
    }
    using Real = BOOL(WINAPI*)(HANDLE);
    return reinterpret_cast<Real>(realCloseHandle)(object);
}

bool RefHost::workersIdle() const {
    std::lock_guard<std::mutex> guard(lock);
    for (const auto& [event, signalled] : workEvents) {
        if (signalled) {
            return false;
        }
    }
    for (const auto& [thread, waiting] : waitingWorkers) {
        if (!waiting && !ThreadEnded(thread)) {
            return false;
        }
    }
    return true;
}

bool RefHost::ThreadEnded(DWORD id) {
    const HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, id);
    if (thread == nullptr) {
        return true; // gone, and its id with it
    }
    const bool ended = WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
    (void)CloseHandle(thread);
    return ended;
}

std::size_t RefHost::workerPauses() const {
    std::lock_guard<std::mutex> guard(lock);
    return pauses;
}
