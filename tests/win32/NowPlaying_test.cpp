// The now-playing file kept by the real DLL inside the reference host: the hook on the player
// window (one write per burst, the not-playing form handed to the writer before the player sees a
// stop, unchanged pass-through, teardown with a pending timer or a later subclass) and the writer
// (the file's text, unreadable tracks, unwritable paths, the time stamp in Wine's zone).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CallIn_win.h"
#include "DocumentText_win.h"
#include "HostedPlugin_win.h"

namespace {

using namespace std::literals;

constexpr char16_t kNotPlaying[] = u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
                                   u"<now_playing playing=\"0\" timestamp=\"*\"/>\n";

// The playing form of PlayedSong(), its time stamp shown as "*".
constexpr char16_t kPlaying[] = u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
                                u"<now_playing playing=\"1\" timestamp=\"*\">\n"
                                u"\t<song>\n"
                                u"\t\t<title>\n\t\t\tCats &amp; &lt;Mice&gt;\n\t\t</title>\n"
                                u"\t\t<artist>\n\t\t\tThe Artist\n\t\t</artist>\n"
                                u"\t\t<album>\n\t\t\tBlue Album\n\t\t</album>\n"
                                u"\t\t<genre>\n\t\t\tJazz\n\t\t</genre>\n"
                                u"\t\t<kind>\n\t\t\taudio/mpeg\n\t\t</kind>\n"
                                u"\t\t<track>\n\t\t\t7\n\t\t</track>\n"
                                u"\t\t<year>\n\t\t\t1999\n\t\t</year>\n"
                                u"\t\t<comments>\n\t\t</comments>\n"
                                u"\t\t<time>\n\t\t\t215\n\t\t</time>\n"
                                u"\t\t<bitrate>\n\t\t\t320\n\t\t</bitrate>\n"
                                u"\t\t<composer>\n\t\t\tA. Composer\n\t\t</composer>\n"
                                u"\t\t<file>\n\t\t\tC:\\Music\\07 Cats.mp3\n\t\t</file>\n"
                                u"\t\t<rating>\n\t\t\t4\n\t\t</rating>\n"
                                u"\t</song>\n"
                                u"</now_playing>\n";

Track PlayedSong() {
    return TrackOf(u"C:\\Music\\07 Cats.mp3", {{u"TitleTrack", u"Cats & <Mice>"},
                                               {u"ArtistTrack", u"The Artist"},
                                               {u"TitleAlbum", u"Blue Album"},
                                               {u"GenreTrack", u"Jazz"},
                                               {u"ContentType", u"audio/mpeg"},
                                               {u"TrackNumber", u"7"},
                                               {u"YearTrack", u"1999"},
                                               {u"Comment", u""},
                                               {u"DurationMS", u"215733"},
                                               {u"Bitrate", u"320"},
                                               {u"Composer", u"A. Composer"},
                                               {u"Rating", u"4"}});
}

// "2009-07-14T21:05:09+02:00": digits where digits go, the separators in their places.
bool IsStamp(std::u16string_view stamp) {
    const std::u16string_view form = u"dddd-dd-ddTdd:dd:dd+dd:dd";
    if (stamp.size() != form.size()) {
        return false;
    }
    for (std::size_t i = 0; i < form.size(); ++i) {
        const bool digit = stamp[i] >= u'0' && stamp[i] <= u'9';
        const bool fits = form[i] == u'd'   ? digit
                          : form[i] == u'+' ? stamp[i] == u'+' || stamp[i] == u'-'
                                            : stamp[i] == form[i];
        if (!fits) {
            return false;
        }
    }
    return true;
}

// The file's text with its time stamp checked and shown as "*"; "(no BOM)" without FF FE.
std::u16string Unstamped(const std::wstring& path) {
    if (ReadBytes(path).rfind("\xFF\xFE", 0) != 0) {
        return u"(no BOM)";
    }
    const std::u16string text = ReadUtf16File(path);
    const std::u16string stamp = StampIn(text);
    EXPECT_TRUE(IsStamp(stamp)) << std::string(stamp.begin(), stamp.end());
    return WithoutStamp(text);
}

bool IsWrite(const HostCall& call) {
    return call.op == static_cast<intptr_t>(HostOp::GetTrackFile) && call.p2 == -1;
}

// The test's own subclass, installed after the plug-in's: it notes what it sees and forwards.
WNDPROC gForeignPrevious = nullptr;
std::vector<UINT> gForeignSeen;

LRESULT CALLBACK ForeignProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= WM_USER) {
        gForeignSeen.push_back(message);
    }
    return CallWindowProcW(gForeignPrevious, window, message, wParam, lParam);
}

