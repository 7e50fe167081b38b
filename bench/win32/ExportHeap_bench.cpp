// On demand, not a test: both exports of a large playlist (1,000,000 entries unless told) through
// the reference host, beside the host's own copy of that playlist, with the plug-in's peak heap
// per entry during each export and both files compared byte for byte with their text written out
// here. Built for i686 it shows whether the shipped DLL fits them in a 32-bit address space.
// Runs on the host's thread; the counters also run on the export job's thread.
// Usage: export_heap_bench [entries]
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "BenchClock_win.h"
#include "ImportPatch_win.h"
#include "LargePlaylist.h"
#include "RefHost_win.h"
#include "TestFolder_win.h"

namespace {

// ---- The plug-in's heap, counted at its imports of the C runtime's allocation functions ----

using MallocFn = void*(__cdecl*)(std::size_t);
using CallocFn = void*(__cdecl*)(std::size_t, std::size_t);
using ReallocFn = void*(__cdecl*)(void*, std::size_t);
using FreeFn = void(__cdecl*)(void*);
using SizeFn = std::size_t(__cdecl*)(void*);

MallocFn gMalloc = nullptr;
CallocFn gCalloc = nullptr;
ReallocFn gRealloc = nullptr;
FreeFn gFree = nullptr;
SizeFn gBlockSize = nullptr;
std::atomic<long long> gLive{0}; // bytes the plug-in holds; blocks from before the patch go below
std::atomic<long long> gPeak{0};

void Grew(std::size_t bytes) noexcept {
    const long long live = gLive.fetch_add(static_cast<long long>(bytes)) + bytes;
    long long peak = gPeak.load();
    while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
    }
}

void Shrank(void* block) noexcept {
    if (block != nullptr) {
        gLive.fetch_sub(static_cast<long long>(gBlockSize(block)));
    }
}

void* __cdecl CountedMalloc(std::size_t size) {
    void* const block = gMalloc(size);
    if (block != nullptr) {
        Grew(gBlockSize(block));
    }
    return block;
}

void* __cdecl CountedCalloc(std::size_t count, std::size_t size) {
    void* const block = gCalloc(count, size);
    if (block != nullptr) {
        Grew(gBlockSize(block));
    }
    return block;
}

void* __cdecl CountedRealloc(void* old, std::size_t size) {
    const std::size_t oldSize = old != nullptr ? gBlockSize(old) : 0;
    void* const block = gRealloc(old, size);
    if (block != nullptr || size == 0) {
        gLive.fetch_sub(static_cast<long long>(oldSize)); // the old block is gone
        if (block != nullptr) {
            Grew(gBlockSize(block));
        }
    }
    return block;
}

void __cdecl CountedFree(void* block) {
    Shrank(block);
    gFree(block);
}

// False when the plug-in imports its allocation functions from no runtime known here.
bool CountPluginHeap(HMODULE plugin) {
    for (const char* runtime : {"msvcrt.dll", "ucrtbase.dll", "api-ms-win-crt-heap-l1-1-0.dll"}) {
        const HMODULE library = GetModuleHandleA(runtime);
        void* const malloced =
            PatchImport(plugin, runtime, "malloc", reinterpret_cast<void*>(&CountedMalloc));
        if (library == nullptr || malloced == nullptr) {
            continue;
        }
        gMalloc = reinterpret_cast<MallocFn>(malloced);
        gBlockSize =
            reinterpret_cast<SizeFn>(reinterpret_cast<void*>(GetProcAddress(library, "_msize")));
        gCalloc =
            reinterpret_cast<CallocFn>(reinterpret_cast<void*>(GetProcAddress(library, "calloc")));
        gRealloc = reinterpret_cast<ReallocFn>(
            reinterpret_cast<void*>(GetProcAddress(library, "realloc")));
        gFree = reinterpret_cast<FreeFn>(reinterpret_cast<void*>(GetProcAddress(library, "free")));
        if (gBlockSize == nullptr || gCalloc == nullptr || gRealloc == nullptr ||
            gFree == nullptr) {
            return false;
        }
        // Those the plug-in does not import it cannot call.
        (void)PatchImport(plugin, runtime, "calloc", reinterpret_cast<void*>(&CountedCalloc));
        (void)PatchImport(plugin, runtime, "realloc", reinterpret_cast<void*>(&CountedRealloc));
        (void)PatchImport(plugin, runtime, "free", reinterpret_cast<void*>(&CountedFree));
        return true;
    }
    return false;
}

// ---- The files as they must read, entry by entry ----

constexpr char16_t kXspfHead[] = u"\uFEFF<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
                                 u"<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">\n"
                                 u"\t<trackList>\n";
constexpr char16_t kXspfTail[] = u"\t</trackList>\n</playlist>\n";
constexpr char16_t kXhtmlHead[] =
    u"\uFEFF<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
    u"\t<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
    u"\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">\n"
    u"<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\">\n"
    u"\t<head>\n\t\t<title>\n\t\t\tBrenvo Exported playlist\n\t\t</title>\n"
    u"\t\t<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"/>\n"
    u"\t</head>\n\t<body>\n\t\t<table class=\"Playlist\">\n";
constexpr char16_t kXhtmlTail[] = u"\t\t</table>\n\t</body>\n</html>\n";

