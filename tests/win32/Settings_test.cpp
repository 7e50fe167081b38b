// The output paths: read from the host's INI file at init, each missing one the default in the
// host's folder, and written back at quit exactly as they are in memory.
#include <set>

#include <gtest/gtest.h>

#include "DocumentText_win.h"
#include "HostedPlugin_win.h"

namespace {

const std::string kSection = "[BrenvoExport]\r\n";

std::size_t IndexOf(const std::vector<HostCall>& calls, HostOp op, std::size_t from = 0) {
    for (std::size_t i = from; i < calls.size(); ++i) {
        if (calls[i].op == static_cast<intptr_t>(op)) {
            return i;
        }
    }
    return calls.size();
}

// The host's folders, apart from the test folder that holds the INI file.
void AnswerWithHostFolders(RefHost& host) {
    host.answers.defaultFolder = u"C:\\Default";
    host.answers.legacyFolder = u"C:\\Legacy";
    host.answers.windowsMajorVersion = 10;
}

class Settings : public PluginTest {
  protected:
    void SetUp() override { AnswerWithHostFolders(host); }

    // Runs the plug-in from init to quit and gives back the INI file it left.
    std::string RunAndQuit() {
        EXPECT_TRUE(start());
        host.quit();
        return ReadBytes(ini);
    }

