// The host's records of what the plug-in did. The plug-in adds to them from its job threads
// while a test reads them, so every record is taken and every copy made under the one lock.
#include "RefHost_win.h"

std::vector<HostCall> RefHost::calls() const {
    std::lock_guard<std::mutex> guard(lock);
    return callLog;
}

std::vector<MessageBoxCall> RefHost::boxes() const {
    std::lock_guard<std::mutex> guard(lock);
    return boxLog;
}

std::vector<ShellCall> RefHost::shellCalls() const {
    std::lock_guard<std::mutex> guard(lock);
    return shellLog;
}

std::vector<SaveDialogCall> RefHost::saveDialogs() const {
    std::lock_guard<std::mutex> guard(lock);
    return saveLog;
}

std::vector<FieldCall> RefHost::fieldCalls() const {
    std::lock_guard<std::mutex> guard(lock);
    return fieldLog;
}

std::vector<PlayerMessage> RefHost::playerMessages() const {
    std::lock_guard<std::mutex> guard(lock);
    return messageLog;
}

void RefHost::forgetRecords() {
    std::lock_guard<std::mutex> guard(lock);
    callLog.clear();
    fieldLog.clear();
    messageLog.clear();
}

bool RefHost::calledAfterQuit() const {
    std::lock_guard<std::mutex> guard(lock);
    return lateCall;
}

void RefHost::record(HostCall call) {
    std::lock_guard<std::mutex> guard(lock);
    if (quitDone) {
        lateCall = true;
    }
    if (answers.recordCalls) {
        callLog.push_back(std::move(call));
    }
}
