// The reference host's answers and records. HostService and the media objects may be called
// from the plug-in's worker threads, so every record is taken under one lock.
#include "RefHost_win.h"

#include "ImportPatch_win.h"

#include <objbase.h>

#include <algorithm>
#include <cstring>

namespace {

RefHost* gHost = nullptr;
thread_local std::size_t tOpenBox = 0; // index + 1 of the box this thread is showing

constexpr wchar_t kPlayerClass[] = L"BrenvoRefHostPlayer";

LRESULT CALLBACK PlayerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= WM_USER && gHost != nullptr) {
        gHost->recordPlayerMessage(window, message, wParam, lParam);
        return PlayerResultFor(message, wParam, lParam);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

intptr_t BRENVO_CALL HostServiceEntry(intptr_t op, intptr_t buffer, intptr_t p1, intptr_t p2) {
    return gHost->service(op, buffer, p1, p2);
}

LRESULT CALLBACK BoxWatcher(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && tOpenBox != 0) {
        wchar_t className[16] = {};
        (void)GetClassNameW(reinterpret_cast<HWND>(wParam), className, 16);
        if (std::wcscmp(className, L"#32770") == 0) {
            const std::size_t index = tOpenBox - 1;
            tOpenBox = 0;
            gHost->boxAppeared(index, reinterpret_cast<HWND>(wParam));
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

int WINAPI MessageBoxEntry(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    return gHost->showBox(owner, text, caption, type);
}

HINSTANCE WINAPI ShellExecuteEntry(HWND owner, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters,
                                   LPCWSTR directory, INT show) {
    return gHost->shellExecute(owner, operation, file, parameters, directory, show);
}

BOOL WINAPI GetSaveFileNameEntry(OPENFILENAMEW* request) {
    return gHost->getSaveFileName(request);
}

BOOL WINAPI GetVersionEntry(OSVERSIONINFOW* info) {
    return gHost->getVersion(info);
}

// The plug-in's own allocations; one is made to fail when the host says so.
using MallocFn = void*(__cdecl*)(std::size_t);
MallocFn gRealMalloc = nullptr;
std::atomic<bool> gNextAllocationFails{false};
std::atomic<bool> gInInit{false}; // the plug-in's init is running

void* __cdecl MallocEntry(std::size_t size) {
    return gNextAllocationFails.exchange(false) ? nullptr : gRealMalloc(size);
}

std::u16string TextAt(intptr_t address) {
    const auto* text = reinterpret_cast<const HostChar*>(address);
    return text != nullptr ? std::u16string(text) : std::u16string();
}

// Copies text into a host-style buffer of byteSize bytes, cut to fit with its terminator.
void CopyOut(intptr_t buffer, intptr_t byteSize, const std::u16string& text) {
    const auto capacity = static_cast<std::size_t>(byteSize / 2);
    if (buffer == 0 || capacity == 0) {
        return;
    }
    auto* out = reinterpret_cast<HostChar*>(buffer);
    const std::size_t count = std::min(text.size(), capacity - 1);
    std::copy_n(text.data(), count, out);
    out[count] = 0;
}

bool AllZero(intptr_t buffer, intptr_t byteSize) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer);
    return buffer != 0 &&
           std::all_of(bytes, bytes + byteSize, [](unsigned char b) { return b == 0; });
}

} // namespace

struct RefHost::MediaObject {
    MediaInfo base;
    const Track* track;
    bool released;
};

namespace {

void BRENVO_CALL MediaRelease(MediaInfo* self) {
    gHost->releaseMedia(reinterpret_cast<RefHost::MediaObject*>(self));
}

const HostChar* BRENVO_CALL MediaPath(MediaInfo* self) {
    return reinterpret_cast<RefHost::MediaObject*>(self)->track->mediaPath.c_str();
}

int BRENVO_CALL MediaRead(MediaInfo* self) {
    return reinterpret_cast<RefHost::MediaObject*>(self)->track->readable ? 1 : 0;
}

int BRENVO_CALL MediaField(MediaInfo* self, const HostChar* name, HostChar* buffer, int* length) {
    return gHost->getField(reinterpret_cast<RefHost::MediaObject*>(self), name, buffer, length);
}

const MediaInfoTable kMediaTable = {MediaRelease, MediaPath, {}, MediaRead, {}, MediaField};

} // namespace

