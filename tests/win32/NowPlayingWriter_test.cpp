// The now-playing file written by the plug-in's own thread, through the real DLL in the reference
// host, on a folder where every file call of the plug-in takes 100 ms longer (a share that answers
// late): the player's thread makes no file call from init to the quit's return, a burst of changes
// ends in the form of the last one with the forms that waited meanwhile never written, and a quit
// right after a change leaves the not-playing form whole, alone, and no file call after it.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DocumentText_win.h"
#include "HostedPlugin_win.h"
#include "RefHost_win.h"
#include "SlowFileCalls_win.h"
#include "TestFolder_win.h"

namespace {

constexpr DWORD kSlowCallMs = 100;

constexpr char16_t kNotPlaying[] = u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
                                   u"<now_playing playing=\"0\" timestamp=\"*\"/>\n";

std::string Lines(const std::vector<NotedFileCall>& calls) {
    std::string text;
    for (const NotedFileCall& call : calls) {
        text += std::string(call.function) + " on thread " + std::to_string(call.thread) +
                (call.afterQuit ? " after the quit\n" : "\n");
    }
    return text.empty() ? "(none)\n" : text;
}

std::string Forms(const std::vector<WrittenForm>& forms) {
    std::string text;
    for (const WrittenForm form : forms) {
        text += form == WrittenForm::Playing ? "playing " : "not-playing ";
    }
    return text;
}

class SlowNowPlayingFolder : public PluginTest {
  protected:
    void SetUp() override {
        host.playlist = Playing(TrackOf(u"C:\\Music\\01 Late.mp3", {{u"TitleTrack", u"Late"}}));
        ASSERT_TRUE(CreateDirectoryW(npFolder.c_str(), nullptr));
        writeIni(nowPlaying, folder.file(L"list.xml"), folder.file(L"page.xhtml"));
        ASSERT_TRUE(load());
        slow = std::make_unique<SlowFileCalls>(host.module(), npFolder, kSlowCallMs);
        ASSERT_EQ(host.init(), 1);
    }

    // A track change, up to the playing form's hand-over at the timer's expiry.
    void Change() {
        const std::size_t before = currentTrackLookups();
        (void)host.send(kMsgTrackChanged, 0, 0);
        ASSERT_TRUE(host.pumpUntil([&] { return currentTrackLookups() == before + 1; }))
            << "the timer's playing form never came";
    }

    void Quit() {
        host.quit();
        slow->quitReturned();
    }

    // The file holds the not-playing form whole, and nothing stands beside it.
    void ExpectNotPlayingAlone() const {
        EXPECT_EQ(ReadBytes(nowPlaying).rfind("\xFF\xFE", 0), 0u);
        EXPECT_EQ(WithoutStamp(ReadUtf16File(nowPlaying)), kNotPlaying);
        EXPECT_EQ(NamesIn(npFolder), std::set<std::wstring>{L"nowplaying.xml"});
    }

    std::wstring npFolder = folder.file(L"np");
    std::wstring nowPlaying = npFolder + L"\\nowplaying.xml";
    std::unique_ptr<SlowFileCalls> slow;
};

TEST_F(SlowNowPlayingFolder, PlayersThreadMakesNoFileCallFromInitToTheQuitsReturn) {
    const UINT kUpdates[] = {kMsgTrackStarted, kMsgStopped, kMsgTrackChanged, kMsgPaused};
    for (const UINT message : kUpdates) {
        SCOPED_TRACE(message);
        const std::size_t before = slow->replaces();
        const std::size_t lookups = currentTrackLookups();
        (void)host.send(message, 0, 0);
        if (message == kMsgTrackStarted || message == kMsgTrackChanged) {
            ASSERT_TRUE(host.pumpUntil([&] { return currentTrackLookups() == lookups + 1; }));
        }
        ASSERT_TRUE(host.pumpUntil([&] { return slow->replaces() == before + 1; }))
            << "the file was never replaced";
    }
    Quit();
    EXPECT_EQ(Forms(slow->writtenForms()), "playing not-playing playing not-playing not-playing ");
    EXPECT_TRUE(slow->onPlayersThread().empty()) << "on the player's thread:\n"
                                                 << Lines(slow->onPlayersThread());
    ExpectNotPlayingAlone();
}

// While the writer is held inside its first file call, the player changes tracks and stops
// several times; once the call returns, the writer writes the newest form only.
TEST_F(SlowNowPlayingFolder, BurstOfChangesEndsInTheLastFormWithTheWaitingOnesNeverWritten) {
    slow->holdNext();
    ASSERT_NO_FATAL_FAILURE(Change());
    // Without a writer of its own the call is the player's, and is not held.
    ASSERT_TRUE(host.pumpUntil([&] { return slow->holding() || !slow->calls().empty(); }));
    (void)host.send(kMsgStopped, 0, 0);
    ASSERT_NO_FATAL_FAILURE(Change());
    (void)host.send(kMsgPaused, 0, 0);
    ASSERT_NO_FATAL_FAILURE(Change());
    (void)host.send(kMsgStopped, 0, 0);
    slow->release();
    ASSERT_TRUE(awaitNowPlaying()) << "the file never settled";

    EXPECT_EQ(WithoutStamp(ReadUtf16File(nowPlaying)), kNotPlaying);
    EXPECT_EQ(Forms(slow->writtenForms()), "playing not-playing ");
    Quit();
    EXPECT_EQ(Forms(slow->writtenForms()), "playing not-playing not-playing ");
    EXPECT_TRUE(slow->onPlayersThread().empty()) << "on the player's thread:\n"
                                                 << Lines(slow->onPlayersThread());
    ExpectNotPlayingAlone();
}

// The quit comes while the writer is inside the playing form's slow save: it waits for that save,
// writes the not-playing form, and returns only once the writer's thread has ended.
TEST_F(SlowNowPlayingFolder, QuitRightAfterAChangeLeavesTheNotPlayingFormAloneAndNoCallAfterIt) {
    ASSERT_NO_FATAL_FAILURE(Change());
    ASSERT_TRUE(host.pumpUntil([&] { return !slow->calls().empty(); }))
        << "the playing form's save never began";
    Quit();

    const std::vector<NotedFileCall> calls = slow->calls();
    ASSERT_FALSE(calls.empty());
    const ThreadWatch writer(calls.back().thread);
    EXPECT_TRUE(writer.ended()) << "the thread of the last file call still runs";
    host.unload();
    ExpectNotPlayingAlone();
    EXPECT_EQ(Forms(slow->writtenForms()), "playing not-playing ");
    for (const NotedFileCall& call : slow->calls()) {
        EXPECT_FALSE(call.afterQuit) << Lines(slow->calls());
    }
    EXPECT_TRUE(slow->onPlayersThread().empty()) << "on the player's thread:\n"
                                                 << Lines(slow->onPlayersThread());
}

} // namespace
