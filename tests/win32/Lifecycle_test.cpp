// The plug-in's life as the host sees it: descriptor, init with its menu, About, quit.
#include <string>

#include <gtest/gtest.h>

#include "HostedPlugin_win.h"
#include "Version.h" // generated from the project's version

namespace {

struct MenuCall {
    intptr_t op;
    intptr_t id;
    std::u16string text;
    intptr_t value; // the flag or pointer value when there is no text
};

std::vector<MenuCall> MenuCalls(const RefHost& host) {
    std::vector<MenuCall> menu;
    for (const HostCall& call : host.calls()) {
        if (call.op == static_cast<intptr_t>(HostOp::AddPluginMenuItem) ||
            call.op == static_cast<intptr_t>(HostOp::SetPluginMenuItemFlags)) {
            EXPECT_EQ(call.buffer, reinterpret_cast<intptr_t>(host.module()));
            menu.push_back({call.op, call.p1, call.text, call.text.empty() ? call.p2 : 0});
        }
    }
    return menu;
}

class Lifecycle : public PluginTest {
  protected:
    void SetUp() override { ASSERT_TRUE(load()); }
};

TEST_F(Lifecycle, DescriptorIsOneRecordFilledTheSameWayEachTime) {
    using Entry = PluginDescriptor*(BRENVO_CALL*)();
    const auto entry = reinterpret_cast<Entry>(
        reinterpret_cast<void*>(GetProcAddress(host.module(), "BrenvoGeneralModule2")));
    PluginDescriptor* const first = entry();
    first->unread4to7[1] = 0x1234; // fields the host may use for itself
    first->unread12to15[3] = 0x5678;
    PluginDescriptor* const second = entry();
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->size, 60);
    EXPECT_EQ(second->version, 0x3E8012D);
    EXPECT_NE(second->hostService, nullptr);
    EXPECT_NE(second->init, nullptr);
    EXPECT_NE(second->quit, nullptr);
    EXPECT_NE(second->command, nullptr);
    EXPECT_NE(second->about, nullptr);
    EXPECT_EQ(second->unread4to7[0], 0);
    EXPECT_EQ(second->unread4to7[1], 0x1234);
    EXPECT_EQ(second->unread12to15[3], 0x5678);
}

TEST_F(Lifecycle, InitNamesHooksRegistersTheMenuAndReturnsOne) {
    const auto ownProc = GetWindowLongPtrW(host.window(), GWLP_WNDPROC);
    ASSERT_EQ(host.init(), 1);
    ASSERT_NE(host.displayName(), nullptr);
    // The name with the project's major and minor version: "Brenvo Export v0.2" for 0.2.0.
    const std::string version = std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor);
    EXPECT_EQ(std::u16string(host.displayName()),
              u"Brenvo Export v" + std::u16string(version.begin(), version.end()));
    ASSERT_FALSE(host.calls().empty());
    EXPECT_EQ(host.calls().front().op, static_cast<intptr_t>(HostOp::GetPlayerWindow));
    EXPECT_NE(GetWindowLongPtrW(host.window(), GWLP_WNDPROC), ownProc);

    // The ids the host's menu knows the commands by; every other test uses the names.
    static_assert(kMenuExport == 17 && kMenuExportXml == 18 && kMenuExportHtml == 19 &&
                  kMenuConfiguration == 20);
    const auto add = static_cast<intptr_t>(HostOp::AddPluginMenuItem);
    const auto flags = static_cast<intptr_t>(HostOp::SetPluginMenuItemFlags);
    const std::vector<MenuCall> menu = MenuCalls(host);
    ASSERT_EQ(menu.size(), 6u);
    const MenuCall expected[] = {
        {add, kMenuExport, u"Export", 0},        {flags, kMenuExport, u"", 0x10},
        {add, kMenuExportXml, u"Export XML", 0}, {add, kMenuExportHtml, u"Export HTML", 0},
        {add, kMenuExportHtml, u"", 0x800},      {add, kMenuConfiguration, u"Configuration", 0},
    };
    for (std::size_t i = 0; i < menu.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(menu[i].op, expected[i].op);
        EXPECT_EQ(menu[i].id, expected[i].id);
        EXPECT_EQ(menu[i].text, expected[i].text);
        EXPECT_EQ(menu[i].value, expected[i].value);
    }
    EXPECT_TRUE(host.boxes().empty());
}

TEST_F(Lifecycle, InitWithoutPlayerWindowWarnsAndRegistersNothing) {
    host.answers.givePlayerWindow = false;
    EXPECT_EQ(host.init(), 0);
    const auto boxes = host.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].text, kCannotSubclassText);
    EXPECT_EQ(boxes[0].caption, L"Fatal init error!");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONWARNING | MB_OK));
    EXPECT_TRUE(MenuCalls(host).empty());
    EXPECT_TRUE(CallsOf(host, HostOp::GetIniFilePath).empty());
}

TEST_F(Lifecycle, AboutShowsTheAuthorLinesWithTheVersionOwnedByThePlayer) {
    ASSERT_EQ(host.init(), 1);
    host.about();
    const auto boxes = host.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, host.window());
    EXPECT_EQ(boxes[0].caption, L"About");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONINFORMATION | MB_OK));
    // The author's name line carries the project's version.
    const std::wstring version = std::to_wstring(kVersionMajor) + L"." +
                                 std::to_wstring(kVersionMinor) + L"." +
                                 std::to_wstring(kVersionPatch);
    EXPECT_EQ(boxes[0].text, L"Plug-in by:\nThe Brenvo Export project, version " + version +
                                 L"\nbrenvo-export@example.org");
}

TEST_F(Lifecycle, QuitRestoresTheWindowAndWithdrawsTheMenu) {
    const auto ownProc = GetWindowLongPtrW(host.window(), GWLP_WNDPROC);
    ASSERT_EQ(host.init(), 1);
    host.quit();
    EXPECT_EQ(GetWindowLongPtrW(host.window(), GWLP_WNDPROC), ownProc);
    const std::vector<MenuCall> menu = MenuCalls(host);
    ASSERT_EQ(menu.size(), 7u);
    EXPECT_EQ(menu.back().op, static_cast<intptr_t>(HostOp::AddPluginMenuItem));
    EXPECT_EQ(menu.back().id, 17);
    EXPECT_EQ(menu.back().value, 0); // a null text
    EXPECT_TRUE(menu.back().text.empty());
}

} // namespace
