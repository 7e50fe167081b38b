// The fault matrix's timing: bursts of notifications, a quit or a path change while a job waits,
// and the library freed right after quit; nothing runs after the plug-in is gone. Runs on the
// test's main thread.
#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "DocumentText_win.h"
#include "FaultMatrixRig_win.h"

namespace {

TEST(FaultMatrix, TenThousandNotificationsInBurstsGiveFewWholeWrites) {
    Rig rig(Playing(TrackOf(kSong)));
    ASSERT_TRUE(rig.start());
    const std::string whole = Expected(Output::NowPlaying, {}, kSong);
    constexpr int kBursts = 100;
    int torn = 0;
    for (int burst = 0; burst < kBursts; ++burst) {
        for (int i = 0; i < 100; ++i) {
            rig.host.send(i % 2 == 0 ? kMsgTrackStarted : kMsgTrackChanged, 0, 0);
        }
        if (burst % 10 == 9) { // now and then long enough for the timer
            ASSERT_TRUE(rig.awaitNowPlaying()) << "the burst's write never came";
        } else {
            rig.host.pump(10);
        }
        // Looked at only while the plug-in's writer is idle: a read during its write would hold
        // the file, and a held file is written in place at last, which a reader may find cut.
        if (rig.host.workersIdle() && FileExists(rig.nowPlaying) &&
            Written(Output::NowPlaying, rig.nowPlaying) != whole) {
            ++torn;
        }
    }
    ASSERT_TRUE(rig.awaitNowPlaying()) << "the last burst's write never came";
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(Written(Output::NowPlaying, rig.nowPlaying), whole);
    EXPECT_GE(rig.currentTrackLookups(), 1u);
    EXPECT_LE(rig.currentTrackLookups(),
              static_cast<std::size_t>(kBursts)); // at most one per burst
    EXPECT_TRUE(rig.host.boxes().empty());
    EXPECT_EQ(rig.host.mediaInfoCreated(), rig.host.mediaInfoReleased());
}

TEST(FaultMatrix, QuitWhileAJobWaitsReturnsPromptlyAndClosesItsBox) {
    enum class Waiting { Polling, OnTheNotice, OnTheQuestion };
    const struct {
        const char* fault;
        int command;
        Waiting waiting;
    } rows[] = {
        {"XSPF polling for readiness", kMenuExportXml, Waiting::Polling},
        {"XHTML polling for readiness", kMenuExportHtml, Waiting::Polling},
        {"XSPF notice open", kMenuExportXml, Waiting::OnTheNotice},
        {"XHTML notice open", kMenuExportHtml, Waiting::OnTheNotice},
        {"XSPF question open", kMenuExportXml, Waiting::OnTheQuestion},
        {"XHTML question open", kMenuExportHtml, Waiting::OnTheQuestion},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        Playlist playlist;
        playlist.tracks = {TrackOf(kSong)};
        playlist.notReadyAnswers = row.waiting == Waiting::OnTheQuestion ? 0 : -1;
        Rig rig(playlist);
        rig.host.answerBoxesWith(
            [&](const MessageBoxCall&) { return row.waiting == Waiting::Polling ? IDOK : 0; });
        ASSERT_TRUE(rig.start());
        rig.host.command(row.command);
        ASSERT_TRUE(rig.host.pumpUntil(
            [&] {
                const auto boxes = rig.host.boxes();
                return !boxes.empty() && boxes[0].box != nullptr &&
                       (row.waiting != Waiting::Polling || boxes[0].answer != 0);
            },
            kSafetyNetMs))
            << "the job's first box never came";
        if (row.waiting == Waiting::Polling) { // into the pause after the second poll
            ASSERT_TRUE(rig.host.pumpUntil(
                [&] { return CallsOf(rig.host, HostOp::IsPlaylistInfoReady).size() >= 3; },
                kSafetyNetMs))
                << "the job never polled again";
        }

        const ULONGLONG before = GetTickCount64();
        rig.host.quit();
        EXPECT_LT(GetTickCount64() - before, 5000u);
        const auto boxes = rig.host.boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].answer, 0); // closed
        EXPECT_FALSE(IsWindow(boxes[0].box));
        EXPECT_TRUE(rig.host.shellCalls().empty());
        rig.host.unload();
        const ThreadWatch job(boxes[0].thread);
        ASSERT_TRUE(rig.host.pumpUntil([&] { return job.ended(); }, kSafetyNetMs))
            << "the job never ended";
        ASSERT_TRUE(rig.awaitNowPlaying()) << "the plug-in left a timer set";
        EXPECT_FALSE(rig.host.calledAfterQuit());
        EXPECT_EQ(GetModuleHandleW(L"BrenvoExport.dll"), nullptr);
    }
}