// Runs the thread's message loop until no timer of the plug-in is left set or a timer's message
// came, but holds back the WM_TIMER messages that would call a timer procedure and counts them:
// after quit, none of the plug-in's may be left.
int TimerCallbacksUntilNoneIsSet(const RefHost& host) {
    int timers = 0;
    const ULONGLONG deadline = GetTickCount64() + kSafetyNetMs;
    while (host.timersSet() != 0 && timers == 0 && GetTickCount64() < deadline) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_TIMER && message.lParam != 0) {
                ++timers;
                continue;
            }
            (void)TranslateMessage(&message);
            (void)DispatchMessageW(&message);
        }
        (void)MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    return timers;
}

// Runs the thread's message loop for a while, the timers' messages left for later: spaces the
// notifications of a burst without letting a timer in between, however slow the machine is.
void PumpAllButTimers(DWORD milliseconds) {
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, WM_TIMER - 1, PM_REMOVE) ||
               PeekMessageW(&message, nullptr, WM_TIMER + 1, 0xFFFFFFFF, PM_REMOVE)) {
            (void)TranslateMessage(&message);
            (void)CallIn(&DispatchMessageW, &message);
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) {
            return;
        }
        Sleep(1);
    }
}

// An INI file that puts the now-playing file at `nowPlaying`.
void WriteIni(const HostedPlugin& plugin, const std::wstring& nowPlaying) {
    plugin.writeIni(nowPlaying, plugin.folder.file(L"list.xml"), plugin.folder.file(L"list.xhtml"));
}

class NowPlaying : public PluginTest {
  protected:
    void SetUp() override {
        // msvcrt misreads an IANA zone name; without TZ it asks Wine, which follows Linux's TZ.
        const char* const zone = std::getenv("TZ");
        wineZone = zone != nullptr ? zone : "";
        ASSERT_EQ(_putenv("TZ="), 0);
        host.playlist.tracks = {PlayedSong()};
        host.playlist.current = 0;
        ownProc = GetWindowLongPtrW(host.window(), GWLP_WNDPROC);
    }

    bool Start() { return start(); }

    std::size_t Writes() const { return currentTrackLookups(); }

    // Until the playing form has been finished count times and the writer has put it in the file.
    bool PumpUntilWrites(std::size_t count) {
        return host.pumpUntil([&] { return Writes() >= count && host.workersIdle(); });
    }

    // Whether the not-playing form has reached the writer when the player's procedure sees the
    // message: the writer has it, or has written it already.
    bool NotPlayingHanded() const {
        return !host.workersIdle() || Unstamped(nowPlaying) == kNotPlaying;
    }

    std::string wineZone;
    std::wstring nowPlaying = folder.file(L"nowplaying.xml");
    LONG_PTR ownProc = 0;
};

// ---------------------------------------------------------------------------------------------
// The hook.

