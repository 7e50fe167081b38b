// The XML kit against pugixml, libxml2 and a raw write: each builds and saves the same synthetic
// XSPF playlist to a file in a temporary folder. Three modes, all on the main thread: timings
// (Google Benchmark), peak memory (one child process per case) and one writer run once (for
// callgrind). bench/run.sh drives them; see --help.
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "HeapCounter.h"
#include "PlaylistWriters.h"
#include "SyntheticPlaylist.h"

namespace {

constexpr const char* kUsage =
    "usage: xml_kit_bench [--tracks=N,N,...] [Google Benchmark flags]   timings (to files and\n"
    "                                                                  into memory)\n"
    "       xml_kit_bench --memory=FILE [--tracks=N,N,...]             peak memory, as JSON\n"
    "       xml_kit_bench --once=WRITER --tracks=N                      one build and save\n"
    "writers: kit, pugixml, libxml2, raw; default sizes 1000,10000,100000,1000000\n"
    "--folder=DIR writes the files into DIR and leaves them there (default: a temporary folder)\n";

// Where the files are written: a folder of its own under TMPDIR (or /tmp), removed with them at
// the end, or a folder given to keep them in.
class TempFolder {
  public:
    explicit TempFolder(const std::string& given) : folder(given), keep(!given.empty()) {
        if (keep) {
            return;
        }
        const char* const base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/brenvo-bench.XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a folder from " + pattern);
        }
        folder = pattern;
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        if (keep) {
            return;
        }
        for (const Writer writer : kWriters) {
            (void)::unlink(pathFor(writer).c_str()); // most were never written
        }
        (void)::rmdir(folder.c_str()); // left behind only if something else was put there
    }

    std::string pathFor(Writer writer) const {
        return folder + "/" + std::string(WriterName(writer)) + ".xml";
    }

  private:
    std::string folder;
    bool keep;
};

std::size_t FileBytes(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? static_cast<std::size_t>(status.st_size) : 0;
}

// ---- Timings ----

constexpr const char* kInMemory = "-in-memory"; // the name's mark of a save into memory

struct SizeInput {
    explicit SizeInput(std::size_t tracks) : playlist(tracks) {}
    SyntheticPlaylist playlist;
    std::string rawBytes;
};

// Every size's input is kept once made, so that interleaved runs do not make it again.
SizeInput& InputFor(std::size_t tracks, Writer writer) {
    static std::map<std::size_t, std::unique_ptr<SizeInput>> inputs;
    std::unique_ptr<SizeInput>& input = inputs[tracks];
    if (input == nullptr) {
        input = std::make_unique<SizeInput>(tracks);
    }
    if (writer == Writer::raw && input->rawBytes.empty()) {
        input->rawBytes = KitFileBytes(input->playlist);
    }
    return *input;
}

