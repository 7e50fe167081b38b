// Paths with letters outside the system's ANSI code page, which the profile functions cannot
// write into an ANSI INI file: each comes back as the same file or as the default, never with
// '?'; a value no path can hold counts as absent at load. The host's INI file is never converted.
#include <functional>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "BrowseByHand_win.h"
#include "DocumentText_win.h"
#include "HostedPlugin_win.h"

namespace {

const std::wstring kCyrillic = L"\u0410\u043d\u044f"; // "Anya"
const std::wstring kKanji = L"\u97f3\u697d";          // "music"
constexpr const wchar_t* kKeys[] = {L"NowPlayingPath", L"XmlExportPath", L"HtmlExportPath"};
constexpr int kNowPlayingBrowse = 1002;
constexpr int kXmlBrowse = 1004;
const std::string kSection = "[BrenvoExport]\r\n";

bool FitsAnsiCodePage(const std::wstring& text) {
    BOOL replaced = FALSE;
    (void)WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(),
                              static_cast<int>(text.size()), nullptr, 0, nullptr, &replaced);
    return replaced == FALSE;
}

std::wstring Stored(const std::wstring& ini, const wchar_t* key) {
    wchar_t value[520] = {};
    (void)GetPrivateProfileStringW(L"BrenvoExport", key, L"(none)", value, 520, ini.c_str());
    return value;
}

// The path a stored value names, with its folder spelt out in long names again.
std::wstring LongForm(const std::wstring& stored) {
    const std::size_t separator = stored.find_last_of(L'\\');
    wchar_t folder[MAX_PATH] = {};
    const DWORD length =
        GetLongPathNameW(stored.substr(0, separator + 1).c_str(), folder, MAX_PATH);
    if (separator == std::wstring::npos || length == 0 || length >= MAX_PATH) {
        return L"(no such folder) " + stored;
    }
    std::wstring path = folder;
    if (path.back() != L'\\') {
        path += L'\\';
    }
    return path + stored.substr(separator + 1);
}

