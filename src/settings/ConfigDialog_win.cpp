// The configuration dialog and its Browse actions: the template IDD_CONFIG shows the three output
// paths in read-only boxes; a Browse stores the chosen path at once, OK stores the boxes' texts
// again. User-interface thread only, inside the host's menu command; the dialog keeps no state.
#include "settings/ConfigDialog_win.h"

#include <algorithm>

#include <commdlg.h>

#include "ResourceIds.h" // resources/
#include "base/ModalLoop_win.h"
#include "base/WideText_win.h"
#include "host/Host.h"
#include "settings/ExportSettings.h"

namespace {

constexpr INT_PTR kDialogResult = 1;
constexpr int kPreferencesOffsetX = 220; // pixels right of the preferences window
constexpr int kPreferencesOffsetY = 60;  // pixels below it
// OFN_NOCHANGEDIR: the process's current directory is the host's, and other plug-ins' too, and
// it decides where a bare default path lies; the dialog would leave it in the folder chosen.
constexpr DWORD kSaveFlags =
    OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN | OFN_DONTADDTORECENT | OFN_NOCHANGEDIR;

static_assert(kSaveFlags == 0x2008808, "the save-file dialog's flags");
static_assert(sizeof(WINDOWPLACEMENT) == 44, "the placement record the dialog reads and writes");
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(OPENFILENAMEW) == 88, "the save-file request in its full form");
#endif

void ShowPaths(HWND dialog) {
    for (const SettingRow& row : kSettingRows) {
        const std::u16string value = gExportSettings.copy(row.id);
        (void)SetDlgItemTextW(dialog, row.editId, AsWide(value.c_str())); // our own box
    }
}

// Puts the dialog 220 / 60 pixels from the preferences window's normal position, keeping its own
// size; without that window (or its placement) it stays where the template puts it.
void PlaceBesidePreferences(HWND dialog) {
    const auto preferences = reinterpret_cast<HWND>(CallHost(HostOp::GetPreferencesWindow));
    if (preferences == nullptr) {
        return;
    }
    WINDOWPLACEMENT own{};
    own.length = sizeof(own);
    WINDOWPLACEMENT other{};
    other.length = sizeof(other);
    if (!GetWindowPlacement(dialog, &own) || !GetWindowPlacement(preferences, &other)) {
        return;
    }
    RECT& normal = own.rcNormalPosition;
    const LONG width = normal.right - normal.left;
    const LONG height = normal.bottom - normal.top;
    normal.left = other.rcNormalPosition.left + kPreferencesOffsetX;
    normal.top = other.rcNormalPosition.top + kPreferencesOffsetY;
    normal.right = normal.left + width;
    normal.bottom = normal.top + height;
    (void)SetWindowPlacement(dialog, &own); // a dialog that cannot move stays usable where it is
}

// Makes the three boxes' texts the settings, each read whole into a path buffer.
void StorePaths(HWND dialog) {
    for (const SettingRow& row : kSettingRows) {
        wchar_t text[kHostPathChars] = {};
        (void)GetDlgItemTextW(dialog, row.editId, text, kHostPathChars); // empty on failure
        gExportSettings.replace(row.id, FromWide(text));
    }
}

// One Browse action: the system's save-file dialog, opened on the setting's current value; a
// chosen path is stored at once and shown in the setting's box. The configuration dialog owns it,
// so that it stays disabled underneath: neither a second Browse nor OK can end it meanwhile.
void BrowseForPath(const SettingRow& row, HWND dialog) {
    wchar_t file[kHostPathChars] = {};
    const std::u16string current = gExportSettings.copy(row.id);
    std::copy_n(current.begin(), std::min<std::size_t>(current.size(), kHostPathChars - 1), file);

    OPENFILENAMEW request{};
    request.lStructSize = sizeof(request);
    request.hwndOwner = dialog;
    request.lpstrFilter = AsWide(row.filter);
    request.nFilterIndex = 1; // the first pair, named rather than left to the custom-filter rule
    request.lpstrFile = file;
    request.nMaxFile = kHostPathChars;
    request.lpstrDefExt = AsWide(row.defaultExtension);
    request.Flags = kSaveFlags;
    const ModalLoop loop(WM_COMMAND, IDCANCEL); // a quit inside it presses Cancel
    if (!GetSaveFileNameW(&request) || loop.ended()) {
        return; // cancelled, failed or closed by the quit: nothing changes
    }
    gExportSettings.replace(row.id, FromWide(file));
    (void)SetDlgItemTextW(dialog, row.editId, file); // our own box
}

bool OnCommand(HWND dialog, WPARAM command) {
    switch (command) {
    case IDOK:
        StorePaths(dialog);
        (void)PostMessageW(dialog, WM_CLOSE, 0, 0); // WM_CLOSE below ends the dialog
        return true;
    case IDCANCEL:
        (void)PostMessageW(dialog, WM_CLOSE, 0, 0);
        return true;
    default:
        break;
    }
    for (const SettingRow& row : kSettingRows) {
        if (command == static_cast<WPARAM>(row.browseId)) {
            BrowseForPath(row, dialog);
        }
    }
    return false;
}

INT_PTR CALLBACK ConfigDialogProc(HWND dialog, UINT message, WPARAM wParam,
                                  LPARAM /*lParam*/) noexcept {
    try {
        switch (message) {
        case WM_INITDIALOG:
            ShowPaths(dialog);
            PlaceBesidePreferences(dialog);
            return TRUE; // the system sets the initial focus
        case WM_COMMAND:
            return OnCommand(dialog, wParam) ? TRUE : FALSE;
        case WM_CLOSE:
            (void)EndDialog(dialog, kDialogResult); // fails only for a window that is no dialog
            return TRUE;
        default:
            return FALSE;
        }
    } catch (...) {
        return FALSE; // out of memory for a path: the dialog goes on as it was
    }
}

} // namespace

void ShowConfigDialog(HINSTANCE module, HWND owner) {
    // A quit inside it closes it as the caption's close button does: WM_CLOSE ends the dialog at
    // once, while the Cancel button's command would only post that.
    const ModalLoop loop(WM_CLOSE, 0);
    // The result is 1 or, when the dialog cannot be made, nothing the user could act on.
    (void)DialogBoxParamW(module, MAKEINTRESOURCEW(IDD_CONFIG), owner, ConfigDialogProc, 0);
}