LRESULT PlayerResultFor(UINT message, WPARAM wParam, LPARAM lParam) {
    return static_cast<LRESULT>(message) * 7 + static_cast<LRESULT>(wParam) * 3 + lParam;
}

RefHost::RefHost(Playlist fixture) : playlist(std::move(fixture)) {
    gHost = this;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = PlayerProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kPlayerClass;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    (void)RegisterClassW(&windowClass); // already registered is fine
    playerWindow =
        CreateWindowExW(0, kPlayerClass, L"Reference player", WS_OVERLAPPEDWINDOW, 40, 40, 480, 320,
                        nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    (void)ShowWindow(playerWindow, SW_SHOWNORMAL);
}

RefHost::~RefHost() {
    releaseHeldCalls();
    if (initialised && !quitDone && dll != nullptr) { // a DLL unloaded without quit stays so
        quit();
    }
    unload();
    if (playerWindow != nullptr) {
        (void)DestroyWindow(playerWindow);
    }
    gHost = nullptr;
}

std::wstring RefHost::DefaultDllPath() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    folder.erase(folder.find_last_of(L"\\/") + 1);
    return folder + L"BrenvoExport.dll";
}

bool RefHost::load(const std::wstring& dllPath) {
    dll = LoadLibraryW(dllPath.c_str());
    if (dll == nullptr) {
        return false;
    }
    realMessageBox =
        PatchImport(dll, "user32.dll", "MessageBoxW", reinterpret_cast<void*>(&MessageBoxEntry));
    (void)PatchImport(dll, "shell32.dll", "ShellExecuteW",
                      reinterpret_cast<void*>(&ShellExecuteEntry));
    realGetSaveFileName = PatchImport(dll, "comdlg32.dll", "GetSaveFileNameW",
                                      reinterpret_cast<void*>(&GetSaveFileNameEntry));
    realGetVersion = PatchImport(dll, "kernel32.dll", "GetVersionExW",
                                 reinterpret_cast<void*>(&GetVersionEntry));
    gRealMalloc = reinterpret_cast<MallocFn>(
        PatchImport(dll, "msvcrt.dll", "malloc", reinterpret_cast<void*>(&MallocEntry)));
    return true;
}

PluginDescriptor* RefHost::describe() {
    using Entry = PluginDescriptor*(BRENVO_CALL*)();
    const auto entry = reinterpret_cast<Entry>(
        reinterpret_cast<void*>(GetProcAddress(dll, "BrenvoGeneralModule2")));
    if (entry == nullptr) {
        return nullptr;
    }
    descriptor = entry();
    descriptor->hostService = &HostServiceEntry;
    return descriptor;
}

int RefHost::init() {
    notReadyLeft = playlist.notReadyAnswers;
    for (std::size_t i = 0; i < playlist.tracks.size(); ++i) {
        if (playlist.tracks[i].hasPath) {
            trackByPath.emplace(playlist.tracks[i].path, i); // the first of equal paths wins
        }
    }
    gInInit.store(true);
    const int result = descriptor->init(&name);
    gInInit.store(false);
    gNextAllocationFails.store(false);
    initialised = true;
    return result;
}

void RefHost::command(int id) {
    descriptor->command(id);
}

void RefHost::about() {
    descriptor->about();
}

void RefHost::quit() {
    descriptor->quit();
    std::lock_guard<std::mutex> guard(lock);
    quitDone = true;
}

void RefHost::unload() {
    if (dll != nullptr) {
        (void)FreeLibrary(dll);
        dll = nullptr;
    }
}

LRESULT RefHost::send(UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessageW(playerWindow, message, wParam, lParam);
}

