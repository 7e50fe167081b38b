// The module's entry points: the loader's attach notification, the one export that hands the
// host the descriptor, and the four callbacks the host calls on its user-interface thread.
#include "host/Host.h"
#include "host/PluginModule_win.h"
#include "plugin/PlayerSubclass_win.h"
#include "settings/ConfigDialog_win.h"
#include "settings/SettingsIni.h"
#include "writers/ExportJobs.h"

#include <ctime>

namespace {

// Set when an init succeeded, cleared by the quit that follows: the settings a failed init never
// loaded are not saved over the user's, and a menu it never registered is not withdrawn.
bool gRunning = false;

constexpr const char16_t* kDisplayName = u"Brenvo Export v0.2";
constexpr const wchar_t* kAboutText =
    L"Plug-in by:\nThe Brenvo Export project\nbrenvo-export@example.org";

void AddMenuItem(intptr_t id, intptr_t textOrFlag) {
    (void)CallHost(HostOp::AddPluginMenuItem, reinterpret_cast<intptr_t>(gModule), id, textOrFlag);
}

intptr_t MenuText(const char16_t* text) {
    return reinterpret_cast<intptr_t>(text);
}

void WithdrawMenu() {
    AddMenuItem(17, 0);
}

void RegisterMenu() {
    AddMenuItem(17, MenuText(u"Export"));
    (void)CallHost(HostOp::SetPluginMenuItemFlags, reinterpret_cast<intptr_t>(gModule), 17,
                   kMenuPopup);
    AddMenuItem(18, MenuText(u"Export XML"));
    AddMenuItem(19, MenuText(u"Export HTML"));
    AddMenuItem(19, kMenuSeparator);
    AddMenuItem(20, MenuText(u"Configuration"));
}

int BRENVO_CALL PluginInit(const HostChar** name) noexcept {
    bool hooked = false;
    bool menuRegistered = false;
    try {
        *name = kDisplayName;
        _tzset();
        gPlayerWindow = reinterpret_cast<HWND>(CallHost(HostOp::GetPlayerWindow));
        if (!AttachToPlayer(gPlayerWindow)) {
            (void)MessageBoxW(gPlayerWindow, L"Failed to subclass player!", L"Fatal init error!",
                              MB_ICONWARNING | MB_OK);
            return 0;
        }
        hooked = true;
        menuRegistered = true;
        RegisterMenu();
        LoadSettings();
        gRunning = true;
        return 1;
    } catch (...) {
        // The host may unload the module without a quit after this: nothing may be left
        // pointing into it, neither the window's procedure nor the menu's items.
        if (menuRegistered) {
            WithdrawMenu();
        }
        if (hooked) {
            (void)DetachFromPlayer(); // no timer can be pending yet: no message was handled
        }
        return 0;
    }
}

void BRENVO_CALL PluginQuit() noexcept {
    if (!gRunning) {
        return; // an init that failed loaded nothing to save and added nothing to withdraw
    }
    gRunning = false;
    try {
        StopExportJobs();
        DestroyPlayerSubclass();
        WithdrawMenu();
        SaveSettings();
    } catch (...) {
        // Nothing may escape into the host; what could not be done is lost.
    }
}

void BRENVO_CALL PluginCommand(int id) noexcept {
    try {
        switch (id) {
        case 18:
            StartXmlExport();
            break;
        case 19:
            StartHtmlExport();
            break;
        default:
            ShowConfigDialog(gModule, gPlayerWindow);
            break;
        }
    } catch (...) {
        // A command that failed for want of memory does nothing.
    }
}

void BRENVO_CALL PluginAbout() noexcept {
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
