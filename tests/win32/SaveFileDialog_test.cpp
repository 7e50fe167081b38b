// The system's own save-file dialog as a Browse of the configuration dialog opens it, driven
// like a user would from a thread timer inside the dialogs' modal loops: whose window it is,
// what it leaves of the process's current directory, and the path it hands the plug-in.
#include "RefHost_win.h"
#include "TestFolder_win.h"

#include <dlgs.h>
#include <gtest/gtest.h>

#include <string>

namespace {

constexpr wchar_t kConfigCaption[] = L"Brenvo Export configuration";
constexpr int kXmlBrowse = 1004;
constexpr int kSettleTicks = 5;    // the save dialog fills its controls after it is shown
constexpr int kGiveUpTicks = 1000; // 20 s: the dialogs are cancelled and the case fails

struct DialogWindows {
    HWND config = nullptr;
    HWND save = nullptr;
};

BOOL CALLBACK NoteDialog(HWND window, LPARAM found) {
    wchar_t className[16] = {};
    wchar_t caption[64] = {};
    (void)GetClassNameW(window, className, 16);
    (void)GetWindowTextW(window, caption, 64);
    if (std::wstring(className) != L"#32770" || !IsWindowVisible(window)) {
        return TRUE;
    }
    auto& windows = *reinterpret_cast<DialogWindows*>(found);
    (std::wstring(caption) == kConfigCaption ? windows.config : windows.save) = window;
    return TRUE;
}

DialogWindows DialogsOnThisThread() {
    DialogWindows windows;
    (void)EnumThreadWindows(GetCurrentThreadId(), NoteDialog, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// One Browse of the XSPF path from the configuration dialog, answered in the system's dialog
// with `typed` as the file name, then OK in the configuration dialog. What the save dialog's
// window showed of itself is kept for the test.
class BrowseByHand {
  public:
    explicit BrowseByHand(std::wstring typed) : name(std::move(typed)) {
        current = this;
        timer = SetTimer(nullptr, 0, 20, OnTick);
    }
    ~BrowseByHand() {
        (void)KillTimer(nullptr, timer);
        current = nullptr;
    }
    BrowseByHand(const BrowseByHand&) = delete;
    BrowseByHand& operator=(const BrowseByHand&) = delete;

    bool finished() const { return step == Step::Done; }
    HWND configDialog = nullptr;
    HWND saveOwner = nullptr;
    bool configEnabledUnderSave = true;

  private:
    enum class Step { Browse, Answer, Ok, Done };

    static void CALLBACK OnTick(HWND, UINT, UINT_PTR, DWORD) {
        if (current != nullptr) {
            current->tick();
        }
    }

    void tick() {
        const DialogWindows seen = DialogsOnThisThread();
        if (++ticks > kGiveUpTicks) {
            for (HWND dialog : {seen.save, seen.config}) {
                (void)PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            }
            return;
        }
        switch (step) {
        case Step::Browse:
            if (seen.config != nullptr) {
                configDialog = seen.config;
                (void)PostMessageW(GetDlgItem(seen.config, kXmlBrowse), BM_CLICK, 0, 0);
                step = Step::Answer;
            }
            break;
        case Step::Answer:
            if (seen.save == nullptr || ++settled < kSettleTicks) {
                break;
            }
            saveOwner = GetWindow(seen.save, GW_OWNER);
            configEnabledUnderSave = IsWindowEnabled(configDialog) != FALSE;
            (void)SetDlgItemTextW(seen.save, cmb13, name.c_str()); // the file name box
            (void)PostMessageW(seen.save, WM_COMMAND, IDOK, 0);
            step = Step::Ok;
            break;
        case Step::Ok:
            if (seen.save == nullptr && seen.config != nullptr) {
                (void)PostMessageW(seen.config, WM_COMMAND, IDOK, 0);
                step = Step::Done;
            }
            break;
        case Step::Done:
            break;
        }
    }

    static inline BrowseByHand* current = nullptr;
    std::wstring name;
    UINT_PTR timer = 0;
    Step step = Step::Browse;
    int settled = 0;
    int ticks = 0;
};

std::wstring CurrentDirectory() {
    wchar_t folder[MAX_PATH] = {};
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
    return std::wstring(folder, length);
}

// The plug-in's XSPF path starts in a folder of its own, apart from the host's current directory,
// so that a dialog opened on that path and left to move the current directory would move it there.
class SaveFileDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(CreateDirectoryW(exports.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW(hostDirectory.c_str(), nullptr));
        WriteBytes(folder.file(L"plugin.ini"),
                   "[BrenvoExport]\r\nNowPlayingPath=" + Ascii(folder.file(L"np.xml")) +
                       "\r\nXmlExportPath=" + Ascii(exports + L"\\list.xml") +
                       "\r\nHtmlExportPath=" + Ascii(folder.file(L"page.xhtml")) + "\r\n");
        host.answers.iniPath = folder.file16(L"plugin.ini");
        host.answers.defaultFolder = folder.path16();
        host.answers.systemSaveDialogs = true;
        ASSERT_TRUE(host.load());
        ASSERT_NE(host.describe(), nullptr);
        ASSERT_EQ(host.init(), 1);
        ASSERT_TRUE(SetCurrentDirectoryW(hostDirectory.c_str()));
    }

    void TearDown() override {
        (void)SetCurrentDirectoryW(folder.path().c_str()); // out of the folders, so they can go
    }

    static std::string Ascii(const std::wstring& text) {
        return std::string(text.begin(), text.end());
    }

    // The XSPF path in the INI file the plug-in leaves at quit.
    std::string SavedXmlPath() {
        host.quit();
        const std::string ini = ReadBytes(folder.file(L"plugin.ini"));
        const std::string key = "XmlExportPath=";
        const std::size_t from = ini.find(key);
        return from == std::string::npos
                   ? "(none)"
                   : ini.substr(from + key.size(), ini.find("\r\n", from) - from - key.size());
    }

    TestFolder folder;
    const std::wstring exports = folder.file(L"exports");
    const std::wstring hostDirectory = folder.file(L"host");
    RefHost host;
};

TEST_F(SaveFileDialog, BrowseLeavesTheProcessCurrentDirectoryWhereTheHostHadIt) {
    {
        const BrowseByHand user(L"chosen.xml");
        host.command(20);
        ASSERT_TRUE(user.finished());
    }
    EXPECT_EQ(CurrentDirectory(), hostDirectory);
    // The name typed was taken in the folder the dialog opened on, the setting's own.
    EXPECT_EQ(SavedXmlPath(), Ascii(exports + L"\\chosen.xml"));
}

TEST_F(SaveFileDialog, ItBelongsToTheConfigurationDialogWhichWaitsDisabledBeneathIt) {
    {
        BrowseByHand user(L"owned.xml");
        host.command(20);
        ASSERT_TRUE(user.finished());
        ASSERT_NE(user.configDialog, nullptr);
        EXPECT_EQ(user.saveOwner, user.configDialog);
        // So neither a second Browse nor OK can be pressed while the save dialog is open.
        EXPECT_FALSE(user.configEnabledUnderSave);
        const auto asked = host.saveDialogs();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].request.hwndOwner, user.configDialog);
    }
    EXPECT_TRUE(IsWindowEnabled(host.window()));
    EXPECT_EQ(SavedXmlPath(), Ascii(exports + L"\\owned.xml"));
}

} // namespace
