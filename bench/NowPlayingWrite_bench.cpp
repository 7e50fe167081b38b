// What one now-playing update costs once its timer has expired: the record for the current
// track, the time stamp, the playing form's tree and its save through the real file sink, up to
// the file being replaced. Also the same without the file, to show what the disk adds.
// Single-threaded, on the main thread; the host is the native tests' fake.
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "FakeHost.h"
#include "FakeSongs.h"
#include "nowplaying/NowPlayingDocument.h"
#include "nowplaying/Timestamp.h"
#include "settings/ExportSettings.h"
#include "track/SongInfo.h"
#include "xml/XmlFileSave.h"
#include "xml/XmlNodeHandle.h"
#include "xml/XmlSink.h"

namespace {

// A song as players tag it: short texts, a few accented letters, a long-ish path.
FakeTrack TypicalSong() {
    return TaggedSong(u"C:\\Users\\listener\\Music\\Café Société\\Déjà vu\\02 Élan vital.flac",
                      {u"Élan vital", u"Café Société", u"Déjà vu & Après", u"Chanson",
                       u"audio/flac", u"2", u"2021", u"Remastered 2021, from the original tapes",
                       u"261234", u"1041", u"Zoë Ängström", u"5"});
}

// The plug-in's time stamp, read the way it reads it on Windows: clock, local and UTC forms.
void Stamp(char16_t* buffer) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    std::tm utc{};
    if (localtime_r(&now, &local) == nullptr || gmtime_r(&now, &utc) == nullptr) {
        return;
    }
    FormatTimestampAt(local, UtcOffsetMinutes(local, utc), buffer, kTimestampChars);
}

class CountingSink final : public XmlSink {
  public:
    bool write(const char16_t*, std::size_t count) override {
        units += count;
        return true;
    }
    std::size_t units = 0;
};

struct Folder {
    Folder() {
        const char* const base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != 0 ? base : "/tmp") +
                              "/brenvo-now-playing.XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
            path = pattern;
        }
    }
    ~Folder() {
        std::error_code ignored; // a folder left in TMPDIR is no reason to fail the run
        std::filesystem::remove_all(path, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    std::string path;
};

void BM_NowPlayingWrite(benchmark::State& state) {
    FakeHost host;
    host.tracks = {TypicalSong()};
    host.current = 0;
    host.recordFieldCalls = false;
    const Folder folder;
    if (folder.path.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string file = folder.path + "/nowplaying.xml";
    gExportSettings.replace(SettingId::NowPlayingPath, std::u16string(file.begin(), file.end()));

    for (auto _ : state) {
        SongInfo song;
        char16_t timestamp[kTimestampChars] = {};
        Stamp(timestamp);
        const XmlNodeHandle root = BuildPlayingTree(song, timestamp);
        // Saved as the now-playing writer saves it: replaced whole, not flushed.
        FileSaveOptions options;
        options.flush = FileSink::Flush::LeftToSystem;
        if (SaveTreeToFile(root, gExportSettings.copy(SettingId::NowPlayingPath),
                           XmlLayout::indented, options) != SaveResult::Saved) {
            state.SkipWithError("the save failed");
            return;
        }
        song.Close();
    }
    state.counters["file_bytes"] =
        static_cast<double>(std::filesystem::file_size(std::filesystem::path(file)));
}
BENCHMARK(BM_NowPlayingWrite)->Unit(benchmark::kMicrosecond);

void BM_NowPlayingBuildOnly(benchmark::State& state) {
    FakeHost host;
    host.tracks = {TypicalSong()};
    host.current = 0;
    host.recordFieldCalls = false;
    for (auto _ : state) {
        SongInfo song;
        char16_t timestamp[kTimestampChars] = {};
        Stamp(timestamp);
        const XmlNodeHandle root = BuildPlayingTree(song, timestamp);
        CountingSink sink;
        (void)root.save(sink, XmlLayout::indented);
        benchmark::DoNotOptimize(sink.units);
        song.Close();
    }
}
BENCHMARK(BM_NowPlayingBuildOnly)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
