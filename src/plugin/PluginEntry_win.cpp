// The module's entry points: the loader's attach notification, the one export that hands the
// host the descriptor, and the four callbacks the host calls on its user-interface thread.
#include <ctime>
#include <memory>

#include "Version.h" // generated: kDisplayName and kAboutText carry the project's version
#include "base/ModalLoop_win.h"
#include "base/PinModule_win.h"
#include "exports/ExportJobs.h"
#include "host/Host.h"
#include "host/PluginModule_win.h"
#include "nowplaying/NowPlayingSchedule_win.h"
#include "plugin/PlayerSubclass_win.h"
#include "settings/ConfigDialog_win.h"
#include "settings/SettingsIni.h"

namespace {

// Set when an init succeeded, cleared as the quit that follows begins: the settings a failed init
// never loaded are not saved over the user's, a menu it never registered is not withdrawn, and no
// command runs during the quit or after it.
bool gRunning = false;

// The now-playing schedule and the hook on the player window that feeds it: made by the init that
// succeeds, undone by its quit.
std::unique_ptr<NowPlayingSchedule> gNowPlaying;
std::unique_ptr<PlayerSubclass> gSubclass;

void AddMenuItem(intptr_t id, intptr_t textOrFlag) {
    (void)CallHost(HostOp::AddPluginMenuItem, reinterpret_cast<intptr_t>(gModule), id, textOrFlag);
}

intptr_t MenuText(const char16_t* text) {
    return reinterpret_cast<intptr_t>(text);
}

void WithdrawMenu() {
    AddMenuItem(kMenuExport, 0);
}

void RegisterMenu() {
    AddMenuItem(kMenuExport, MenuText(u"Export"));
    (void)CallHost(HostOp::SetPluginMenuItemFlags, reinterpret_cast<intptr_t>(gModule), kMenuExport,
                   kMenuPopup);
    AddMenuItem(kMenuExportXml, MenuText(u"Export XML"));
    AddMenuItem(kMenuExportHtml, MenuText(u"Export HTML"));
    AddMenuItem(kMenuExportHtml, kMenuSeparator);
    AddMenuItem(kMenuConfiguration, MenuText(u"Configuration"));
}

int BRENVO_CALL PluginInit(const HostChar** name) noexcept {
    bool menuRegistered = false;
    // Undone by their destructors if init fails after making them: the host may unload the
    // module without a quit, so nothing may be left pointing into it.
    std::unique_ptr<NowPlayingSchedule> schedule;
    std::unique_ptr<PlayerSubclass> hook;
    try {
        *name = kDisplayName;
        _tzset();
        gPlayerWindow = reinterpret_cast<HWND>(CallHost(HostOp::GetPlayerWindow));
        // A second init while the first one runs is refused and leaves that one as it is.
        if (gSubclass == nullptr) {
            schedule = std::make_unique<NowPlayingSchedule>();
            if (!schedule->StartWriter()) {
                return 0; // no thread to write the now-playing file: nothing has been added yet
            }
            hook = std::make_unique<PlayerSubclass>(*schedule);
        }
        if (hook == nullptr || !hook->AttachToPlayer(gPlayerWindow)) {
            (void)MessageBoxW(gPlayerWindow, L"Failed to subclass player!", L"Fatal init error!",
                              MB_ICONWARNING | MB_OK);
            return 0;
        }
        menuRegistered = true;
        RegisterMenu();
        LoadSettings();
        gNowPlaying = std::move(schedule);
        gSubclass = std::move(hook);
        gRunning = true;
        return 1;
    } catch (...) {
        if (menuRegistered) {
            WithdrawMenu(); // the hook goes with its owner; no timer can be pending yet
        }
        return 0;
    }
}

// Tears the hook down: the window's own procedure back, and the schedule it fed gone with it.
void DestroyPlayerSubclass() noexcept {
    gSubclass.reset();
    gNowPlaying.reset();
}

void BRENVO_CALL PluginQuit() noexcept {
    if (!gRunning) {
        return; // an init that failed loaded nothing to save and added nothing to withdraw
    }
    gRunning = false;
    EndModalLoops();                // the player may be closing inside a box or dialog of ours
    PinModuleInsidePlayerCallOut(); // or inside its own window procedure, called on by our hook
    try {
        StopExportJobs();
        // Its own step, before the hook goes: the schedule's ordinary hand-overs return at once,
        // while this one waits until the not-playing form is in the file and the writer's thread
        // has ended, so that nothing of the plug-in runs once the quit has returned.
        gNowPlaying->WriteLast();
        DestroyPlayerSubclass();
        WithdrawMenu();
        SaveSettings();
    } catch (...) {
        // Nothing may escape into the host; what could not be done is lost.
    }
}

void BRENVO_CALL PluginCommand(int id) noexcept {
    // A command that reaches the player window while the quit waits for the export jobs (the wait
    // serves sent messages) starts nothing: the plug-in is closing.
    if (!gRunning) {
        return;
    }
    try {
        switch (id) {
        case kMenuExportXml:
            StartXmlExport();
            break;
        case kMenuExportHtml:
            StartHtmlExport();
            break;
        default:
            // kMenuConfiguration and the submenu's own kMenuExport open it, and so does an id the
            // plug-in never registered: the host may pass any value, and the dialog, which changes
            // nothing until the user chooses, is the one answer that does no harm.
            ShowConfigDialog(gModule, gPlayerWindow);
            break;
        }
    } catch (...) {
        // A command that failed for want of memory does nothing.
    }
}

void BRENVO_CALL PluginAbout() noexcept {
    const ModalLoop loop(WM_COMMAND, IDOK); // a quit inside it presses OK
    (void)MessageBoxW(gPlayerWindow, kAboutText, L"About", MB_ICONINFORMATION | MB_OK);
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        gModule = module;
    }
    return TRUE;
}

extern "C" PluginDescriptor* BRENVO_CALL BrenvoGeneralModule2() {
    gDescriptor.size = kDescriptorSize;
    gDescriptor.version = kDescriptorVersion;
    gDescriptor.init = PluginInit;
    gDescriptor.quit = PluginQuit;
    gDescriptor.command = PluginCommand;
    gDescriptor.about = PluginAbout;
    return &gDescriptor;
}