TEST_F(NowPlaying, BurstOfThreeNotificationsGivesOneWriteAfterTheLast) {
    const struct {
        const char* label;
        UINT messages[3];
    } cases[] = {
        {"1125 x3", {kMsgTrackStarted, kMsgTrackStarted, kMsgTrackStarted}},
        {"1133 x3", {kMsgTrackChanged, kMsgTrackChanged, kMsgTrackChanged}},
        {"mixed", {kMsgTrackStarted, kMsgTrackChanged, kMsgTrackStarted}},
    };
    ASSERT_TRUE(Start());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        host.forgetRecords();
        std::size_t writesWhenThirdArrived = 99;
        host.watchPlayerMessages([&](const PlayerMessage& seen) {
            if (seen.message == c.messages[2] && host.playerMessages().size() == 3) {
                writesWhenThirdArrived = Writes();
            }
        });
        for (const UINT message : c.messages) {
            host.send(message, 0, 0);
            PumpAllButTimers(30); // a slow machine cannot let a timer in between
        }
        ASSERT_TRUE(PumpUntilWrites(1)) << "the write never came";
        // A second write would come from a timer still set.
        ASSERT_TRUE(awaitNowPlaying()) << "the plug-in kept a timer set";
        host.watchPlayerMessages(nullptr);

        EXPECT_EQ(writesWhenThirdArrived, 0u);
        EXPECT_EQ(Writes(), 1u);
        EXPECT_EQ(Unstamped(nowPlaying), kPlaying);
        const auto messages = host.playerMessages();
        ASSERT_EQ(messages.size(), 3u);
        DWORD writeTick = 0;
        for (const HostCall& call : host.calls()) {
            writeTick = IsWrite(call) ? call.tick : writeTick;
        }
        const DWORD delay = writeTick - messages[2].tick;
        std::printf("[ delay ] %s: write %lu ms after the third message\n", c.label,
                    static_cast<unsigned long>(delay));
        // Generous bounds: a timer that was not restarted writes 40 ms after the third message.
        EXPECT_GE(delay, 80u);
        EXPECT_LT(delay, 2000u);
    }
    EXPECT_EQ(host.mediaInfoCreated(), host.mediaInfoReleased());
}

TEST_F(NowPlaying, StopAndPauseHandNotPlayingToTheWriterBeforeThePlayerSeesThem) {
    ASSERT_TRUE(Start());
    for (const UINT message : {kMsgStopped, kMsgPaused}) {
        SCOPED_TRACE(message);
        WriteBytes(nowPlaying, "stale");
        bool handedWhenSeen = false;
        host.watchPlayerMessages([&](const PlayerMessage& seen) {
            if (seen.message == message) {
                handedWhenSeen = NotPlayingHanded();
            }
        });
        EXPECT_EQ(host.send(message, 5, 6), PlayerResultFor(message, 5, 6));
        host.watchPlayerMessages(nullptr);
        EXPECT_TRUE(handedWhenSeen);
        ASSERT_TRUE(awaitNowPlaying()) << "the file never settled";
        EXPECT_EQ(Unstamped(nowPlaying), kNotPlaying);
    }
    EXPECT_EQ(Writes(), 0u); // the not-playing form asks nothing of the host
    EXPECT_TRUE(host.boxes().empty());
}

TEST_F(NowPlaying, StopWithinTheDelayLeavesThePendingWrite) {
    ASSERT_TRUE(Start());
    for (const UINT stop : {kMsgStopped, kMsgPaused}) {
        SCOPED_TRACE(stop);
        host.forgetRecords();
        bool handedAtStop = false;
        std::size_t writesAtStop = 99;
        host.watchPlayerMessages([&](const PlayerMessage& seen) {
            if (seen.message == stop) {
                handedAtStop = NotPlayingHanded();
                writesAtStop = Writes();
            }
        });
        host.send(kMsgTrackStarted, 0, 0);
        host.send(stop, 0, 0); // no pumping between: well within the 100 ms
        ASSERT_TRUE(PumpUntilWrites(1));
        host.watchPlayerMessages(nullptr);
        EXPECT_TRUE(handedAtStop);
        EXPECT_EQ(writesAtStop, 0u);
        EXPECT_EQ(Unstamped(nowPlaying), kPlaying);
    }
}

