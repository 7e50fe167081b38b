// The now-playing file on a disk whose flush is slow, through the real DLL in the reference host:
// the player's thread flushes nothing while it updates the file, so the player window answers a
// message sent during each update at once, and the exports still flush, on their own threads.
// The slow disk is the SlowFlush_preload library; without it (BRENVO_FLUSH_LOG unset) the cases
// skip.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CallIn_win.h"
#include "DocumentText_win.h"
#include "HostedPlugin_win.h"
#include "RefHost_win.h"
#include "TestFolder_win.h"

namespace {

// How long the probe's message waited is printed, not judged: a test on this shared machine
// times nothing (bench/win32/NowPlayingUpdate_bench.cpp measures it). Whether a flush ran on the
// player's thread is the flush log's to say, in the case above.
constexpr int kRounds = 5;
// Only a safety net: how long a step may take before the case ends naming it.
constexpr DWORD kPatienceMs = 15000;

constexpr char16_t kNotPlaying[] = u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
                                   u"<now_playing playing=\"0\" timestamp=\"*\"/>\n";

// One flush the slow disk saw: the Linux thread that asked, and the file's Linux path.
struct NotedFlush {
    long thread = 0;
    std::string path;
};

std::string Lines(const std::vector<NotedFlush>& flushes) {
    std::string text;
    for (const NotedFlush& flush : flushes) {
        text += std::to_string(flush.thread) + " " + flush.path + "\n";
    }
    return text.empty() ? "(none)\n" : text;
}

// The flushes the slow disk noted in the file BRENVO_FLUSH_LOG names; unusable when unset.
class FlushLog {
  public:
    FlushLog() {
        const char* const linuxPath = std::getenv("BRENVO_FLUSH_LOG");
        if (linuxPath == nullptr) {
            return;
        }
        path = L"Z:";
        for (const char* c = linuxPath; *c != '\0'; ++c) {
            path.push_back(*c == '/' ? L'\\' : static_cast<wchar_t>(*c));
        }
    }

    bool usable() const { return !path.empty(); }
    void clear() const { WriteBytes(path, ""); }

    std::vector<NotedFlush> read() const {
        std::vector<NotedFlush> flushes;
        std::istringstream lines(ReadBytes(path));
        std::string line;
        while (std::getline(lines, line)) {
            const std::size_t space = line.find(' ');
            if (space != std::string::npos) {
                flushes.push_back({std::atol(line.c_str()), line.substr(space + 1)});
            }
        }
        return flushes;
    }

  private:
    std::wstring path;
};

// Sends the player window one message each time it is asked, from a thread of its own, and keeps
// how long the answer took. The player's thread must answer it before the next ask.
class AnswerProbe {
  public:
    explicit AnswerProbe(HWND window) : worker([this, window] { run(window); }) {}
    ~AnswerProbe() {
        {
            const std::lock_guard<std::mutex> guard(lock);
            stop = true;
        }
        wake.notify_one();
        worker.join();
    }
    AnswerProbe(const AnswerProbe&) = delete;
    AnswerProbe& operator=(const AnswerProbe&) = delete;

    void ask() {
        {
            const std::lock_guard<std::mutex> guard(lock);
            ++asked;
        }
        wake.notify_one();
    }
    bool answered() const { return done.load() == asked; }
    double lastWaitMs() const { return lastWait.load(); }