void RefHost::pump(DWORD milliseconds) {
    (void)pumpUntil([] { return false; }, milliseconds);
}

bool RefHost::pumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            (void)TranslateMessage(&message);
            (void)DispatchMessageW(&message);
        }
        if (done()) {
            return true;
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) {
            return false;
        }
        (void)MsgWaitForMultipleObjects(0, nullptr, FALSE,
                                        static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 5)),
                                        QS_ALLINPUT);
    }
}

void RefHost::answerBoxesWith(BoxAnswerer answerer) {
    std::lock_guard<std::mutex> guard(lock);
    boxAnswerer = std::move(answerer);
}

void RefHost::answerBox(std::size_t index, int answer) {
    HWND box = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock);
        box = boxLog.at(index).box;
    }
    (void)PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
}

void RefHost::answerSaveDialogsWith(SaveAnswerer answerer) {
    std::lock_guard<std::mutex> guard(lock);
    saveAnswerer = std::move(answerer);
}

void RefHost::watchPlayerMessages(PlayerMessageWatcher watcher) {
    std::lock_guard<std::mutex> guard(lock);
    playerWatcher = std::move(watcher);
}

void RefHost::holdCalls(HostOp op) {
    std::lock_guard<std::mutex> guard(lock);
    heldOp = static_cast<intptr_t>(op);
}

void RefHost::releaseHeldCalls() {
    {
        std::lock_guard<std::mutex> guard(lock);
        heldOp = 0;
    }
    heldRelease.notify_all();
}

int RefHost::heldCalls() const {
    std::lock_guard<std::mutex> guard(lock);
    return held;
}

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

int RefHost::mediaInfoCreated() const {
    std::lock_guard<std::mutex> guard(lock);
    return static_cast<int>(media.size());
}

int RefHost::mediaInfoReleased() const {
    std::lock_guard<std::mutex> guard(lock);
    return released;
}