// Reads a UTF-16LE file in pieces and compares it with expected text handed in pieces, so that
// neither the file nor its expected text is ever held whole.
class FileComparison {
  public:
    explicit FileComparison(const std::wstring& path)
        : file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr)) {}
    ~FileComparison() {
        if (file != INVALID_HANDLE_VALUE) {
            (void)CloseHandle(file);
        }
    }
    FileComparison(const FileComparison&) = delete;
    FileComparison& operator=(const FileComparison&) = delete;

    // False from the first difference on; `where` names the piece that differed.
    bool expect(const std::u16string& text, const std::string& where) {
        for (std::size_t at = 0; same && at < text.size(); ++at) {
            char16_t unit = 0;
            if (!next(unit) || unit != text[at]) {
                same = false;
                firstDifference = where;
            }
        }
        return same;
    }

    // True when the file ended where the expected text did.
    bool endsHere() {
        char16_t unit = 0;
        if (same && next(unit)) {
            same = false;
            firstDifference = "after the end";
        }
        return same;
    }

    const std::string& difference() const { return firstDifference; }

  private:
    bool next(char16_t& unit) {
        if (at == got) {
            DWORD read = 0;
            if (file == INVALID_HANDLE_VALUE ||
                !ReadFile(file, buffer, sizeof(buffer), &read, nullptr) || read < 2) {
                return false;
            }
            at = 0;
            got = read / 2; // a file of whole units; an odd last byte shows as a difference
        }
        unit = static_cast<char16_t>(buffer[2 * at] | buffer[2 * at + 1] << 8);
        ++at;
        return true;
    }

    HANDLE file;
    unsigned char buffer[1 << 20];
    std::size_t at = 0;
    std::size_t got = 0;
    bool same = true;
    std::string firstDifference;
};

template <typename Entry>
bool FileReads(const std::wstring& path, const char16_t* head, Entry entry, const char16_t* tail,
               int entries) {
    auto comparison = std::make_unique<FileComparison>(path);
    bool same = comparison->expect(head, "the head");
    for (int i = 0; same && i < entries; ++i) {
        same = comparison->expect(entry(i), "entry " + std::to_string(i));
    }
    same = same && comparison->expect(tail, "the tail") && comparison->endsHere();
    if (!same) {
        std::printf("        the file differs from its expected text at %s\n",
                    comparison->difference().c_str());
    }
    return same;
}

// One export: true when it reported success. Prints its time, its peak heap and the result.
bool Export(RefHost& host, int command, const char* name, int entries) {
    const std::size_t box = host.boxesShown();
    const int walkedBefore = host.mediaInfoCreated();
    const long long before = gLive.load();
    gPeak.store(before);
    const LARGE_INTEGER start = Now();
    host.command(command);
    const bool shown = host.pumpUntil([&] { return host.boxesShown() > box; }, 3600000);
    const LARGE_INTEGER end = Now();
    const bool answered = shown && host.pumpUntil([&] { return host.boxes()[box].answer != 0; });
    const std::wstring text = answered ? host.boxes()[box].text : L"(no report)";
    // One media object per entry walked: a failed export tells how far it came.
    const int walked = host.mediaInfoCreated() - walkedBefore;
    const double mebibyte = 1024.0 * 1024.0;
    const double peak = static_cast<double>(gPeak.load() - before);
    std::printf("%-6s %7.1f s, %d of %d entries walked, plug-in heap peak %7.1f MiB (%5.0f bytes "
                "an entry walked), left after %lld bytes; report: %ls\n",
                name, Seconds(start, end), walked, entries, peak / mebibyte,
                walked > 0 ? peak / walked : 0.0, gLive.load() - before,
                text.substr(0, text.find(L'\n')).c_str());
    return text.rfind(L"Done creating file.", 0) == 0;
}

} // namespace

int main(int argc, char** argv) {
    const int entries = argc > 1 ? std::atoi(argv[1]) : 1000000;
    TestFolder folder;
    const std::wstring xml = folder.file(L"Playlist.xml");
    const std::wstring html = folder.file(L"Playlist.xhtml");

    RefHost host(LargePlaylist(entries));
    // No INI file: both exports go to their default names in the host's default folder.
    host.answers.iniPath = folder.file16(L"plugin.ini");
    host.answers.defaultFolder = folder.path16();
    host.answers.recordCalls = false;
    if (!host.load() || !CountPluginHeap(host.module()) || host.describe() == nullptr ||
        host.init() != 1) {
        std::fprintf(stderr, "cannot start the plug-in with its heap counted\n");
        return 1;
    }
    std::printf("%d entries, %d-bit process\n", entries, static_cast<int>(sizeof(void*) * 8));
    const bool xspf = Export(host, kMenuExportXml, "XSPF", entries);
    const bool xspfSame = xspf && FileReads(xml, kXspfHead, XspfTrack, kXspfTail, entries);
    const bool xhtml = Export(host, kMenuExportHtml, "XHTML", entries);
    const bool xhtmlSame = xhtml && FileReads(html, kXhtmlHead, XhtmlRow, kXhtmlTail, entries);
    host.quit();
    const bool balanced = host.mediaInfoCreated() == host.mediaInfoReleased();
    const auto verdict = [](bool written, bool same) {
        return !written ? "not written" : same ? "byte-exact" : "NOT as expected";
    };
    std::printf("files: XSPF %s, XHTML %s; MediaInfo objects: %d made, %d released\n",
                verdict(xspf, xspfSame), verdict(xhtml, xhtmlSame), host.mediaInfoCreated(),
                host.mediaInfoReleased());
    return xspfSame && xhtmlSame && balanced ? 0 : 1;
}
