// The reference host: a small player that does what a host does for the plug-in. It owns a real
// player window, loads the DLL, answers HostService and the media objects from a playlist,
// and records every call; it watches the plug-in's message boxes, shell calls, save-file
// dialogs and timers, and answers them as told. One per process; its window belongs to the
// creating thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <windows.h>
#include <commdlg.h>

#include "Playlist.h"
#include "host/HostContract.h"

struct HostCall {
    intptr_t op = 0;
    intptr_t buffer = 0;
    intptr_t p1 = 0;
    intptr_t p2 = 0;
    std::u16string text;       // the menu text or the media path handed over, when there is one
    bool bufferZeroed = false; // a buffer of kHostPathBytes arrived all zero
    DWORD thread = 0;
    // Of the calling thread, as GetThreadPriority gives it; for IsPlaylistInfoReady and
    // GetPlaylistCount only, else 0.
    int threadPriority = 0;
    DWORD tick = 0; // GetTickCount when the call arrived
};

struct MessageBoxCall {
    HWND owner = nullptr;
    std::wstring text;
    std::wstring caption;
    UINT type = 0;
    DWORD thread = 0;
    HWND box = nullptr; // the box's window once it is on screen
    int answer = 0;     // the button that closed it; 0 while it is open
};

struct ShellCall {
    HWND owner = nullptr;
    std::wstring operation;
    std::wstring file;
    bool hasParameters = false;
    bool hasDirectory = false;
    int show = 0;
    int apartment = -1; // the calling thread's COM apartment (an APTTYPE); -1: COM not initialised
};

struct SaveDialogCall {
    OPENFILENAMEW request{};  // as handed over; its pointers are not kept valid
    std::wstring filter;      // the whole double-zero-terminated filter, zeros kept
    std::wstring initialFile; // the file buffer's text on entry
    std::wstring defaultExtension;
};

struct FieldCall {
    std::u16string name;
    bool withBuffer = false;
    int lengthIn = 0;
};

struct PlayerMessage {
    HWND window = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD tick = 0;
};

// The safety net of every wait for an event: far beyond what any event takes, even under
// emulation on a loaded machine; a wait that reaches it ends the case.
inline constexpr DWORD kSafetyNetMs = 120000;

// What the host answers besides the playlist.
struct HostAnswers {
    bool givePlayerWindow = true;
    HWND preferencesWindow = nullptr;
    bool giveIniPath = true;
    std::u16string iniPath;
    bool giveDefaultFolder = true;
    std::u16string defaultFolder;
    std::u16string legacyFolder;
    bool recordCalls = true;        // large exports switch the records off
    DWORD windowsMajorVersion = 0;  // when nonzero, GetVersionExW reports this major version
    bool systemSaveDialogs = false; // the system's own save-file dialog, recorded, not answered
    // The plug-in's first malloc after its call of this operation during init answers null (out
    // of memory); 0: none does.
    intptr_t failAllocationAfter = 0;
};

// Runs in the player window's own procedure for each message it records, before it answers.
using PlayerMessageWatcher = std::function<void(const PlayerMessage&)>;
// Decides a message box's answer when it appears; 0 leaves it open for answerBox.
using BoxAnswerer = std::function<int(const MessageBoxCall&)>;
// Answers a save-file dialog: a path to choose, or nothing to cancel.
using SaveAnswerer = std::function<bool(const SaveDialogCall&, std::wstring& chosen)>;

class RefHost {
  public:
    explicit RefHost(Playlist playlist = {});
    ~RefHost();
    RefHost(const RefHost&) = delete;
    RefHost& operator=(const RefHost&) = delete;

    static std::wstring DefaultDllPath(); // BrenvoExport.dll beside the running program

    HostAnswers answers;
    Playlist playlist; // read by the host's answers; change it before init only

    // The host's side of the lifecycle.
    bool load(const std::wstring& dllPath = DefaultDllPath());
    PluginDescriptor* describe();
    int init();
    void command(int id);
    void about();
    void quit();
    void unload();

    HMODULE module() const { return dll; }
    HWND window() const { return playerWindow; }
    const HostChar* displayName() const { return name; }