  private:
    void run(HWND window) {
        LARGE_INTEGER frequency;
        (void)QueryPerformanceFrequency(&frequency);
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            wake.wait(guard, [this] { return stop || asked > done.load(); });
            if (stop) {
                return;
            }
            const int number = asked;
            guard.unlock();
            LARGE_INTEGER sent;
            LARGE_INTEGER back;
            (void)QueryPerformanceCounter(&sent);
            // Bounded, so that a player thread that never answers cannot hold the join for ever.
            (void)SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, kPatienceMs, nullptr);
            (void)QueryPerformanceCounter(&back);
            lastWait = 1000.0 * static_cast<double>(back.QuadPart - sent.QuadPart) /
                       static_cast<double>(frequency.QuadPart);
            guard.lock();
            done = number;
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
    int asked = 0; // under lock
    std::atomic<int> done{0};
    std::atomic<double> lastWait{0};
    std::thread worker;
};

// Waits, without answering it, until a message another thread sent is waiting on this thread.
bool SentMessageWaiting() {
    const ULONGLONG deadline = GetTickCount64() + kPatienceMs;
    while ((HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) == 0) {
        if (GetTickCount64() >= deadline) {
            return false;
        }
        (void)SwitchToThread();
    }
    return true;
}

// The four ways an update comes: the playing form by the timer after kMsgTrackStarted or
// kMsgTrackChanged, the not-playing form at once inside kMsgStopped or kMsgPaused.
const UINT kUpdates[] = {kMsgTrackStarted, kMsgStopped, kMsgTrackChanged, kMsgPaused};

// Which thread asked for a flush.
enum class AskedBy { PlayersThread, AnotherThread };

bool ByTimer(UINT message) {
    return message == kMsgTrackStarted || message == kMsgTrackChanged;
}

class SlowDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!log.usable()) {
            GTEST_SKIP() << "BRENVO_FLUSH_LOG is unset: no slow disk under this process";
        }
        log.clear();
        host.playlist = Playing(TrackOf(u"C:\\Music\\01 Slow.mp3",
                                        {{u"TitleTrack", u"Slow"}, {u"ArtistTrack", u"The Disk"}}));
        UseFolder(host, folder);
        WriteBytes(folder.file(L"plugin.ini"),
                   IniSection(nowPlaying, folder.file(L"list.xml"), folder.file(L"page.xhtml")));
        ASSERT_TRUE(host.load());
        ASSERT_NE(host.describe(), nullptr);
        ASSERT_EQ(host.init(), 1);
        playerThread = PlayerLinuxThread();
        ASSERT_NE(playerThread, 0) << "no flush of the mark file was noted: the slow-flush "
                                      "library is not loaded (LD_PRELOAD)\n"
                                   << Lines(log.read());
    }

    // The Linux thread under this one, the player window's: learnt by flushing a mark file here.
    long PlayerLinuxThread() const {
        const std::wstring mark = folder.file(L"player-thread.mark");
        const HANDLE file = CreateFileW(mark.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return 0;
        }
        DWORD written = 0;
        (void)WriteFile(file, "x", 1, &written, nullptr);
        (void)FlushFileBuffers(file);
        (void)CloseHandle(file);
        const std::string name = "/player-thread.mark";
        for (const NotedFlush& flush : log.read()) {
            if (flush.path.size() > name.size() &&
                flush.path.compare(flush.path.size() - name.size(), name.size(), name) == 0) {
                return flush.thread;
            }
        }
        return 0;
    }

    std::size_t Writes() const {
        std::size_t count = 0;
        for (const HostCall& call : host.calls()) {
            count += call.op == static_cast<intptr_t>(HostOp::GetTrackFile) && call.p2 == -1;
        }
        return count;
    }

    // Makes the update `message` asks for; atStart runs on the player's thread just before the
    // plug-in starts writing. False when the update did not come.
    bool Update(UINT message, const std::function<void()>& atStart) {
        if (!ByTimer(message)) {
            atStart();
            (void)host.send(message, 0, 0);
            return true;
        }
        const std::size_t before = Writes();
        (void)host.send(message, 0, 0);
        MSG timer{};
        if (!AwaitPluginTimer(timer)) {
            return false;
        }
        atStart();
        (void)CallIn(&DispatchMessageW, &timer);
        return Writes() == before + 1;
    }

    // The flushes noted so far that the player's thread asked for, or those another did.
    std::vector<NotedFlush> Flushes(AskedBy asker) const {
        std::vector<NotedFlush> found;
        for (const NotedFlush& flush : log.read()) {
            if ((flush.thread == playerThread) == (asker == AskedBy::PlayersThread)) {
                found.push_back(flush);
            }
        }
        return found;
    }

    FlushLog log;
    TestFolder folder;
    std::wstring nowPlaying = folder.file(L"nowplaying.xml");
    RefHost host;
    long playerThread = 0;
};