TEST_F(NowPlaying, EveryMessageReachesThePlayerOnceWithItsArgumentsAndResult) {
    ASSERT_TRUE(Start());
    const struct {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    } cases[] = {
        {kMsgTrackStarted, 1, 2},
        {kMsgStopped, 3, -4},
        {kMsgPaused, 0x7FFFFFFF, 0x12345678},
        {kMsgTrackChanged, static_cast<WPARAM>(-1), -1},
        {WM_USER, 9, 10},
        {WM_USER + 100, 11, 12}, // the neighbours of the four it handles
        {WM_USER + 104, 13, 14},
        {WM_USER + 108, 15, 16},
        {WM_USER + 110, 17, 18},
        {WM_APP + 5, 19, static_cast<LPARAM>(reinterpret_cast<intptr_t>(&cases))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        host.forgetRecords();
        EXPECT_EQ(host.send(c.message, c.wParam, c.lParam),
                  PlayerResultFor(c.message, c.wParam, c.lParam));
        const auto seen = host.playerMessages();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].window, host.window());
        EXPECT_EQ(seen[0].message, c.message);
        EXPECT_EQ(seen[0].wParam, c.wParam);
        EXPECT_EQ(seen[0].lParam, c.lParam);
    }
    // Below WM_USER the player leaves messages to Windows; their answers come back too.
    wchar_t title[64] = {};
    EXPECT_EQ(host.send(WM_GETTEXTLENGTH, 0, 0), 16); // "Reference player"
    EXPECT_EQ(host.send(WM_GETTEXT, 64, reinterpret_cast<LPARAM>(title)), 16);
    EXPECT_STREQ(title, L"Reference player");
}

TEST_F(NowPlaying, SecondAttachIsRefusedAndTheFirstHookStays) {
    ASSERT_TRUE(Start());
    const LONG_PTR hooked = GetWindowLongPtrW(host.window(), GWLP_WNDPROC);
    ASSERT_NE(hooked, ownProc);

    EXPECT_EQ(host.init(), 0); // the only way the DLL lets a host attach again
    const auto boxes = host.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kCannotSubclassText);
    EXPECT_EQ(GetWindowLongPtrW(host.window(), GWLP_WNDPROC), hooked);

    // Still hooked once: one pass to the player, one write per burst.
    host.forgetRecords();
    EXPECT_EQ(host.send(kMsgTrackStarted, 1, 2), PlayerResultFor(kMsgTrackStarted, 1, 2));
    EXPECT_EQ(host.playerMessages().size(), 1u);
    ASSERT_TRUE(PumpUntilWrites(1)) << "the write never came";
    ASSERT_TRUE(awaitNowPlaying()) << "the plug-in kept a timer set";
    EXPECT_EQ(Writes(), 1u);
    EXPECT_EQ(Unstamped(nowPlaying), kPlaying);

    host.quit();
    EXPECT_EQ(GetWindowLongPtrW(host.window(), GWLP_WNDPROC), ownProc);
}

TEST_F(NowPlaying, QuitWritesNotPlayingAndGivesTheWindowBack) {
    ASSERT_TRUE(Start());
    host.send(kMsgTrackStarted, 0, 0);
    ASSERT_TRUE(PumpUntilWrites(1));
    host.quit();
    EXPECT_EQ(Unstamped(nowPlaying), kNotPlaying);
    EXPECT_EQ(GetWindowLongPtrW(host.window(), GWLP_WNDPROC), ownProc);

    WriteBytes(nowPlaying, "after quit");
    host.forgetRecords();
    for (const UINT message : {kMsgTrackStarted, kMsgStopped, kMsgPaused, kMsgTrackChanged}) {
        EXPECT_EQ(host.send(message, 7, 8), PlayerResultFor(message, 7, 8));
    }
    ASSERT_TRUE(awaitNowPlaying()) << "the plug-in kept a timer set";
    EXPECT_EQ(host.playerMessages().size(), 4u);
    EXPECT_EQ(ReadBytes(nowPlaying), "after quit");
    EXPECT_FALSE(host.calledAfterQuit());
}

TEST_F(NowPlaying, TimerPendingAtQuitNeverFires) {
    ASSERT_TRUE(Start());
    host.send(kMsgTrackChanged, 0, 0);
    host.quit(); // well within the 100 ms
    host.unload();
    ASSERT_EQ(GetModuleHandleW(L"BrenvoExport.dll"), nullptr);
    EXPECT_EQ(TimerCallbacksUntilNoneIsSet(host), 0); // it would call into the unloaded module
    EXPECT_FALSE(host.calledAfterQuit());
    EXPECT_EQ(Writes(), 0u);
    EXPECT_EQ(Unstamped(nowPlaying), kNotPlaying);
}