void TimeWriter(benchmark::State& state, Writer writer, std::size_t tracks,
                const std::string& path) {
    const SizeInput& input = InputFor(tracks, writer);
    const WriterInput writerInput{input.playlist, input.rawBytes};
    static std::map<std::pair<Writer, std::size_t>, bool> warm;
    if (!std::exchange(warm[{writer, tracks}], true)) {
        (void)WritePlaylist(writer, writerInput, path); // grows the heap to this case's needs
        (void)::unlink(path.c_str());
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        if (!WritePlaylist(writer, writerInput, path)) {
            state.SkipWithError("the write failed");
            return;
        }
        // Every writer makes a new file, and no finished file keeps its pages in the cache.
        state.PauseTiming();
        bytes = FileBytes(path);
        (void)::unlink(path.c_str()); // there is nothing to do if this fails
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["file_bytes"] = static_cast<double>(bytes);
    state.counters["tracks"] = static_cast<double>(tracks);
}

// The same build and save into memory: the writers' own work, without the file system and the
// disk, whose flush is most of a durable write's time on this machine.
void TimeSave(benchmark::State& state, Writer writer, std::size_t tracks) {
    const SizeInput& input = InputFor(tracks, writer);
    const WriterInput writerInput{input.playlist, input.rawBytes};
    std::string bytes; // kept across the runs, so that each run reuses its room
    if (!SavePlaylist(writer, writerInput, bytes)) {
        state.SkipWithError("the save failed");
        return;
    }
    for (auto _ : state) {
        if (!SavePlaylist(writer, writerInput, bytes)) {
            state.SkipWithError("the save failed");
            return;
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
    state.counters["tracks"] = static_cast<double>(tracks);
}

// Timings are taken with a warm heap: freed memory stays with the process, so a run reuses the
// pages an earlier run of the same case touched. On a virtual machine a fresh page can take tens
// of microseconds to fault in, which would swamp the work measured; the memory mode times cold
// runs.
int RunTimings(int argc, char** argv, const std::vector<std::size_t>& sizes,
               const TempFolder& folder) {
    (void)mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max()); // 1 on success; either way
    (void)mallopt(M_MMAP_THRESHOLD, 32 << 20); // the largest the allocator takes from its heap
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        std::cerr << kUsage;
        return 2;
    }
    for (const std::size_t tracks : sizes) {
        for (const Writer writer : kWriters) {
            const std::string name = std::string(WriterName(writer)) + "/" + std::to_string(tracks);
            benchmark::RegisterBenchmark(name.c_str(), TimeWriter, writer, tracks,
                                         folder.pathFor(writer))
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            const std::string inMemory =
                std::string(WriterName(writer)) + kInMemory + "/" + std::to_string(tracks);
            benchmark::RegisterBenchmark(inMemory.c_str(), TimeSave, writer, tracks)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// ---- Peak memory ----

// A figure from /proc/self/status, in KiB; -1 when missing.
long StatusKib(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, key.size(), key) == 0) {
            return std::stol(line.substr(key.size()));
        }
    }
    return -1;
}

// Starts the resident-set peak (VmHWM) again from the current size.
bool ResetRssPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

double Milliseconds(const timespec& from, const timespec& to) {
    return (to.tv_sec - from.tv_sec) * 1e3 + (to.tv_nsec - from.tv_nsec) / 1e6;
}

// In the child: makes the input, then measures one write of it, the first this process makes
// (a cold heap: every page it touches is new); reports one line of JSON fields.
[[noreturn]] void MeasureChild(Writer writer, std::size_t tracks, const std::string& path,
                               int report) {
    StartHeapCounting();
    std::string line = "{\"ok\": false}";
    {
        const SyntheticPlaylist playlist(tracks);
        const std::string rawBytes = writer == Writer::raw ? KitFileBytes(playlist) : "";
        (void)malloc_trim(0); // hands back what making the input left free
        const bool rssReset = ResetRssPeak();
        const long rssBefore = StatusKib("VmRSS:");
        ResetHeapPeak();
        timespec wallStart{}, cpuStart{}, wallEnd{}, cpuEnd{};
        (void)clock_gettime(CLOCK_MONOTONIC, &wallStart); // these clocks cannot fail on Linux
        (void)clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuStart);
        const bool ok = WritePlaylist(writer, {playlist, rawBytes}, path);
        (void)clock_gettime(CLOCK_MONOTONIC, &wallEnd);
        (void)clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuEnd);
        const std::size_t heapPeak = HeapPeakSinceReset();
        const long rssPeak = StatusKib("VmHWM:");
        const TextShares& shares = playlist.shares();
        std::ostringstream fields;
        fields << "{\"ok\": " << (ok ? "true" : "false") << ", \"heap_peak\": " << heapPeak
               << ", \"rss_growth_kib\": " << (rssReset ? rssPeak - rssBefore : -1)
               << ", \"cold_ms\": " << Milliseconds(wallStart, wallEnd)
               << ", \"cold_cpu_ms\": " << Milliseconds(cpuStart, cpuEnd)
               << ", \"file_bytes\": " << FileBytes(path) << ", \"texts\": " << shares.texts
               << ", \"escaped\": " << shares.escaped << ", \"non_ascii\": " << shares.nonAscii
               << ", \"emoji\": " << shares.emoji << "}";
        line = fields.str();
    }
    const bool sent =
        ::write(report, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::_exit(sent ? 0 : 1);
}

