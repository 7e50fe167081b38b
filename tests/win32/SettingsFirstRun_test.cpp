// A first run in which the user chooses one path that the ANSI INI file cannot hold: the quit
// writes that key's default in its place, so the next start keeps the other chosen paths instead
// of discarding them for a missing key, and the quit after it keeps them too.
#include "BrowseByHand_win.h"
#include "DocumentText_win.h"
#include "RefHost_win.h"
#include "TestFolder_win.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

const std::wstring kKanji = L"\u97f3\u697d"; // "music"
constexpr int kNowPlayingBrowse = 1002;
constexpr int kXmlBrowse = 1004;

bool FitsAnsiCodePage(const std::wstring& text) {
    BOOL replaced = FALSE;
    (void)WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(),
                              static_cast<int>(text.size()), nullptr, 0, nullptr, &replaced);
    return replaced == FALSE;
}

class SettingsFirstRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(FitsAnsiCodePage(kKanji))
            << "these letters fit code page " << GetACP() << ": nothing to test";
        ASSERT_TRUE(CreateDirectoryW(defaults.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW(folder.file(L"streams").c_str(), nullptr));
    }

    // One session of the plug-in from init to quit with `during` in between; the save dialog is
    // the system's own.
    void Session(const std::function<void(RefHost&)>& during) {
        RefHost host;
        host.playlist.tracks = {Track{}};
        host.playlist.current = 0;
        host.answers.iniPath = std::u16string(ini.begin(), ini.end());
        host.answers.defaultFolder = std::u16string(defaults.begin(), defaults.end());
        host.answers.systemSaveDialogs = true;
        ASSERT_TRUE(host.load());
        ASSERT_NE(host.describe(), nullptr);
        ASSERT_EQ(host.init(), 1);
        during(host);
        host.quit();
        EXPECT_TRUE(host.boxes().empty());
    }

    TestFolder folder;
    const std::wstring ini = folder.file(L"plugin.ini");
    const std::wstring defaults = folder.file(L"defaults");
    const std::wstring nowPlaying = folder.file(L"streams\\np.xml");
};

TEST_F(SettingsFirstRun, PathTheIniFileCannotHoldComesBackAsItsDefaultAndKeepsTheOthers) {
    const std::wstring xml = folder.file(kKanji + L".xml"); // no form of it spells in the file
    ASSERT_NO_FATAL_FAILURE(Session([&](RefHost& host) {
        for (const auto& [button, chosen] :
             {std::pair{kNowPlayingBrowse, nowPlaying}, std::pair{kXmlBrowse, xml}}) {
            const BrowseByHand user(button, chosen);
            host.command(20);
            EXPECT_TRUE(user.finished()) << Narrow(chosen);
        }
    }));
    const std::string expected =
        IniSection(nowPlaying, defaults + L"\\Playlist.xml", defaults + L"\\Playlist.xhtml");
    EXPECT_EQ(ReadBytes(ini), expected);

    (void)DeleteFileW(nowPlaying.c_str()); // the quit left the not-playing form there
    ASSERT_NO_FATAL_FAILURE(Session([&](RefHost& host) {
        host.send(kMsgTrackStarted, 0, 0);
        EXPECT_TRUE(host.pumpUntil([&] { return FileExists(nowPlaying); }, 5000))
            << "the now-playing file was not written where the user chose";
    }));
    EXPECT_EQ(ReadBytes(ini), expected);
}

} // namespace