TEST_F(NowPlaying, LaterSubclassKeepsWorkingAfterQuitAndThePluginFallsSilent) {
    ASSERT_TRUE(Start());
    gForeignPrevious = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(host.window(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ForeignProc)));
    ASSERT_NE(gForeignPrevious, nullptr);
    host.send(kMsgTrackStarted, 0, 0);
    ASSERT_TRUE(PumpUntilWrites(1));   // the plug-in still reacts beneath the later subclass
    host.send(kMsgTrackStarted, 0, 0); // and this timer is pending at quit

    host.quit();
    EXPECT_EQ(Unstamped(nowPlaying), kNotPlaying);
    EXPECT_EQ(GetWindowLongPtrW(host.window(), GWLP_WNDPROC),
              reinterpret_cast<LONG_PTR>(&ForeignProc));
    EXPECT_EQ(TimerCallbacksUntilNoneIsSet(host), 0);
    host.unload();
    EXPECT_NE(GetModuleHandleW(L"BrenvoExport.dll"), nullptr); // still in the window's chain

    WriteBytes(nowPlaying, "after quit");
    host.forgetRecords();
    gForeignSeen.clear();
    const UINT messages[] = {kMsgTrackStarted, kMsgStopped, kMsgPaused, kMsgTrackChanged,
                             WM_USER + 7};
    for (const UINT message : messages) {
        EXPECT_EQ(host.send(message, 3, 4), PlayerResultFor(message, 3, 4));
    }
    ASSERT_TRUE(awaitNowPlaying()) << "the plug-in kept a timer set";
    EXPECT_EQ(gForeignSeen, std::vector<UINT>(std::begin(messages), std::end(messages)));
    const auto seen = host.playerMessages();
    ASSERT_EQ(seen.size(), std::size(messages));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].message, messages[i]);
        EXPECT_EQ(seen[i].wParam, 3u);
        EXPECT_EQ(seen[i].lParam, 4);
    }
    EXPECT_EQ(ReadBytes(nowPlaying), "after quit");
    EXPECT_FALSE(host.calledAfterQuit());
    (void)SetWindowLongPtrW(host.window(), GWLP_WNDPROC,
                            reinterpret_cast<LONG_PTR>(gForeignPrevious));
}

TEST_F(NowPlaying, InitAfterSuchAQuitTakesUpTheOldPlaceInTheChain) {
    ASSERT_TRUE(Start());
    gForeignPrevious = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(host.window(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ForeignProc)));
    host.quit();

    ASSERT_EQ(host.init(), 1); // the module is still loaded: its procedure is in the chain
    EXPECT_TRUE(host.boxes().empty());
    EXPECT_EQ(GetWindowLongPtrW(host.window(), GWLP_WNDPROC),
              reinterpret_cast<LONG_PTR>(&ForeignProc));
    host.forgetRecords();
    gForeignSeen.clear();
    EXPECT_EQ(host.send(kMsgTrackStarted, 1, 2), PlayerResultFor(kMsgTrackStarted, 1, 2));
    ASSERT_TRUE(PumpUntilWrites(1));
    EXPECT_EQ(Unstamped(nowPlaying), kPlaying);
    EXPECT_EQ(gForeignSeen, std::vector<UINT>{kMsgTrackStarted});
    EXPECT_EQ(host.playerMessages().size(), 1u);

    host.quit();
    EXPECT_EQ(Unstamped(nowPlaying), kNotPlaying);
    EXPECT_EQ(GetWindowLongPtrW(host.window(), GWLP_WNDPROC),
              reinterpret_cast<LONG_PTR>(&ForeignProc));
    (void)SetWindowLongPtrW(host.window(), GWLP_WNDPROC,
                            reinterpret_cast<LONG_PTR>(gForeignPrevious));
}

