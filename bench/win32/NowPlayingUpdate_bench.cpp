// On demand, not a test: how long a message sent to the player window waits while the plug-in
// updates the now-playing file, on a folder where every file call of the plug-in takes 50 ms
// longer (a share that answers late), and how many file calls the player's thread makes per
// update, counted at the plug-in's imports. Each of the four updates (a track started or changed:
// the playing form at the timer's expiry; a stop or a pause: the not-playing form at once) runs
// the given number of rounds; the message is sent from a thread of its own just before the update
// begins and waits on the player's thread until the update has returned.
// With --marks the player's thread asks for the attributes of two files made for it, update-begin
// and update-end, just before and after each update, so that a system-call trace of
// the run (strace -f) can tell the update's own calls on that thread apart.
// Usage: now_playing_update_bench [rounds] [--marks]
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "BenchClock_win.h"
#include "CallIn_win.h"
#include "HostedPlugin_win.h"
#include "SlowFileCalls_win.h"

namespace {

constexpr DWORD kSlowCallMs = 50;

// Sends the player window one message each time it is asked, from a thread of its own.
class Probe {
  public:
    explicit Probe(HWND window) : worker([this, window] { run(window); }) {}
    ~Probe() {
        stop = true;
        (void)SetEvent(ask.get());
        worker.join();
    }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // Sends the message; returns once it waits on this thread, unanswered.
    void send() {
        answered = false;
        (void)SetEvent(ask.get());
        while ((HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) == 0) {
            (void)SwitchToThread();
        }
    }
    bool done() const { return answered.load(); }
    double waitMs() const { return waited.load(); }

  private:
    void run(HWND window) {
        for (;;) {
            (void)WaitForSingleObject(ask.get(), INFINITE);
            if (stop.load()) {
                return;
            }
            const LARGE_INTEGER sent = Now();
            (void)SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 60000, nullptr);
            waited = 1000 * Seconds(sent, Now());
            answered = true;
        }
    }

    KernelHandle ask = KernelHandle(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    std::atomic<bool> stop{false};
    std::atomic<bool> answered{false};
    std::atomic<double> waited{0};
    std::thread worker;
};

// A call a system-call trace shows with the name in it; the file is there, so that the look-up
// is one call.
void Mark(const std::wstring& folder, const wchar_t* name, bool wanted) {
    if (wanted) {
        (void)GetFileAttributesW((folder + L"\\" + name).c_str());
    }
}

struct Update {
    const char* name;
    UINT message;
    bool byTimer;
    std::vector<double> waits;
    std::size_t playerCalls = 0;
};

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const bool marks = argc > 2 && std::string(argv[2]) == "--marks";
    HostedPlugin plugin(Playing(TrackOf(u"C:\\Music\\01 Late.mp3", {{u"TitleTrack", u"Late"}})));
    const std::wstring npFolder = plugin.folder.file(L"np");
    (void)CreateDirectoryW(npFolder.c_str(), nullptr);
    plugin.writeIni(npFolder + L"\\nowplaying.xml", plugin.folder.file(L"list.xml"),
                    plugin.folder.file(L"page.xhtml"));
    if (marks) {
        WriteBytes(plugin.folder.file(L"update-begin"), "");
        WriteBytes(plugin.folder.file(L"update-end"), "");
    }
    RefHost& host = plugin.host;
    if (!plugin.load()) {
        std::fprintf(stderr, "the plug-in did not load\n");
        return 1;
    }
    SlowFileCalls slow(host.module(), npFolder, kSlowCallMs);
    if (host.init() != 1) {
        std::fprintf(stderr, "the plug-in's init failed\n");
        return 1;
    }
    Probe probe(host.window());
    Update updates[] = {{"track started", kMsgTrackStarted, true},
                        {"stopped", kMsgStopped, false},
                        {"track changed", kMsgTrackChanged, true},
                        {"paused", kMsgPaused, false}};
    for (int round = 0; round < rounds; ++round) {
        for (Update& update : updates) {
            const std::size_t before = slow.onPlayersThread().size();
            if (update.byTimer) {
                (void)host.send(update.message, 0, 0);
                MSG timer{};
                if (!AwaitPluginTimer(timer)) {
                    std::fprintf(stderr, "the timer never came\n");
                    return 1;
                }
                probe.send();
                Mark(plugin.folder.path(), L"update-begin", marks);
                (void)CallIn(&DispatchMessageW, &timer);
                Mark(plugin.folder.path(), L"update-end", marks);
            } else {
                probe.send();
                Mark(plugin.folder.path(), L"update-begin", marks);
                (void)host.send(update.message, 0, 0);
                Mark(plugin.folder.path(), L"update-end", marks);
            }
            (void)host.pumpUntil([&] { return probe.done(); });
            update.waits.push_back(probe.waitMs());
            update.playerCalls += slow.onPlayersThread().size() - before;
            (void)plugin.awaitNowPlaying(); // each update on a settled file
        }
    }
    host.quit();
    std::printf("each file call of the plug-in on the folder %lu ms slower; %d rounds\n",
                static_cast<unsigned long>(kSlowCallMs), rounds);
    std::printf("| update | message's wait: median | slowest | player's thread's file calls per "
                "update |\n|---|---:|---:|---:|\n");
    for (Update& update : updates) {
        std::sort(update.waits.begin(), update.waits.end());
        std::printf("| %s | %.1f ms | %.1f ms | %.1f |\n", update.name,
                    update.waits[update.waits.size() / 2], update.waits.back(),
                    static_cast<double>(update.playerCalls) / rounds);
    }
    return 0;
}
