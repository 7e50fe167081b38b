// The system's own save-file dialog as a Browse of the configuration dialog opens it, driven by
// hand: whose window it is, what it leaves of the process's current directory, and the path it
// hands the plug-in.
#include <string>

#include <gtest/gtest.h>

#include "BrowseByHand_win.h"
#include "DocumentText_win.h"
#include "HostedPlugin_win.h"

namespace {

constexpr int kXmlBrowse = 1004;

std::wstring CurrentDirectory() {
    wchar_t folder[MAX_PATH] = {};
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
    return std::wstring(folder, length);
}

// The plug-in's XSPF path starts in a folder of its own, apart from the host's current directory,
// so that a dialog opened on that path and left to move the current directory would move it there.
class SaveFileDialog : public PluginTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(CreateDirectoryW(exports.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW(hostDirectory.c_str(), nullptr));
        writeIni(folder.file(L"np.xml"), exports + L"\\list.xml", folder.file(L"page.xhtml"));
        host.answers.systemSaveDialogs = true;
        ASSERT_TRUE(start());
        ASSERT_TRUE(SetCurrentDirectoryW(hostDirectory.c_str()));
    }

    void TearDown() override {
        (void)SetCurrentDirectoryW(folder.path().c_str()); // out of the folders, so they can go
    }

    // The XSPF path in the INI file the plug-in leaves at quit.
    std::string SavedXmlPath() {
        host.quit();
        const std::string ini = ReadBytes(iniFile());
        const std::string key = "XmlExportPath=";
        const std::size_t from = ini.find(key);
        return from == std::string::npos
                   ? "(none)"
                   : ini.substr(from + key.size(), ini.find("\r\n", from) - from - key.size());
    }

    const std::wstring exports = folder.file(L"exports");
    const std::wstring hostDirectory = folder.file(L"host");
};

TEST_F(SaveFileDialog, BrowseLeavesTheProcessCurrentDirectoryWhereTheHostHadIt) {
    {
        const BrowseByHand user(kXmlBrowse, L"chosen.xml");
        host.command(kMenuConfiguration);
        ASSERT_TRUE(user.finished());
    }
    EXPECT_EQ(CurrentDirectory(), hostDirectory);
    // The name typed was taken in the folder the dialog opened on, the setting's own.
    EXPECT_EQ(SavedXmlPath(), Narrow(exports + L"\\chosen.xml"));
}

TEST_F(SaveFileDialog, ItBelongsToTheConfigurationDialogWhichWaitsDisabledBeneathIt) {
    {
        BrowseByHand user(kXmlBrowse, L"owned.xml");
        host.command(kMenuConfiguration);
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
    EXPECT_EQ(SavedXmlPath(), Narrow(exports + L"\\owned.xml"));
}

} // namespace