// While the configuration dialog is modal: its Browse for the XSPF path (answered by the host's
// save dialog), then OK. Run by a thread timer from inside the dialog's own loop.
HWND gDialogSeen = nullptr;

void CALLBACK BrowseXmlPathThenOk(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND const dialog = FindWindowW(L"#32770", L"Brenvo Export configuration");
    if (dialog == nullptr || !IsWindowVisible(dialog)) {
        return;
    }
    (void)KillTimer(nullptr, timer);
    gDialogSeen = dialog;
    (void)SendMessageW(GetDlgItem(dialog, 1004), BM_CLICK, 0, 0);
    (void)SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
}

TEST(FaultMatrix, PathReplacedWhileAJobWaitsIsTheFileWrittenAndTheFileOffered) {
    Playlist playlist;
    playlist.tracks = {TrackOf(kSong)};
    Rig rig(playlist);
    const std::wstring replaced = rig.folder.file(L"replaced.xml");
    rig.host.answerSaveDialogsWith([&](const SaveDialogCall&, std::wstring& chosen) {
        chosen = replaced;
        return true;
    });
    rig.host.answerBoxesWith([](const MessageBoxCall&) { return IDYES; });
    rig.host.holdCalls(HostOp::IsPlaylistInfoReady); // the job stays in its readiness wait
    ASSERT_TRUE(rig.start());
    rig.host.command(kMenuExportXml);
    ASSERT_TRUE(rig.host.pumpUntil([&] { return rig.host.heldCalls() == 1; }, kSafetyNetMs))
        << "the job never asked whether the player is ready";

    const UINT_PTR timer = SetTimer(nullptr, 0, 20, BrowseXmlPathThenOk);
    ASSERT_NE(timer, 0u);
    rig.host.command(kMenuConfiguration); // modal until the timer's OK
    ASSERT_NE(gDialogSeen, nullptr);
    EXPECT_EQ(rig.host.saveDialogs().size(), 1u);
    rig.host.releaseHeldCalls();
    ASSERT_TRUE(rig.awaitExport(0)) << "the export never ended";

    ExpectOnlyBox(rig, Output::Xspf, kDoneText);
    const auto shell = rig.host.shellCalls();
    ASSERT_EQ(shell.size(), 1u);
    EXPECT_EQ(shell[0].file, replaced);
    EXPECT_EQ(ReadBytes(replaced), Expected(Output::Xspf, {kSong}, kSong));
    EXPECT_FALSE(FileExists(rig.xml));
}

TEST(FaultMatrix, FreeLibraryRightAfterQuitWithJobsHavingRun) {
    Rig rig(Playing(TrackOf(kSong)));
    ASSERT_TRUE(rig.start());
    for (const auto& out : kOutputs) {
        ASSERT_TRUE(rig.write(out.output)) << out.name << " never ended";
    }
    rig.host.send(kMsgTrackChanged, 0, 0); // a timer pending at quit as well
    rig.host.quit();
    rig.host.unload();
    EXPECT_EQ(GetModuleHandleW(L"BrenvoExport.dll"), nullptr);
    // Anything left behind would run into unmapped code: a timer still set fires in time.
    ASSERT_TRUE(rig.awaitNowPlaying()) << "the plug-in left a timer set";
    EXPECT_FALSE(rig.host.calledAfterQuit());
    EXPECT_EQ(Written(Output::Xspf, rig.xml), Expected(Output::Xspf, {kSong}, kSong));
    EXPECT_EQ(Written(Output::Xhtml, rig.html), Expected(Output::Xhtml, {kSong}, kSong));
}

} // namespace