int RefHost::mediaInfoReleasedTwice() const {
    std::lock_guard<std::mutex> guard(lock);
    return releasedTwice;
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

intptr_t RefHost::service(intptr_t op, intptr_t buffer, intptr_t p1, intptr_t p2) {
    HostCall call{op,
                  buffer,
                  p1,
                  p2,
                  {},
                  p1 == kHostPathBytes && AllZero(buffer, p1),
                  GetCurrentThreadId(),
                  0,
                  GetTickCount()};
    // Asked only where a job starts: under Wine each answer is a round trip to the server.
    if (op == static_cast<intptr_t>(HostOp::IsPlaylistInfoReady) ||
        op == static_cast<intptr_t>(HostOp::GetPlaylistCount)) {
        call.threadPriority = GetThreadPriority(GetCurrentThread());
    }
    switch (static_cast<HostOp>(op)) {
    case HostOp::AddPluginMenuItem:
    case HostOp::SetPluginMenuItemFlags:
        call.bufferZeroed = false;
        if (p2 > 0xFFFF) {
            call.text = TextAt(p2);
        }
        break;
    case HostOp::CreateMediaInfo:
        call.text = TextAt(buffer);
        break;
    default:
        break;
    }
    record(call);
    if (answers.failAllocationAfter != 0 && op == answers.failAllocationAfter && gInInit.load()) {
        gNextAllocationFails.store(true);
    }
    {
        std::unique_lock<std::mutex> guard(lock);
        if (heldOp != 0 && op == heldOp) {
            ++held;
            heldRelease.wait(guard, [this] { return heldOp == 0; });
            --held;
        }
    }

    switch (static_cast<HostOp>(op)) {
    case HostOp::GetPlayerWindow:
        return answers.givePlayerWindow ? reinterpret_cast<intptr_t>(playerWindow) : 0;
    case HostOp::GetPlaylistCount:
        return playlist.countOverride ? playlist.countValue
                                      : static_cast<intptr_t>(playlist.tracks.size());
    case HostOp::GetPreferencesWindow:
        return reinterpret_cast<intptr_t>(answers.preferencesWindow);
    case HostOp::IsPlaylistInfoReady: {
        std::lock_guard<std::mutex> guard(lock);
        if (notReadyLeft == 0) {
            return 1;
        }
        if (notReadyLeft > 0) {
            --notReadyLeft;
        }
        return 0;
    }
    case HostOp::GetTrackFile: {
        const int index = p2 == -1 ? playlist.current : static_cast<int>(p2);
        if (index < 0 || index >= static_cast<int>(playlist.tracks.size())) {
            return 0;
        }
        const Track& track = playlist.tracks[index];
        if (!track.hasPath) {
            return 0;
        }
        if (track.unterminated) {
            auto* out = reinterpret_cast<HostChar*>(buffer);
            for (intptr_t i = 0; i < p1 / 2; ++i) {
                out[i] = track.path.empty() ? u'x' : track.path[i % track.path.size()];
            }
            return 1;
        }
        CopyOut(buffer, p1, track.path);
        return 1;
    }
    case HostOp::GetIniFilePath:
        if (answers.giveIniPath) {
            CopyOut(buffer, p1, answers.iniPath);
        }
        return 1;
    case HostOp::GetDefaultFolder:
        if (answers.giveDefaultFolder) {
            CopyOut(buffer, p1, answers.defaultFolder);
        }
        return 1;
    case HostOp::GetLegacyDefaultFolder:
        if (answers.giveDefaultFolder) {
            CopyOut(buffer, p1, answers.legacyFolder);
        }
        return 1;
    case HostOp::CreateMediaInfo:
        return createMediaInfo(reinterpret_cast<const HostChar*>(buffer));
    default:
        return 0;
    }
}

intptr_t RefHost::createMediaInfo(const HostChar* path) {
    const auto found = trackByPath.find(path != nullptr ? path : u"");
    if (found == trackByPath.end() || !playlist.tracks[found->second].creatable) {
        return 0;
    }
    const Track* const track = &playlist.tracks[found->second];
    auto object = std::make_unique<MediaObject>(MediaObject{{&kMediaTable}, track, false});
    MediaInfo* const handed = &object->base;
    std::lock_guard<std::mutex> guard(lock);
    media.push_back(std::move(object));
    return reinterpret_cast<intptr_t>(handed);
}

void RefHost::releaseMedia(MediaObject* object) {
    std::lock_guard<std::mutex> guard(lock);
    if (quitDone) {
        lateCall = true;
    }
    if (object->released) {
        ++releasedTwice;
        return;
    }
    object->released = true;
    ++released;
}

int RefHost::getField(MediaObject* object, const HostChar* name, HostChar* buffer, int* length) {
    const std::u16string key = name != nullptr ? name : u"";
    {
        std::lock_guard<std::mutex> guard(lock);
        if (quitDone) {
            lateCall = true;
        }
        if (answers.recordCalls) {
            fieldLog.push_back({key, buffer != nullptr, *length});
        }
    }
    const Track& track = *object->track;
    const auto value = track.fields.find(key);
    if (buffer == nullptr) {
        const auto forced = track.reportedLengths.find(key);
        if (forced != track.reportedLengths.end()) {
            *length = forced->second;
            return 1;
        }
        *length = value != track.fields.end() ? static_cast<int>(value->second.size()) : 0;
        return value != track.fields.end() ? 1 : 0;
    }
    if (value == track.fields.end() || *length < 1) {
        return 0;
    }
    if (track.fillsWholeBuffer.count(key) != 0 && !value->second.empty()) {
        for (int i = 0; i < *length; ++i) {
            buffer[i] = value->second[i % value->second.size()];
        }
        return 1;
    }
    const std::size_t count = std::min<std::size_t>(value->second.size(), *length - 1);
    std::copy_n(value->second.data(), count, buffer);
    buffer[count] = 0;
    return 1;
}

int RefHost::showBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) {
    std::size_t index = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        boxLog.push_back({owner, text != nullptr ? text : L"", caption != nullptr ? caption : L"",
                          type, GetCurrentThreadId(), nullptr, 0});
        index = boxLog.size() - 1;
    }
    ++shownBoxes;
    HHOOK const watcher = SetWindowsHookExW(WH_CBT, BoxWatcher, nullptr, GetCurrentThreadId());
    tOpenBox = index + 1;
    using Real = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
    const int answer = reinterpret_cast<Real>(realMessageBox)(owner, text, caption, type);
    tOpenBox = 0;
    if (watcher != nullptr) {
        (void)UnhookWindowsHookEx(watcher);
    }
    std::lock_guard<std::mutex> guard(lock);
    boxLog[index].answer = answer;
    return answer;
}