TEST_F(SlowDisk, NowPlayingUpdatesFlushNothingOnThePlayersThreadWhileExportsFlushOnTheirs) {
    for (const UINT message : kUpdates) {
        SCOPED_TRACE(message);
        ASSERT_TRUE(Update(message, [] {})) << "the timer's write never came";
    }
    ASSERT_TRUE(AwaitNowPlaying(host)) << "the file never settled";
    EXPECT_EQ(WithoutStamp(ReadUtf16File(nowPlaying)), kNotPlaying);
    const std::vector<NotedFlush> byPlayer = Flushes(AskedBy::PlayersThread);
    EXPECT_EQ(byPlayer.size(), 1u) << "flushed on the player's thread, the mark first:\n"
                                   << Lines(byPlayer);

    host.command(kMenuExportXml); // the XSPF export, whose job flushes before it replaces the file
    ASSERT_TRUE(host.pumpUntil([&] {
        const auto boxes = host.boxes();
        return !boxes.empty() && boxes[0].answer != 0;
    })) << "the export's box never came";
    const ThreadWatch job(host.boxes()[0].thread);
    ASSERT_TRUE(job.opened());
    ASSERT_TRUE(host.pumpUntil([&] { return job.ended(); })) << "the export job never ended";
    EXPECT_EQ(host.boxes()[0].text, L"Done creating file.\n\nDo you want to open the file?");
    EXPECT_FALSE(Flushes(AskedBy::AnotherThread).empty()) << "the export flushed nothing:\n"
                                                          << Lines(log.read());
    EXPECT_EQ(Flushes(AskedBy::PlayersThread).size(), 1u) << "the export flushed on the player's "
                                                             "thread:\n"
                                                          << Lines(log.read());
    EXPECT_EQ(NamesIn(folder.path()),
              (std::set<std::wstring>{L"list.xml", L"nowplaying.xml", L"player-thread.mark",
                                      L"plugin.ini"}));
}

TEST_F(SlowDisk, PlayerWindowAnswersAMessageSentDuringEachNowPlayingUpdate) {
    AnswerProbe probe(host.window());
    std::vector<double> waits[std::size(kUpdates)]; // milliseconds, one per round
    for (int round = 0; round < kRounds; ++round) {
        for (std::size_t kind = 0; kind < std::size(kUpdates); ++kind) {
            const UINT message = kUpdates[kind];
            SCOPED_TRACE(std::to_string(round) + ": " + std::to_string(message));
            // The probe's message waits on this thread for the whole update.
            const auto sendProbe = [&] {
                probe.ask();
                ASSERT_TRUE(SentMessageWaiting()) << "the probe's message never arrived";
            };
            ASSERT_TRUE(Update(message, sendProbe)) << "the timer's write never came";
            ASSERT_TRUE(host.pumpUntil([&] { return probe.answered(); }, kPatienceMs))
                << "the probe was never answered";
            waits[kind].push_back(probe.lastWaitMs());
            std::printf("[ answer ] round %d, message %u: %.2f ms\n", round, message,
                        waits[kind].back());
        }
    }
    for (std::size_t kind = 0; kind < std::size(kUpdates); ++kind) {
        std::vector<double> sorted = waits[kind];
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted[sorted.size() / 2];
        std::printf("[ median ] message %u: %.2f ms\n", kUpdates[kind], median);
    }
    ASSERT_TRUE(AwaitNowPlaying(host)) << "the file never settled";
    EXPECT_EQ(WithoutStamp(ReadUtf16File(nowPlaying)), kNotPlaying);
}

} // namespace
