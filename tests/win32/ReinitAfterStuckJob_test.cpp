// A quit that gave up on a job stuck inside a host call (it waits 5 s for it, then keeps the
// module mapped), followed by another init in the same process: the new init's exports run as
// the first init's did, and the stuck job, once its call returns, ends without a box, a file or
// another host call.
#include <memory>

#include <gtest/gtest.h>

#include "DocumentText_win.h"
#include "HostedPlugin_win.h"
#include "RefHost_win.h"
#include "TestFolder_win.h"

namespace {

class ReinitAfterStuckJob : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteBytes(folder.file(L"plugin.ini"),
                   IniSection(folder.file(L"np.xml"), xmlPath, htmlPath));
        UseFolder(host, folder);
        host.playlist.tracks = {TrackOf(u"C:\\Music\\One.mp3", {{u"TitleTrack", u"One"}})};
        ASSERT_TRUE(host.load());
        ASSERT_NO_FATAL_FAILURE(Init());
    }

    // What a host does to start the plug-in, the first time and again after a quit.
    void Init() {
        ASSERT_NE(host.describe(), nullptr);
        ASSERT_EQ(host.init(), 1);
    }

    // An XSPF job that stays inside IsPlaylistInfoReady, then the quit, which gives up on it.
    void QuitWithAStuckJob() {
        host.holdCalls(HostOp::IsPlaylistInfoReady);
        host.command(kMenuExportXml);
        ASSERT_TRUE(host.pumpUntil([&] { return host.heldCalls() == 1; }))
            << "the job never asked whether the player is ready";
        for (const HostCall& call : host.calls()) {
            if (call.op == static_cast<intptr_t>(HostOp::IsPlaylistInfoReady)) {
                stuckThread = call.thread;
            }
        }
        stuck = std::make_unique<ThreadWatch>(stuckThread); // keeps its id from being reused
        host.quit();
    }

    std::size_t DoneAnswered() const {
        std::size_t answered = 0;
        for (const MessageBoxCall& box : host.boxes()) {
            answered += box.text == kDoneText && box.answer != 0 ? 1 : 0;
        }
        return answered;
    }

    // Runs the player's loop until `count` "Done creating file." questions have been answered
    // (No, the host's default answer).
    void AwaitDone(std::size_t count) {
        ASSERT_TRUE(host.pumpUntil([&] { return DoneAnswered() == count; }))
            << "question " << count << " after a successful export never came";
    }

    void AwaitStuckJobEnded() {
        ASSERT_TRUE(stuck->opened());
        ASSERT_TRUE(host.pumpUntil([&] { return stuck->ended(); })) << "the stuck job never ended";
    }

    // Whether the stuck job asked the host anything after the call it was stuck in.
    bool StuckJobCalledOn() const {
        for (const HostCall& call : host.calls()) {
            if (call.thread == stuckThread &&
                call.op != static_cast<intptr_t>(HostOp::IsPlaylistInfoReady)) {
                return true;
            }
        }
        return false;
    }

    std::size_t PlaylistCounts() const { return CallsOf(host, HostOp::GetPlaylistCount).size(); }

    TestFolder folder;
    const std::wstring xmlPath = folder.file(L"list.xml");
    const std::wstring htmlPath = folder.file(L"page.xhtml");
    RefHost host;
    DWORD stuckThread = 0;
    std::unique_ptr<ThreadWatch> stuck;
};

TEST_F(ReinitAfterStuckJob, ExportsRunAgainOnceTheStuckJobHasEnded) {
    ASSERT_NO_FATAL_FAILURE(QuitWithAStuckJob());
    host.releaseHeldCalls();
    ASSERT_NO_FATAL_FAILURE(AwaitStuckJobEnded());
    EXPECT_TRUE(host.boxes().empty());
    EXPECT_FALSE(StuckJobCalledOn());

    ASSERT_NO_FATAL_FAILURE(Init());
    host.command(kMenuExportXml);
    ASSERT_NO_FATAL_FAILURE(AwaitDone(1));
    EXPECT_TRUE(FileExists(xmlPath));
    EXPECT_EQ(PlaylistCounts(), 1u);
    host.quit();
}

// The new init's job starts while the old one is still inside the host; the old one keeps its
// stop when both calls return, the new one exports.
TEST_F(ReinitAfterStuckJob, ExportsRunWhileTheStuckJobIsStillInTheHost) {
    ASSERT_NO_FATAL_FAILURE(QuitWithAStuckJob());
    ASSERT_NO_FATAL_FAILURE(Init());
    host.command(kMenuExportHtml);
    ASSERT_TRUE(host.pumpUntil([&] { return host.heldCalls() == 2; }))
        << "the new job never asked whether the player is ready";
    host.releaseHeldCalls();
    ASSERT_NO_FATAL_FAILURE(AwaitDone(1));
    ASSERT_NO_FATAL_FAILURE(AwaitStuckJobEnded());
    EXPECT_TRUE(FileExists(htmlPath));
    EXPECT_FALSE(FileExists(xmlPath));
    EXPECT_FALSE(StuckJobCalledOn());
    EXPECT_EQ(PlaylistCounts(), 1u);

    host.command(kMenuExportXml); // its kind is free again now that the old job has ended
    ASSERT_NO_FATAL_FAILURE(AwaitDone(2));
    EXPECT_TRUE(FileExists(xmlPath));
    host.quit();
}

} // namespace