void RefHost::boxAppeared(std::size_t index, HWND box) {
    BoxAnswerer answerer;
    MessageBoxCall call;
    {
        std::lock_guard<std::mutex> guard(lock);
        boxLog[index].box = box;
        call = boxLog[index];
        answerer = boxAnswerer;
    }
    int answer = (call.type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
    if (answerer) {
        answer = answerer(call);
    }
    if (answer != 0) {
        (void)PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
    }
}

HINSTANCE RefHost::shellExecute(HWND owner, const wchar_t* operation, const wchar_t* file,
                                const wchar_t* parameters, const wchar_t* directory, int show) {
    APTTYPE apartment{};
    APTTYPEQUALIFIER qualifier{};
    const bool com = SUCCEEDED(CoGetApartmentType(&apartment, &qualifier));
    std::lock_guard<std::mutex> guard(lock);
    shellLog.push_back({owner, operation != nullptr ? operation : L"", file != nullptr ? file : L"",
                        parameters != nullptr, directory != nullptr, show,
                        com ? static_cast<int>(apartment) : -1});
    return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42)); // above 32: success
}

BOOL RefHost::getSaveFileName(OPENFILENAMEW* request) {
    SaveDialogCall call;
    call.request = *request;
    if (request->lpstrFilter != nullptr) {
        const wchar_t* end = request->lpstrFilter;
        while (end[0] != 0 || end[1] != 0) {
            ++end;
        }
        call.filter.assign(request->lpstrFilter, end + 2);
    }
    if (request->lpstrFile != nullptr) {
        call.initialFile = request->lpstrFile;
    }
    if (request->lpstrDefExt != nullptr) {
        call.defaultExtension = request->lpstrDefExt;
    }
    SaveAnswerer answerer;
    {
        std::lock_guard<std::mutex> guard(lock);
        saveLog.push_back(call);
        answerer = saveAnswerer;
    }
    if (answers.systemSaveDialogs) {
        using Real = BOOL(WINAPI*)(OPENFILENAMEW*);
        return reinterpret_cast<Real>(realGetSaveFileName)(request);
    }
    std::wstring chosen;
    if (!answerer || !answerer(call, chosen) || chosen.size() >= request->nMaxFile) {
        return FALSE;
    }
    std::copy(chosen.begin(), chosen.end(), request->lpstrFile);
    request->lpstrFile[chosen.size()] = 0;
    return TRUE;
}

BOOL RefHost::getVersion(OSVERSIONINFOW* info) {
    using Real = BOOL(WINAPI*)(OSVERSIONINFOW*);
    const BOOL result = reinterpret_cast<Real>(realGetVersion)(info);
    if (result && answers.windowsMajorVersion != 0) {
        info->dwMajorVersion = answers.windowsMajorVersion;
    }
    return result;
}

void RefHost::recordPlayerMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const PlayerMessage seen{window, message, wParam, lParam, GetTickCount()};
    PlayerMessageWatcher watcher;
    {
        std::lock_guard<std::mutex> guard(lock);
        messageLog.push_back(seen);
        watcher = playerWatcher;
    }
    if (watcher) {
        watcher(seen); // outside the lock: it may ask the host for its records
    }
}
