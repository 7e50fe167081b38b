// The stand-ins for the plug-in's eight file calls: each passes the call on to what the import
// pointed at before, slowed and noted when it is on the watched folder.
#include "SlowFileCalls_win.h"

#include <string_view>
#include <utility>

#include "ImportPatch_win.h"

namespace {

SlowFileCalls* gSlow = nullptr;

enum Slot { kCreateFile, kTempName, kWrite, kRead, kFlush, kClose, kMove, kDelete };

template <typename Function>
Function Previous(Slot slot) {
    return reinterpret_cast<Function>(gSlow->previous[slot]);
}

HANDLE WINAPI SlowCreateFile(LPCWSTR path, DWORD access, DWORD sharing,
                             LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                             HANDLE model) {
    const bool watched = gSlow != nullptr && gSlow->watchedPath(path);
    if (watched) {
        gSlow->note("CreateFileW");
    }
    const auto real = Previous<decltype(&CreateFileW)>(kCreateFile);
    const HANDLE file = real(path, access, sharing, security, disposition, flags, model);
    const DWORD error = GetLastError();
    if (watched && file != INVALID_HANDLE_VALUE) {
        gSlow->opened(file);
    }
    SetLastError(error);
    return file;
}

UINT WINAPI SlowTempName(LPCWSTR folder, LPCWSTR prefix, UINT unique, LPWSTR name) {
    if (gSlow != nullptr && gSlow->watchedPath(folder)) {
        gSlow->note("GetTempFileNameW");
    }
    return Previous<decltype(&GetTempFileNameW)>(kTempName)(folder, prefix, unique, name);
}

BOOL WINAPI SlowWrite(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written,
                      LPOVERLAPPED overlapped) {
    if (gSlow != nullptr && gSlow->watchedHandle(file)) {
        gSlow->note("WriteFile", FormOf(bytes, count));
    }
    return Previous<decltype(&WriteFile)>(kWrite)(file, bytes, count, written, overlapped);
}

BOOL WINAPI SlowRead(HANDLE file, LPVOID bytes, DWORD count, LPDWORD read,
                     LPOVERLAPPED overlapped) {
    if (gSlow != nullptr && gSlow->watchedHandle(file)) {
        gSlow->note("ReadFile");
    }
    return Previous<decltype(&ReadFile)>(kRead)(file, bytes, count, read, overlapped);
}

BOOL WINAPI SlowFlush(HANDLE file) {
    if (gSlow != nullptr && gSlow->watchedHandle(file)) {
        gSlow->note("FlushFileBuffers");
    }
    return Previous<decltype(&FlushFileBuffers)>(kFlush)(file);
}

BOOL WINAPI SlowClose(HANDLE object) {
    if (gSlow != nullptr && gSlow->watchedHandle(object)) {
        gSlow->note("CloseHandle");
        gSlow->closed(object);
    }
    return Previous<decltype(&CloseHandle)>(kClose)(object);
}

BOOL WINAPI SlowMove(LPCWSTR from, LPCWSTR to, DWORD how) {
    if (gSlow != nullptr && gSlow->watchedPath(to)) {
        gSlow->note("MoveFileExW");
    }
    return Previous<decltype(&MoveFileExW)>(kMove)(from, to, how);
}

BOOL WINAPI SlowDelete(LPCWSTR path) {
    if (gSlow != nullptr && gSlow->watchedPath(path)) {
        gSlow->note("DeleteFileW");
    }
    return Previous<decltype(&DeleteFileW)>(kDelete)(path);
}

struct Patch {
    const char* function;
    void* standIn;
};

const Patch kPatches[] = {
    {"CreateFileW", reinterpret_cast<void*>(&SlowCreateFile)},
    {"GetTempFileNameW", reinterpret_cast<void*>(&SlowTempName)},
    {"WriteFile", reinterpret_cast<void*>(&SlowWrite)},
    {"ReadFile", reinterpret_cast<void*>(&SlowRead)},
    {"FlushFileBuffers", reinterpret_cast<void*>(&SlowFlush)},
    {"CloseHandle", reinterpret_cast<void*>(&SlowClose)},
    {"MoveFileExW", reinterpret_cast<void*>(&SlowMove)},
    {"DeleteFileW", reinterpret_cast<void*>(&SlowDelete)},
};

} // namespace