// The same INI text as a UTF-16 file with its byte-order mark.
std::string Utf16(const std::string& text) {
    std::string bytes = "\xFF\xFE";
    for (const char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// A folder whose name the ANSI code page cannot spell, inside the test's folder.
class SettingsCodePage : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(FitsAnsiCodePage(kCyrillic + kKanji))
            << "these letters fit code page " << GetACP() << ": nothing to test";
        ASSERT_TRUE(CreateDirectoryW((folder.path() + L"\\" + kCyrillic).c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW(foreign.c_str(), nullptr));
    }

    // One session of the plug-in from init to quit, with `during` run in between; its default
    // folder is `defaults`, a song plays, and the save dialog is the system's own.
    void Session(
        const std::wstring& defaults,
        const std::function<void(RefHost&)>& during = [](RefHost&) {}) {
        RefHost host;
        host.playlist.tracks = {Track{}};
        host.playlist.current = 0;
        UseFolder(host, folder);
        host.answers.defaultFolder = std::u16string(defaults.begin(), defaults.end());
        host.answers.systemSaveDialogs = true;
        ASSERT_TRUE(StartPlugin(host));
        during(host);
        host.quit();
        EXPECT_TRUE(host.boxes().empty());
    }

    // Whether the next session writes its now-playing file at path when the song starts.
    bool NowPlayingLandsAt(const std::wstring& path) {
        (void)DeleteFileW(path.c_str()); // the last session's quit left the not-playing form
        bool written = false;
        Session(folder.path(), [&](RefHost& host) {
            host.send(kMsgTrackStarted, 0, 0);
            ASSERT_TRUE(AwaitNowPlaying(host)) << "the write never came";
            written = FileExists(path);
        });
        return written;
    }

    TestFolder folder;
    const std::wstring foreign = folder.path() + L"\\" + kCyrillic + L"\\" + kKanji;
    const std::wstring ini = folder.file(L"plugin.ini");
};

TEST_F(SettingsCodePage, DefaultsInAFolderTheCodePageCannotSpellComeBackAsTheSameFiles) {
    ASSERT_NO_FATAL_FAILURE(Session(foreign)); // no INI file: the defaults apply and are saved
    const std::wstring names[] = {L"nowplaying.xml", L"Playlist.xml", L"Playlist.xhtml"};
    for (std::size_t i = 0; i < std::size(kKeys); ++i) {
        SCOPED_TRACE(Narrow(kKeys[i]));
        const std::wstring stored = Stored(ini, kKeys[i]);
        EXPECT_EQ(stored.find(L'?'), std::wstring::npos) << Narrow(stored);
        EXPECT_EQ(LongForm(stored), foreign + L"\\" + names[i]);
    }
    EXPECT_TRUE(NowPlayingLandsAt(foreign + L"\\nowplaying.xml"));
}

TEST_F(SettingsCodePage, BrowseChoicesInSuchAFolderComeBackAsTheChosenFile) {
    const struct {
        const char* file;
        bool utf16; // a UTF-16 INI file keeps every letter as it is
    } cases[] = {{"ANSI INI file", false}, {"UTF-16 INI file", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string before = IniSection(folder.file(L"np.xml"), folder.file(L"list.xml"),
                                              folder.file(L"page.xhtml"));
        WriteBytes(ini, c.utf16 ? Utf16(before) : before);
        const std::wstring chosen = foreign + L"\\list.xml";
        ASSERT_NO_FATAL_FAILURE(Session(folder.path(), [&](RefHost& host) {
            const BrowseByHand user(kXmlBrowse, chosen);
            host.command(kMenuConfiguration);
            EXPECT_TRUE(user.finished());
        }));
        const std::wstring stored = Stored(ini, L"XmlExportPath");
        EXPECT_EQ(c.utf16 ? stored : LongForm(stored), chosen) << Narrow(stored);
        EXPECT_EQ(Stored(ini, L"NowPlayingPath"), folder.file(L"np.xml"));
        EXPECT_EQ(ReadBytes(ini).rfind("\xFF\xFE", 0) == 0, c.utf16); // the file keeps its form
    }
}

TEST_F(SettingsCodePage, PathTheIniFileCannotHoldIsNotWrittenSoTheOldOneStays) {
    const struct {
        const char* choice;
        std::wstring chosen; // its file name cannot be spelt either
    } cases[] = {
        {"file name outside the code page", folder.path() + L"\\" + kKanji + L".xml"},
        {"and its folder too", foreign + L"\\" + kKanji + L".xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        const std::string before = IniSection(folder.file(L"np.xml"), folder.file(L"list.xml"),
                                              folder.file(L"page.xhtml"));
        WriteBytes(ini, before);
        ASSERT_NO_FATAL_FAILURE(Session(folder.path(), [&](RefHost& host) {
            const BrowseByHand user(kXmlBrowse, c.chosen);
            host.command(kMenuConfiguration);
            EXPECT_TRUE(user.finished());
        }));
        EXPECT_EQ(ReadBytes(ini), before);
    }
}

// A first run in which one chosen path cannot be held: its key gets the default, so that the next
// start keeps the other chosen paths instead of discarding them for a missing key.
TEST_F(SettingsCodePage, FirstRunPathTheIniFileCannotHoldComesBackAsItsDefaultBesideTheOthers) {
    ASSERT_TRUE(CreateDirectoryW(folder.file(L"streams").c_str(), nullptr));
    const std::wstring nowPlaying = folder.file(L"streams\\np.xml");
    const std::wstring xml = folder.path() + L"\\" + kKanji + L".xml"; // no form of it fits
    ASSERT_NO_FATAL_FAILURE(Session(folder.path(), [&](RefHost& host) {
        for (const auto& [button, chosen] :
             {std::pair{kNowPlayingBrowse, nowPlaying}, std::pair{kXmlBrowse, xml}}) {
            const BrowseByHand user(button, chosen);
            host.command(kMenuConfiguration);
            EXPECT_TRUE(user.finished()) << Narrow(chosen);
        }
    }));
    const std::string expected =
        IniSection(nowPlaying, folder.file(L"Playlist.xml"), folder.file(L"Playlist.xhtml"));
    EXPECT_EQ(ReadBytes(ini), expected);
    EXPECT_TRUE(NowPlayingLandsAt(nowPlaying));
    EXPECT_EQ(ReadBytes(ini), expected); // and the quit after that start keeps them
}

TEST_F(SettingsCodePage, StoredValueThatNamesNoFileCountsAsAbsentSoItsDefaultApplies) {
    const std::wstring defaults = folder.path() + L"\\defaults";
    ASSERT_TRUE(CreateDirectoryW(defaults.c_str(), nullptr));
    for (const wchar_t* bad :
         {L"C:\\Users\\???\\??\\nowplaying.xml", L"C:\\a*b\\np.xml", L"C:\\a<b\\np.xml",
          L"C:\\a>b\\np.xml", L"C:\\a|b\\np.xml", L"C:\\a\"b\\np.xml"}) {
        SCOPED_TRACE(Narrow(bad));
        WriteBytes(ini, IniSection(bad, folder.file(L"list.xml"), folder.file(L"page.xhtml")));
        ASSERT_NO_FATAL_FAILURE(Session(defaults));
        EXPECT_EQ(ReadBytes(ini), IniSection(defaults + L"\\nowplaying.xml",
                                             folder.file(L"list.xml"), folder.file(L"page.xhtml")));
    }
}

// A first run whose default folder has no form the file can hold (letters outside the code page
// and no short name: a volume without them, here a folder the host names but nobody made), and a
// plain chosen path beside it: the file holds that path alone, and every later start keeps it
// while the two others take their defaults.
TEST_F(SettingsCodePage, ChosenPathBesideDefaultsTheFileCannotHoldIsKeptAtEveryStart) {
    const std::wstring unstorable = foreign + L"\\" + kKanji; // not made: no short form
    const std::wstring nowPlaying = folder.file(L"np.xml");
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        ASSERT_NO_FATAL_FAILURE(Session(unstorable, [&](RefHost& host) {
            if (start == 1) {
                const BrowseByHand user(kNowPlayingBrowse, nowPlaying);
                host.command(kMenuConfiguration);
                EXPECT_TRUE(user.finished());
                return;
            }
            host.send(kMsgTrackStarted, 0, 0);
            ASSERT_TRUE(AwaitNowPlaying(host)) << "the write never came";
            EXPECT_TRUE(FileExists(nowPlaying));
        }));
        EXPECT_EQ(ReadBytes(ini), kSection + "NowPlayingPath=" + Narrow(nowPlaying) + "\r\n");
    }
}

} // namespace