TEST_F(NowPlaying, QuitAfterThePlayerWindowIsGoneLetsTheModuleGo) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(DestroyWindow(host.window()));
    host.quit();
    EXPECT_EQ(Unstamped(nowPlaying), kNotPlaying);
    host.unload();
    EXPECT_EQ(GetModuleHandleW(L"BrenvoExport.dll"), nullptr); // nothing left to forward to
}

// ---------------------------------------------------------------------------------------------
// The writer.

TEST_F(NowPlaying, PlayingFormHoldsTheCurrentSongAndReleasesItsObject) {
    ASSERT_TRUE(Start());
    host.send(kMsgTrackStarted, 0, 0);
    ASSERT_TRUE(PumpUntilWrites(1));
    EXPECT_EQ(Unstamped(nowPlaying), kPlaying);
    EXPECT_EQ(host.mediaInfoCreated(), 1);
    EXPECT_EQ(host.mediaInfoReleased(), 1);
    EXPECT_EQ(host.mediaInfoReleasedTwice(), 0);
    EXPECT_TRUE(host.boxes().empty());
}

TEST_F(NowPlaying, TrackThatCannotBeReadLeavesTheFileAsItWas) {
    const struct {
        const char* label;
        int current;
        bool hasPath;
        bool creatable;
        bool readable;
    } cases[] = {
        {"Read fails", 0, true, true, false},
        {"no media object", 0, true, false, true},
        {"no path for the current track", 0, false, true, true},
        {"nothing is current", -1, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        HostedPlugin local;
        RefHost& fresh = local.host;
        fresh.playlist.tracks = {PlayedSong()};
        fresh.playlist.tracks[0].hasPath = c.hasPath;
        fresh.playlist.tracks[0].creatable = c.creatable;
        fresh.playlist.tracks[0].readable = c.readable;
        fresh.playlist.current = c.current;
        const std::wstring file = local.folder.file(L"nowplaying.xml");
        const std::string before = "\xFF\xFE<\0o\0l\0d\0>\0"s;
        WriteBytes(file, before);
        ASSERT_TRUE(local.start());

        fresh.send(kMsgTrackStarted, 0, 0);
        ASSERT_TRUE(fresh.pumpUntil([&] {
            const auto calls = fresh.calls();
            return std::any_of(calls.begin(), calls.end(), IsWrite);
        })) << "the write never came";
        // Whatever was handed to the writer is done before the file is looked at.
        ASSERT_TRUE(local.awaitNowPlaying()) << "the writer never went idle";
        EXPECT_EQ(ReadBytes(file), before);
        EXPECT_TRUE(fresh.boxes().empty());
        EXPECT_EQ(fresh.mediaInfoCreated(), fresh.mediaInfoReleased());
        fresh.quit();
    }
}

TEST_F(NowPlaying, UnwritablePathGivesOneBoxPerPlayingWriteAndNoneForNotPlaying) {
    const struct {
        const char* label;
        const wchar_t* name;
        bool folderInItsPlace;
    } cases[] = {
        {"missing folder", L"missing\\nowplaying.xml", false},
        {"a folder in its place", L"nowplaying.xml", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        HostedPlugin local(host.playlist);
        RefHost& fresh = local.host;
        const std::wstring target = local.folder.file(c.name);
        if (c.folderInItsPlace) {
            ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
        }
        WriteIni(local, target);
        ASSERT_TRUE(local.start());

        fresh.send(kMsgTrackStarted, 0, 0);
        ASSERT_TRUE(local.awaitAnswered(0)) << "the first write's box never came";
        fresh.send(kMsgTrackChanged, 0, 0);
        ASSERT_TRUE(local.awaitAnswered(1)) << "the second write's box never came";
        fresh.send(kMsgStopped, 0, 0);
        fresh.send(kMsgPaused, 0, 0);
        ASSERT_TRUE(local.awaitNowPlaying()) << "the plug-in kept a timer set";
        fresh.quit(); // the last not-playing write fails silently too

        const auto boxes = fresh.boxes();
        ASSERT_EQ(boxes.size(), 2u);
        for (const MessageBoxCall& box : boxes) {
            EXPECT_EQ(box.owner, nullptr);
            EXPECT_EQ(box.text, kCannotOpenNowPlayingText);
            EXPECT_EQ(box.caption, kBoxCaption);
            EXPECT_EQ(box.type, static_cast<UINT>(MB_OK));
        }
        EXPECT_EQ(fresh.mediaInfoCreated(), fresh.mediaInfoReleased());
    }
}

// CTest runs this under a few Linux zones (TZ set for wine); each row says what it must read.
// The box for a playing form that cannot be written is the writer's: the player's window keeps
// answering while it is open, and the quit closes it and ends the writer before it returns.
TEST_F(NowPlaying, QuitClosesTheWritersOpenCannotOpenBox) {
    WriteIni(*this, folder.file(L"missing\\nowplaying.xml"));
    host.answerBoxesWith([](const MessageBoxCall&) { return 0; }); // left open
    ASSERT_TRUE(Start());
    host.send(kMsgTrackStarted, 0, 0);
    ASSERT_TRUE(host.pumpUntil([&] {
        const auto boxes = host.boxes();
        return !boxes.empty() && boxes[0].box != nullptr;
    })) << "the box never came";
    EXPECT_EQ(host.send(WM_USER + 7, 1, 2), PlayerResultFor(WM_USER + 7, 1, 2));
    const DWORD writer = host.boxes()[0].thread;
    EXPECT_NE(writer, GetCurrentThreadId());

    host.quit();
    const auto boxes = host.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].answer, IDOK);
    EXPECT_EQ(boxes[0].text, kCannotOpenNowPlayingText);
    EXPECT_TRUE(ThreadWatch(writer).ended());
    EXPECT_FALSE(host.calledAfterQuit());
}