    const std::wstring ini = iniFile();
};

TEST_F(Settings, IniCasesGiveTheStoredValuesAndForEachMissingOneItsDefault) {
    const std::string defaults = IniSection(
        "C:\\Default\\nowplaying.xml", "C:\\Default\\Playlist.xml", "C:\\Default\\Playlist.xhtml");
    const std::string long300(300, 'p');
    const struct {
        const char* name;
        const char* before; // null: no INI file
        std::string after;
    } cases[] = {
        {"no file", nullptr, defaults},
        {"all three keys",
         "[BrenvoExport]\r\nNowPlayingPath=C:\\a\\np.xml\r\n"
         "XmlExportPath=C:\\b\\list.xml\r\nHtmlExportPath=C:\\c\\page.xhtml\r\n",
         IniSection("C:\\a\\np.xml", "C:\\b\\list.xml", "C:\\c\\page.xhtml")},
        // A section that exists keeps its lines in place; the missing key is added at its end, and
        // the paths stored beside it stay.
        {"one key missing",
         "[BrenvoExport]\r\nNowPlayingPath=C:\\a\\np.xml\r\n"
         "HtmlExportPath=C:\\c\\page.xhtml\r\n",
         kSection + "NowPlayingPath=C:\\a\\np.xml\r\n"
                    "HtmlExportPath=C:\\c\\page.xhtml\r\n"
                    "XmlExportPath=C:\\Default\\Playlist.xml\r\n"},
        {"one key empty",
         "[BrenvoExport]\r\nNowPlayingPath=C:\\a\\np.xml\r\nXmlExportPath=\r\n"
         "HtmlExportPath=C:\\c\\page.xhtml\r\n",
         IniSection("C:\\a\\np.xml", "C:\\Default\\Playlist.xml", "C:\\c\\page.xhtml")},
        {"other section only", "[Other]\r\nNowPlayingPath=C:\\a\\np.xml\r\n",
         "[Other]\r\nNowPlayingPath=C:\\a\\np.xml\r\n" + defaults},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostedPlugin local;
        AnswerWithHostFolders(local.host);
        if (c.before != nullptr) {
            local.writeIni(c.before);
        }
        ASSERT_TRUE(local.start());
        local.host.quit();
        EXPECT_EQ(ReadBytes(local.iniFile()), c.after);
    }
}

TEST_F(Settings, LongValueArrivesAsItsFirst259Characters) {
    const std::string longPath = "C:\\" + std::string(297, 'x');
    WriteBytes(ini, IniSection("C:\\a\\np.xml", longPath, "C:\\c\\page.xhtml"));
    EXPECT_EQ(RunAndQuit(),
              IniSection("C:\\a\\np.xml", longPath.substr(0, 259), "C:\\c\\page.xhtml"));
}

// A path handed to the system as it stands, with \\?\ or \\.\ before it, is kept like any other:
// the export goes there, and the quit writes the INI file back as it was.
TEST(SettingsPrefixedPath, IsWrittenToAndSavedBackUnchanged) {
    for (const wchar_t* prefix : {L"\\\\?\\", L"\\\\.\\"}) {
        SCOPED_TRACE(Narrow(prefix));
        HostedPlugin plugin(Playing(TrackOf(u"C:\\Music\\one.mp3", {{u"TitleTrack", u"One"}})));
        const std::wstring list = plugin.folder.file(L"prefixed.xml");
        const std::string ini = IniSection(plugin.folder.file(L"np.xml"), prefix + list,
                                           plugin.folder.file(L"p.xhtml"));
        plugin.writeIni(ini);
        ASSERT_TRUE(plugin.start());
        plugin.host.command(kMenuExportXml);
        ASSERT_TRUE(plugin.awaitExport(0)) << "the export never ended";
        ASSERT_EQ(plugin.host.boxes().size(), 1u);
        EXPECT_EQ(plugin.host.boxes()[0].text, kDoneText);
        EXPECT_TRUE(EndsWith(ReadUtf16File(list), u"</playlist>\n"));
        EXPECT_EQ(NamesIn(plugin.folder.path()),
                  (std::set<std::wstring>{L"plugin.ini", L"prefixed.xml"}));
        plugin.host.quit();
        EXPECT_EQ(ReadBytes(plugin.iniFile()), ini);
    }
}

TEST_F(Settings, WindowsVersionChoosesTheHostFolder) {
    const struct {
        DWORD major;
        HostOp asked;
        const char* folder;
    } cases[] = {
        {10, HostOp::GetDefaultFolder, "C:\\Default"},
        {6, HostOp::GetDefaultFolder, "C:\\Default"},
        {5, HostOp::GetLegacyDefaultFolder, "C:\\Legacy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.major);
        HostedPlugin local;
        RefHost& fresh = local.host;
        AnswerWithHostFolders(fresh);
        fresh.answers.windowsMajorVersion = c.major;
        ASSERT_TRUE(local.start());
        const std::string folderText = c.folder;
        fresh.quit();
        EXPECT_EQ(ReadBytes(local.iniFile()),
                  IniSection(folderText + "\\nowplaying.xml", folderText + "\\Playlist.xml",
                             folderText + "\\Playlist.xhtml"));
        const auto asked = CallsOf(fresh, c.asked);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_TRUE(asked[0].bufferZeroed);
        EXPECT_EQ(asked[0].p1, 520);
        const HostOp other = c.asked == HostOp::GetDefaultFolder ? HostOp::GetLegacyDefaultFolder
                                                                 : HostOp::GetDefaultFolder;
        EXPECT_TRUE(CallsOf(fresh, other).empty());
    }
}

TEST_F(Settings, IniPathIsAskedAfterTheMenuAtInitAndLastAtQuit) {
    WriteBytes(ini, IniSection("C:\\a\\np.xml", "C:\\b\\list.xml", "C:\\c\\page.xhtml"));
    RunAndQuit();
    const std::vector<HostCall> calls = host.calls();
    const auto iniCalls = CallsOf(host, HostOp::GetIniFilePath);
    ASSERT_EQ(iniCalls.size(), 2u);
    for (const HostCall& call : iniCalls) {
        EXPECT_TRUE(call.bufferZeroed);
        EXPECT_EQ(call.p1, 520);
    }
    const std::size_t load = IndexOf(calls, HostOp::GetIniFilePath);
    const std::size_t save = IndexOf(calls, HostOp::GetIniFilePath, load + 1);
    std::vector<std::size_t> menu;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].op == static_cast<intptr_t>(HostOp::AddPluginMenuItem)) {
            menu.push_back(i);
        }
    }
    ASSERT_EQ(menu.size(), 6u); // five registrations and the withdrawal
    EXPECT_GT(load, menu[4]);
    EXPECT_LT(load, menu[5]);
    EXPECT_GT(save, menu[5]);
    EXPECT_EQ(save, calls.size() - 1);
    EXPECT_TRUE(CallsOf(host, HostOp::GetDefaultFolder).empty()); // all three were set
}

} // namespace
