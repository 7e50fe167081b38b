// An init that fails: the user's stored paths survive the quit that may follow, the quit asks
// and withdraws nothing, and an init that fails after it hooked the window and registered the
// menu undoes both, so that a host may unload the DLL at once without calling quit.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HostedPlugin_win.h"

namespace {

const std::string kIni =
    IniSection("C:\\Stored\\np.xml", "C:\\Stored\\list.xml", "C:\\Stored\\page.xhtml");

std::vector<HostCall> MenuCalls(const RefHost& host) {
    std::vector<HostCall> menu;
    for (const HostCall& call : host.calls()) {
        if (call.op == static_cast<intptr_t>(HostOp::AddPluginMenuItem) ||
            call.op == static_cast<intptr_t>(HostOp::SetPluginMenuItemFlags)) {
            menu.push_back(call);
        }
    }
    return menu;
}

// The ways an init fails, and how far it got before it did.
struct Failure {
    const char* way;
    bool givePlayerWindow;
    intptr_t failAllocationAfter; // the plug-in runs out of memory after this host call
    std::size_t menuCalls;        // the menu calls init made: none, or six and the withdrawal
};

const Failure kFailures[] = {
    {"no player window", false, 0, 0},
    {"out of memory while the settings load, after the hook and the menu", true,
     static_cast<intptr_t>(HostOp::GetIniFilePath), 7},
};

class FailedInit : public ::testing::Test {
  protected:
    void SetUp() override { WriteBytes(ini, kIni); }

    // A host for one way of failing, with the DLL loaded and described.
    void Prepare(RefHost& host, const Failure& failure) {
        UseFolder(host, folder);
        host.answers.givePlayerWindow = failure.givePlayerWindow;
        host.answers.failAllocationAfter = failure.failAllocationAfter;
        ASSERT_TRUE(LoadPlugin(host));
    }

    TestFolder folder;
    const std::wstring ini = folder.file(L"plugin.ini");
};

TEST_F(FailedInit, QuitAfterItLeavesTheStoredPathsByteForByteAndAsksNothing) {
    for (const Failure& failure : kFailures) {
        SCOPED_TRACE(failure.way);
        RefHost host;
        ASSERT_NO_FATAL_FAILURE(Prepare(host, failure));
        ASSERT_EQ(host.init(), 0);
        const std::size_t callsAtInit = host.calls().size();
        host.quit();
        EXPECT_EQ(ReadBytes(ini), kIni);
        EXPECT_EQ(host.calls().size(), callsAtInit); // no INI path asked, no menu withdrawn
        EXPECT_EQ(MenuCalls(host).size(), failure.menuCalls);
        EXPECT_FALSE(FileExists(folder.file(L"nowplaying.xml")));
    }
}

TEST_F(FailedInit, FailureAfterTheHookAndTheMenuUndoesBothSoTheDllCanGoWithoutQuit) {
    const Failure& failure = kFailures[1];
    RefHost host;
    const LONG_PTR ownProc = GetWindowLongPtrW(host.window(), GWLP_WNDPROC);
    ASSERT_NO_FATAL_FAILURE(Prepare(host, failure));
    ASSERT_EQ(host.init(), 0);
    EXPECT_TRUE(host.boxes().empty()); // only a window that cannot be hooked is reported
    EXPECT_EQ(GetWindowLongPtrW(host.window(), GWLP_WNDPROC), ownProc);
    const std::vector<HostCall> menu = MenuCalls(host);
    ASSERT_EQ(menu.size(), failure.menuCalls);
    EXPECT_EQ(menu.back().op, static_cast<intptr_t>(HostOp::AddPluginMenuItem));
    EXPECT_EQ(menu.back().p1, 17);
    EXPECT_EQ(menu.back().p2, 0); // the withdrawal: a null text

    host.unload(); // the host gives up on the plug-in without calling quit
    ASSERT_EQ(GetModuleHandleW(L"BrenvoExport.dll"), nullptr);
    for (const UINT message : {kMsgTrackStarted, kMsgStopped, kMsgTrackChanged}) {
        EXPECT_EQ(host.send(message, 1, 2), PlayerResultFor(message, 1, 2));
    }
    // A timer left behind would call into the unloaded module.
    ASSERT_TRUE(AwaitNowPlaying(host)) << "the plug-in left a timer set";
    EXPECT_EQ(host.playerMessages().size(), 3u);
    EXPECT_EQ(ReadBytes(ini), kIni);
}

} // namespace