WrittenForm FormOf(const void* bytes, DWORD count) {
    const std::u16string_view text(static_cast<const char16_t*>(bytes), count / 2);
    if (text.find(u"playing=\"1\"") != std::u16string_view::npos) {
        return WrittenForm::Playing;
    }
    if (text.find(u"playing=\"0\"") != std::u16string_view::npos) {
        return WrittenForm::NotPlaying;
    }
    return WrittenForm::None;
}

SlowFileCalls::SlowFileCalls(HMODULE plugin, std::wstring folder, DWORD delayMs)
    : folder(std::move(folder) + L"\\"), delayMs(delayMs), player(GetCurrentThreadId()) {
    gSlow = this;
    for (std::size_t slot = 0; slot < std::size(kPatches); ++slot) {
        previous[slot] =
            PatchImport(plugin, "kernel32.dll", kPatches[slot].function, kPatches[slot].standIn);
    }
}

SlowFileCalls::~SlowFileCalls() {
    release();
    // The stand-ins stay in the plug-in's imports, which may be gone already; they find no rig.
    gSlow = nullptr;
}

bool SlowFileCalls::watchedPath(LPCWSTR path) const {
    return path != nullptr && std::wstring_view(path).rfind(folder, 0) == 0;
}

bool SlowFileCalls::watchedHandle(HANDLE handle) {
    const std::lock_guard<std::mutex> guard(lock);
    return handles.count(handle) != 0;
}

void SlowFileCalls::opened(HANDLE handle) {
    const std::lock_guard<std::mutex> guard(lock);
    handles.insert(handle);
}

void SlowFileCalls::closed(HANDLE handle) {
    const std::lock_guard<std::mutex> guard(lock);
    handles.erase(handle);
}

void SlowFileCalls::note(const char* function, WrittenForm form) {
    const DWORD thread = GetCurrentThreadId();
    bool hold = false;
    {
        const std::lock_guard<std::mutex> guard(lock);
        noted.push_back({function, thread, form, afterQuit});
        hold = holdWanted && thread != player &&
               (holdFunction == nullptr || std::string_view(function) == holdFunction);
        holdWanted = holdWanted && !hold;
    }
    if (hold) {
        (void)SetEvent(held.get());
        (void)WaitForSingleObject(let.get(), INFINITE);
    }
    Sleep(delayMs);
}

std::vector<NotedFileCall> SlowFileCalls::calls() const {
    const std::lock_guard<std::mutex> guard(lock);
    return noted;
}

std::vector<NotedFileCall> SlowFileCalls::onPlayersThread() const {
    std::vector<NotedFileCall> found;
    for (const NotedFileCall& call : calls()) {
        if (call.thread == player) {
            found.push_back(call);
        }
    }
    return found;
}

std::vector<WrittenForm> SlowFileCalls::writtenForms() const {
    std::vector<WrittenForm> forms;
    for (const NotedFileCall& call : calls()) {
        if (call.form != WrittenForm::None) {
            forms.push_back(call.form);
        }
    }
    return forms;
}

std::size_t SlowFileCalls::replaces() const {
    std::size_t count = 0;
    for (const NotedFileCall& call : calls()) {
        count += std::string_view(call.function) == "MoveFileExW";
    }
    return count;
}

void SlowFileCalls::quitReturned() {
    const std::lock_guard<std::mutex> guard(lock);
    afterQuit = true;
}

void SlowFileCalls::holdNext(const char* function) {
    const std::lock_guard<std::mutex> guard(lock);
    holdWanted = true;
    holdFunction = function;
}

bool SlowFileCalls::holding() const {
    return WaitForSingleObject(held.get(), 0) == WAIT_OBJECT_0;
}

void SlowFileCalls::release() {
    (void)SetEvent(let.get());
}
