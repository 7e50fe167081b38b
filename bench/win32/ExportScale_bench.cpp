// On demand, not a test: both exports of a playlist of 100,000 entries through the reference
// host, with the time each took, the process's working set before and at its peak, and how long
// the player window took to answer the messages sent to it meanwhile (the user-interface thread
// must stay free while a job works); then the same probe beside a thread that only counts, for
// comparison. Usage: export_scale_bench [entries]
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <psapi.h>

#include "BenchClock_win.h"
#include "HostedPlugin_win.h"
#include "LargePlaylist.h"

namespace {

struct Memory {
    SIZE_T peak = 0; // the process's highest working set so far
    SIZE_T now = 0;
};

// Asked outside the exports only: under Wine the question walks the whole address space.
Memory MemoryUse() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) {
        return {};
    }
    return {counters.PeakWorkingSetSize, counters.WorkingSetSize};
}

// Sends the player window a message every few milliseconds from a thread of its own and keeps
// the longest wait for an answer. The player's thread must keep pumping until finish() returns.
class Probe {
  public:
    explicit Probe(HWND window)
        : worker([this, window] {
              while (!stop.load()) {
                  const LARGE_INTEGER sent = Now();
                  // Bounded, so that a player thread that stopped pumping cannot hold this
                  // thread, and its join, for ever.
                  (void)SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, nullptr);
                  const double waited = Seconds(sent, Now());
                  if (waitCount < waits.size()) {
                      waits[waitCount++] = waited;
                  }
                  Sleep(2);
              }
              exited = true;
          }) {}
    ~Probe() {
        stop = true;
        worker.join();
    }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // Stops the probe, answering its last message meanwhile.
    void finish(RefHost& host) {
        stop = true;
        (void)host.pumpUntil([this] { return exited.load(); });
    }

    // How fast the player window answered, on one line; call only after finish().
    std::string summary() const {
        std::vector<double> sorted(waits.begin(), waits.begin() + waitCount);
        std::sort(sorted.begin(), sorted.end());
        const auto milliseconds = [&sorted](double share) {
            return sorted.empty()
                       ? 0.0
                       : 1000 * sorted[static_cast<std::size_t>(share * (sorted.size() - 1))];
        };
        const auto slow =
            std::count_if(sorted.begin(), sorted.end(), [](double wait) { return wait > 0.005; });
        char line[200];
        (void)std::snprintf(line, sizeof(line),
                            "player window: %zu messages answered, median %.2f ms, 99th "
                            "percentile %.2f ms, slowest %.1f ms, %ld over 5 ms",
                            sorted.size(), milliseconds(0.5), milliseconds(0.99), milliseconds(1.0),
                            static_cast<long>(slow));
        return line;
    }

  private:
    std::atomic<bool> stop{false};
    std::atomic<bool> exited{false};
    // Seconds, in the order sent; the worker's until it exits. Room is made beforehand, so the
    // probe does not allocate while it measures.
    std::vector<double> waits = std::vector<double>(std::size_t{1} << 16);
    std::size_t waitCount = 0;
    std::thread worker;
};

// The export's time in seconds, or nothing when it did not finish.
std::optional<double> Export(RefHost& host, int command, const char* name,
                             const std::wstring& file) {
    const std::size_t box = host.boxesShown();
    const Memory before = MemoryUse();
    Probe probe(host.window());
    const LARGE_INTEGER start = Now();
    host.command(command);
    // The report box is asked for once the file is written: the export's own time ends there.
    const bool done = host.pumpUntil([&] { return host.boxesShown() > box; }, 600000);
    const LARGE_INTEGER written = Now();
    probe.finish(host); // the report box is the window system's time, not the export's
    const Memory after = MemoryUse();
    const bool answered = done && host.pumpUntil([&] { return host.boxes()[box].answer != 0; });
    if (!answered || host.boxes()[box].text != kDoneText) {
        std::fprintf(stderr, "%s: the export did not finish\n", name);
        return std::nullopt;
    }
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    (void)GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &attributes);
    const double mebibyte = 1024.0 * 1024.0;
    std::printf("%-7s %6.2f s, file %5.1f MiB; working set %6.1f MiB before, peak %6.1f MiB "
                "(peak of the process so far)\n        %s\n",
                name, Seconds(start, written), attributes.nFileSizeLow / mebibyte,
                before.now / mebibyte, after.peak / mebibyte, probe.summary().c_str());
    return Seconds(start, written);
}

// The same probe while a thread that is not the plug-in's only counts, for as long as an export
// took: what this machine's scheduler alone costs the player window when one thread computes.
void Control(RefHost& host, double seconds) {
    std::atomic<bool> stop{false};
    std::thread busy([&stop] {
        volatile unsigned long counter = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            counter = counter + 1;
        }
    });
    Probe probe(host.window());
    host.pump(static_cast<DWORD>(seconds * 1000));
    probe.finish(host);
    stop = true;
    busy.join();
    std::printf("%-7s %6.2f s of a thread that only counts\n        %s\n", "control", seconds,
                probe.summary().c_str());
}

} // namespace

int main(int argc, char** argv) {
    const int entries = argc > 1 ? std::atoi(argv[1]) : 100000;
    HostedPlugin plugin(LargePlaylist(entries));
    RefHost& host = plugin.host;
    const std::wstring xml = plugin.folder.file(L"list.xml");
    const std::wstring html = plugin.folder.file(L"page.xhtml");
    plugin.writeIni(xml + L".np", xml, html);
    host.answers.recordCalls = false;
    if (!plugin.start()) {
        std::fprintf(stderr, "cannot start the plug-in\n");
        return 1;
    }
    std::printf("%d entries\n", entries);
    const std::optional<double> xspf = Export(host, kMenuExportXml, "XSPF", xml);
    const bool ok = xspf && Export(host, kMenuExportHtml, "XHTML", html);
    if (ok) {
        Control(host, *xspf);
    }
    host.quit();
    const bool balanced = host.mediaInfoCreated() == host.mediaInfoReleased() &&
                          host.mediaInfoCreated() == 2 * entries;
    std::printf("MediaInfo objects: %d made, %d released\n", host.mediaInfoCreated(),
                host.mediaInfoReleased());
    return ok && balanced ? 0 : 1;
}