std::string MeasureInChild(Writer writer, std::size_t tracks, const std::string& path) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        throw std::runtime_error("no pipe");
    }
    std::cout.flush();
    const pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error("no fork");
    }
    if (child == 0) {
        (void)::close(pipeEnds[0]);
        try {
            MeasureChild(writer, tracks, path, pipeEnds[1]);
        } catch (...) {
            ::_exit(1); // the parent reports it; nothing of the parent's may run here
        }
    }
    (void)::close(pipeEnds[1]);
    std::string line;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        line.append(buffer, static_cast<std::size_t>(got));
    }
    (void)::close(pipeEnds[0]);
    int status = 0;
    struct rusage usage {};
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0 || line.rfind("{\"ok\": true", 0) != 0) {
        throw std::runtime_error("the child measuring " + std::string(WriterName(writer)) +
                                 " failed");
    }
    (void)::unlink(path.c_str());
    // The whole child's peak, input included, as the kernel kept it (KiB on Linux).
    line.insert(line.size() - 1, ", \"max_rss_kib\": " + std::to_string(usage.ru_maxrss) +
                                     ", \"writer\": \"" + std::string(WriterName(writer)) +
                                     "\", \"tracks\": " + std::to_string(tracks));
    return line;
}

int RunMemory(const std::string& output, const std::vector<std::size_t>& sizes,
              const TempFolder& folder) {
    std::ofstream file(output);
    file << "[\n";
    const char* separator = "";
    for (const std::size_t tracks : sizes) {
        for (const Writer writer : kWriters) {
            const std::string line = MeasureInChild(writer, tracks, folder.pathFor(writer));
            std::cout << line << "\n";
            file << separator << "  " << line;
            separator = ",\n";
        }
    }
    file << "\n]\n";
    return file ? 0 : 1;
}

// ---- One run ----

// The only function callgrind counts in (--toggle-collect), so making the input is left out.
[[gnu::noinline]] bool MeasuredWrite(Writer writer, const WriterInput& input,
                                     const std::string& path) {
    return WritePlaylist(writer, input, path);
}

int RunOnce(Writer writer, std::size_t tracks, const TempFolder& folder) {
    const SyntheticPlaylist playlist(tracks);
    const std::string rawBytes = writer == Writer::raw ? KitFileBytes(playlist) : "";
    const std::string path = folder.pathFor(writer);
    if (!MeasuredWrite(writer, {playlist, rawBytes}, path)) {
        std::cerr << WriterName(writer) << ": the write failed\n";
        return 1;
    }
    std::cout << WriterName(writer) << " " << tracks << " tracks: " << FileBytes(path)
              << " bytes\n";
    return 0;
}

std::vector<std::size_t> ParseSizes(const std::string& list) {
    std::vector<std::size_t> sizes;
    std::istringstream items(list);
    for (std::string item; std::getline(items, item, ',');) {
        sizes.push_back(std::stoul(item));
    }
    return sizes;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> sizes = {1000, 10000, 100000, 1000000};
    std::string memoryOutput;
    std::string onceWriter;
    std::string folderGiven;
    std::vector<char*> rest = {argv[0]}; // what is left for Google Benchmark
    try {
        for (int at = 1; at < argc; ++at) {
            const std::string argument = argv[at];
            if (argument.rfind("--tracks=", 0) == 0) {
                sizes = ParseSizes(argument.substr(9));
            } else if (argument.rfind("--memory=", 0) == 0) {
                memoryOutput = argument.substr(9);
            } else if (argument.rfind("--once=", 0) == 0) {
                onceWriter = argument.substr(7);
            } else if (argument.rfind("--folder=", 0) == 0) {
                folderGiven = argument.substr(9);
            } else if (argument == "--help") {
                std::cout << kUsage;
                return 0;
            } else {
                rest.push_back(argv[at]);
            }
        }
        const TempFolder folder(folderGiven);
        if (!onceWriter.empty()) {
            const std::optional<Writer> writer = WriterNamed(onceWriter);
            if (!writer || sizes.size() != 1) {
                std::cerr << kUsage;
                return 2;
            }
            return RunOnce(*writer, sizes.front(), folder);
        }
        if (!memoryOutput.empty()) {
            return RunMemory(memoryOutput, sizes, folder);
        }
        int restCount = static_cast<int>(rest.size());
        rest.push_back(nullptr);
        return RunTimings(restCount, rest.data(), sizes, folder);
    } catch (const std::exception& error) {
        std::cerr << "xml_kit_bench: " << error.what() << "\n";
        return 1;
    }
}
