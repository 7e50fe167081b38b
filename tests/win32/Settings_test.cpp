// The output paths: read from the host's INI file at init, defaults in the host's folder when
// any is missing, and written back at quit exactly as they are in memory.
#include "RefHost_win.h"
#include "TestFolder_win.h"

#include <gtest/gtest.h>

namespace {

const std::string kSection = "[BrenvoExport]\r\n";

std::string IniWith(const std::string& nowPlaying, const std::string& xml,
                    const std::string& html) {
    return kSection + "NowPlayingPath=" + nowPlaying + "\r\nXmlExportPath=" + xml +
           "\r\nHtmlExportPath=" + html + "\r\n";
}

std::vector<HostCall> CallsOf(const RefHost& host, HostOp op) {
    std::vector<HostCall> found;
    for (const HostCall& call : host.calls()) {
        if (call.op == static_cast<intptr_t>(op)) {
            found.push_back(call);
        }
    }
    return found;
}

std::size_t IndexOf(const std::vector<HostCall>& calls, HostOp op, std::size_t from = 0) {
    for (std::size_t i = from; i < calls.size(); ++i) {
        if (calls[i].op == static_cast<intptr_t>(op)) {
            return i;
        }
    }
    return calls.size();
}

class Settings : public ::testing::Test {
  protected:
    void SetUp() override {
        ini = folder.file(L"plugin.ini");
        host.answers.iniPath = folder.file16(L"plugin.ini");
        host.answers.defaultFolder = u"C:\\Default";
        host.answers.legacyFolder = u"C:\\Legacy";
        host.answers.windowsMajorVersion = 10;
    }

    // Runs the plug-in from init to quit and gives back the INI file it left.
    std::string RunAndQuit() {
        EXPECT_TRUE(host.load());
        EXPECT_NE(host.describe(), nullptr);
        EXPECT_EQ(host.init(), 1);
        host.quit();
        return ReadBytes(ini);
    }

    TestFolder folder;
    std::wstring ini;
    RefHost host;
};

TEST_F(Settings, IniCasesGiveTheStoredValuesOrAllDefaults) {
    const std::string defaults = IniWith("C:\\Default\\nowplaying.xml", "C:\\Default\\Playlist.xml",
                                         "C:\\Default\\Playlist.xhtml");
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
         IniWith("C:\\a\\np.xml", "C:\\b\\list.xml", "C:\\c\\page.xhtml")},
        // A section that exists keeps its lines in place; the missing key is added at its end.
        {"one key missing",
         "[BrenvoExport]\r\nNowPlayingPath=C:\\a\\np.xml\r\n"
         "HtmlExportPath=C:\\c\\page.xhtml\r\n",
         kSection + "NowPlayingPath=C:\\Default\\nowplaying.xml\r\n"
                    "HtmlExportPath=C:\\Default\\Playlist.xhtml\r\n"
                    "XmlExportPath=C:\\Default\\Playlist.xml\r\n"},
        {"one key empty",
         "[BrenvoExport]\r\nNowPlayingPath=C:\\a\\np.xml\r\nXmlExportPath=\r\n"
         "HtmlExportPath=C:\\c\\page.xhtml\r\n",
         defaults},
        {"other section only", "[Other]\r\nNowPlayingPath=C:\\a\\np.xml\r\n",
         "[Other]\r\nNowPlayingPath=C:\\a\\np.xml\r\n" + defaults},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder local;
        RefHost fresh;
        fresh.answers = host.answers;
        fresh.answers.iniPath = local.file16(L"plugin.ini");
        if (c.before != nullptr) {
            WriteBytes(local.file(L"plugin.ini"), c.before);
        }
        ASSERT_TRUE(fresh.load());
        ASSERT_NE(fresh.describe(), nullptr);
        ASSERT_EQ(fresh.init(), 1);
        fresh.quit();
        EXPECT_EQ(ReadBytes(local.file(L"plugin.ini")), c.after);
    }
}

TEST_F(Settings, LongValueArrivesAsItsFirst259Characters) {
    const std::string longPath = "C:\\" + std::string(297, 'x');
    WriteBytes(ini, IniWith("C:\\a\\np.xml", longPath, "C:\\c\\page.xhtml"));
    EXPECT_EQ(RunAndQuit(), IniWith("C:\\a\\np.xml", longPath.substr(0, 259), "C:\\c\\page.xhtml"));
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
        TestFolder local;
        RefHost fresh;
        fresh.answers = host.answers;
        fresh.answers.windowsMajorVersion = c.major;
        fresh.answers.iniPath = local.file16(L"plugin.ini");
        ASSERT_TRUE(fresh.load());
        ASSERT_NE(fresh.describe(), nullptr);
        ASSERT_EQ(fresh.init(), 1);
        const std::string folderText = c.folder;
        fresh.quit();
        EXPECT_EQ(ReadBytes(local.file(L"plugin.ini")),
                  IniWith(folderText + "\\nowplaying.xml", folderText + "\\Playlist.xml",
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
    WriteBytes(ini, IniWith("C:\\a\\np.xml", "C:\\b\\list.xml", "C:\\c\\page.xhtml"));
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
