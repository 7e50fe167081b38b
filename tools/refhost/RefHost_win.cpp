// The host's side of the plug-in's lifecycle: the player window made, the DLL loaded with its
// imports redirected to the host, the descriptor asked for and the four callbacks called. Runs on
// the thread that created the host.
#include "RefHost_win.h"

#include <atomic>

#include "CallIn_win.h"
#include "ImportPatch_win.h"

RefHost* gHost = nullptr;

namespace {

// The plug-in's own allocations; one is made to fail when the host says so.
using MallocFn = void*(__cdecl*)(std::size_t);
MallocFn gRealMalloc = nullptr;
std::atomic<bool> gNextAllocationFails{false};
std::atomic<bool> gInInit{false}; // the plug-in's init is running

void* __cdecl MallocEntry(std::size_t size) {
    return gNextAllocationFails.exchange(false) ? nullptr : gRealMalloc(size);
}

} // namespace

void RefHost::FailNextAllocationIfInInit() {
    if (gInInit.load()) {
        gNextAllocationFails.store(true);
    }
}

RefHost::RefHost(Playlist fixture) : playlist(std::move(fixture)) {
    gHost = this;
    playerWindow = CreatePlayerWindow();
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
    // The shell's own function is never called: the host records the call instead.
    (void)PatchImport(dll, "shell32.dll", "ShellExecuteW",
                      reinterpret_cast<void*>(&ShellExecuteEntry));
    realGetSaveFileName = PatchImport(dll, "comdlg32.dll", "GetSaveFileNameW",
                                      reinterpret_cast<void*>(&GetSaveFileNameEntry));
    realGetVersion = PatchImport(dll, "kernel32.dll", "GetVersionExW",
                                 reinterpret_cast<void*>(&GetVersionEntry));
    realSetTimer =
        PatchImport(dll, "user32.dll", "SetTimer", reinterpret_cast<void*>(&SetTimerEntry));
    realKillTimer =
        PatchImport(dll, "user32.dll", "KillTimer", reinterpret_cast<void*>(&KillTimerEntry));
    realCreateEvent = PatchImport(dll, "kernel32.dll", "CreateEventW",
                                  reinterpret_cast<void*>(&CreateEventEntry));
    realSetEvent =
        PatchImport(dll, "kernel32.dll", "SetEvent", reinterpret_cast<void*>(&SetEventEntry));
    realWait = PatchImport(dll, "kernel32.dll", "WaitForSingleObject",
                           reinterpret_cast<void*>(&WaitEntry));
    realCloseHandle =
        PatchImport(dll, "kernel32.dll", "CloseHandle", reinterpret_cast<void*>(&CloseHandleEntry));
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
    descriptor = CallIn(entry);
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
    const int result = CallIn(descriptor->init, &name);
    gInInit.store(false);
    gNextAllocationFails.store(false);
    initialised = true;
    return result;
}

void RefHost::command(int id) {
    CallIn(descriptor->command, id);
}

void RefHost::about() {
    CallIn(descriptor->about);
}

void RefHost::quit() {
    CallIn(descriptor->quit);
    std::lock_guard<std::mutex> guard(lock);
    quitDone = true;
}

void RefHost::unload() {
    if (dll != nullptr) {
        (void)FreeLibrary(dll);
        dll = nullptr;
    }
}