TEST_F(NowPlaying, TimestampCarriesTheOffsetOfTheZoneWineRunsIn) {
    SYSTEMTIME before{};
    GetLocalTime(&before);
    const int month = before.wMonth;
    const bool adelaideSummer = month >= 11 || month <= 3; // clear of the changes in April, October
    const bool adelaideWinter = month >= 5 && month <= 9;
    const struct {
        const char* zone;
        bool known; // the offset is certain for today's month
        const char16_t* offset;
    } cases[] = {
        {"Asia/Kolkata", true, u"+05:30"},
        {"Pacific/Marquesas", true, u"-09:30"},
        {"UTC", true, u"+00:00"},
        {"Australia/Adelaide", adelaideSummer || adelaideWinter,
         adelaideSummer ? u"+10:30" : u"+09:30"},
    };
    const auto row = std::find_if(std::begin(cases), std::end(cases),
                                  [&](const auto& c) { return wineZone == c.zone; });
    if (row == std::end(cases) || !row->known) {
        GTEST_SKIP() << "no expected offset for TZ=\"" << wineZone << "\" this month";
    }

    ASSERT_TRUE(Start());
    GetLocalTime(&before);
    host.send(kMsgStopped, 0, 0); // the form, and its stamp, are made before this returns
    SYSTEMTIME after{};
    GetLocalTime(&after);
    ASSERT_TRUE(awaitNowPlaying()) << "the file never settled";
    const std::u16string stamp = StampIn(ReadUtf16File(nowPlaying));
    ASSERT_TRUE(IsStamp(stamp)) << std::string(stamp.begin(), stamp.end());
    EXPECT_EQ(stamp.substr(19), row->offset) << wineZone;

    // The date and time are Windows' local time too, to the minute.
    const auto minute = [](const SYSTEMTIME& time) {
        wchar_t text[32] = {};
        std::swprintf(text, 32, L"%04u-%02u-%02uT%02u:%02u", unsigned{time.wYear},
                      unsigned{time.wMonth}, unsigned{time.wDay}, unsigned{time.wHour},
                      unsigned{time.wMinute});
        return std::u16string(text, text + 16);
    };
    const std::u16string written = stamp.substr(0, 16);
    EXPECT_TRUE(written == minute(before) || written == minute(after))
        << std::string(stamp.begin(), stamp.end());
}

} // namespace