    LRESULT send(UINT message, WPARAM wParam, LPARAM lParam);
    void pump(DWORD milliseconds);
    // Runs the window's message loop until done() holds; false on timeout, which is only a
    // safety net: a test waits for an event, never for a time.
    bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs = kSafetyNetMs);

    void answerBoxesWith(BoxAnswerer answerer);
    void answerBox(std::size_t index, int answer);
    void answerSaveDialogsWith(SaveAnswerer answerer);

    // A host call that does not come back: from now on every call of `op` waits inside the
    // host, after it is recorded, until releaseHeldCalls (also done by the destructor).
    void holdCalls(HostOp op);
    void releaseHeldCalls();
    int heldCalls() const; // calls waiting inside the host now
    // Lets a test look at the world at the moment a message reaches the player's procedure.
    void watchPlayerMessages(PlayerMessageWatcher watcher);

    std::vector<HostCall> calls() const;
    std::vector<MessageBoxCall> boxes() const;
    // How many boxes were shown so far, without taking the lock the plug-in's calls take: for a
    // user-interface thread that must answer at once while a job calls the host.
    std::size_t boxesShown() const noexcept { return shownBoxes.load(); }
    std::vector<ShellCall> shellCalls() const;
    std::vector<SaveDialogCall> saveDialogs() const;
    std::vector<FieldCall> fieldCalls() const;
    std::vector<PlayerMessage> playerMessages() const;
    void forgetRecords();
    int mediaInfoCreated() const;
    int mediaInfoReleased() const;
    int mediaInfoReleasedTwice() const;
    bool calledAfterQuit() const; // the plug-in called the host after PluginQuit returned
    // The plug-in's timers that are set and not killed: each fires again until it is killed, so
    // at 0 nothing of the plug-in's runs on the player's thread until the next message.
    std::size_t timersSet() const;
    // True when every worker thread of the plug-in (one that waits for work without end on an
    // auto-reset event) waits there with nothing handed to it, or has ended: what it was handed
    // is done.
    bool workersIdle() const;
    // How often a worker paused on its event for a time: each pause comes before a try again at a
    // file another program holds.
    std::size_t workerPauses() const;

    // Used by the host's own callbacks; not for tests.
    intptr_t service(intptr_t op, intptr_t buffer, intptr_t p1, intptr_t p2);
    int showBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);
    void boxAppeared(std::size_t index, HWND box);
    HINSTANCE shellExecute(HWND owner, const wchar_t* operation, const wchar_t* file,
                           const wchar_t* parameters, const wchar_t* directory, int show);
    BOOL getSaveFileName(OPENFILENAMEW* request);
    BOOL getVersion(OSVERSIONINFOW* info);
    UINT_PTR setTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc);
    BOOL killTimer(HWND window, UINT_PTR id);
    HANDLE createEvent(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState,
                       LPCWSTR name);
    BOOL setEvent(HANDLE event);
    DWORD waitFor(HANDLE object, DWORD timeoutMs);
    BOOL closeHandle(HANDLE object);
    void recordPlayerMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    struct MediaObject;
    void releaseMedia(MediaObject* media);
    int getField(MediaObject* media, const HostChar* name, HostChar* buffer, int* length);

  private:
    // The player window's making, and the plain functions the plug-in calls: its HostService and
    // the four stand-ins patched into its imports, each handing the call on to gHost.
    static HWND CreatePlayerWindow();
    static intptr_t BRENVO_CALL HostServiceEntry(intptr_t op, intptr_t buffer, intptr_t p1,
                                                 intptr_t p2);
    static int WINAPI MessageBoxEntry(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
    static HINSTANCE WINAPI ShellExecuteEntry(HWND owner, LPCWSTR operation, LPCWSTR file,
                                              LPCWSTR parameters, LPCWSTR directory, INT show);
    static BOOL WINAPI GetSaveFileNameEntry(OPENFILENAMEW* request);
    static BOOL WINAPI GetVersionEntry(OSVERSIONINFOW* info);
    static UINT_PTR WINAPI SetTimerEntry(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc);
    static BOOL WINAPI KillTimerEntry(HWND window, UINT_PTR id);
    static HANDLE WINAPI CreateEventEntry(LPSECURITY_ATTRIBUTES security, BOOL manualReset,
                                          BOOL initialState, LPCWSTR name);
    static BOOL WINAPI SetEventEntry(HANDLE event);
    static DWORD WINAPI WaitEntry(HANDLE object, DWORD timeoutMs);
    static BOOL WINAPI CloseHandleEntry(HANDLE object);
    static bool ThreadEnded(DWORD id);
    // Makes the plug-in's next allocation fail when its init is running.
    static void FailNextAllocationIfInInit();

    void record(HostCall call);
    intptr_t createMediaInfo(const HostChar* path);

    mutable std::mutex lock;
    HMODULE dll = nullptr;
    HWND playerWindow = nullptr;
    PluginDescriptor* descriptor = nullptr;
    const HostChar* name = nullptr;
    bool initialised = false;
    bool quitDone = false;
    bool lateCall = false;
    int notReadyLeft = 0;
    std::vector<HostCall> callLog;
    std::vector<MessageBoxCall> boxLog;
    std::atomic<std::size_t> shownBoxes{0};
    std::vector<ShellCall> shellLog;
    std::vector<SaveDialogCall> saveLog;
    std::vector<FieldCall> fieldLog;
    std::vector<PlayerMessage> messageLog;
    std::set<std::pair<HWND, UINT_PTR>> liveTimers;
    std::map<HANDLE, bool> workEvents;    // the plug-in's auto-reset events: signal not taken
    std::map<DWORD, bool> waitingWorkers; // threads that waited for work: waiting there now
    std::size_t pauses = 0;
    std::vector<std::unique_ptr<MediaObject>> media;
    std::unordered_map<std::u16string, std::size_t> trackByPath;
    int released = 0;
    int releasedTwice = 0;
    intptr_t heldOp = 0; // 0: no call is held
    int held = 0;
    std::condition_variable heldRelease;
    BoxAnswerer boxAnswerer;
    SaveAnswerer saveAnswerer;
    PlayerMessageWatcher playerWatcher;
    void* realMessageBox = nullptr;
    void* realGetVersion = nullptr;
    void* realGetSaveFileName = nullptr;
    void* realSetTimer = nullptr;
    void* realKillTimer = nullptr;
    void* realCreateEvent = nullptr;
    void* realSetEvent = nullptr;
    void* realWait = nullptr;
    void* realCloseHandle = nullptr;
};

// A media object as the host hands it out: the contract's MediaInfo first, so that the address
// the plug-in holds is the object's own. The host keeps every object until it ends.
struct RefHost::MediaObject {
    MediaInfo base;
    const Track* track;
    bool released;
};

// The living host, set while one exists; the plain functions above hand their calls on to it.
extern RefHost* gHost;

// The result the player window's own procedure gives for a message of WM_USER or above, so
// that tests can tell it came back unchanged.
LRESULT PlayerResultFor(UINT message, WPARAM wParam, LPARAM lParam);
