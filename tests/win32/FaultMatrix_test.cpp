// The fault matrix: each row a fault of the disk, the host, the tags or the timing, staged for
// the real DLL inside the reference host, and what the user sees (the message box, or none) and
// keeps (every earlier file byte for byte, no temporary file). Runs on the test's main thread;
// the program doubles as the child process that holds a file open without sharing.
#include "DocumentText_win.h"
#include "RefHost_win.h"
#include "TestFolder_win.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::literals;

// ---------------------------------------------------------------------------------------------
// The child process: started with this switch it opens the file with no sharing at all and keeps
// it open until it is ended. Handled while the program starts, before any test runs.

constexpr wchar_t kHoldSwitch[] = L"--hold-file=";

const bool gIsHoldingChild = [] {
    const std::wstring line = GetCommandLineW();
    const std::size_t at = line.find(kHoldSwitch);
    if (at == std::wstring::npos) {
        return false;
    }
    std::wstring path = line.substr(at + std::wcslen(kHoldSwitch));
    if (!path.empty() && path.front() == L'"') {
        path = path.substr(1, path.find(L'"', 1) - 1);
    }
    HANDLE const file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ExitProcess(1);
    }
    Sleep(60000); // ended by the test long before
    ExitProcess(0);
}();

// Another process holding `path` open with share mode 0 while this object lives.
class HeldFile {
  public:
    explicit HeldFile(const std::wstring& path) {
        wchar_t self[MAX_PATH] = {};
        const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring line =
            L"\"" + std::wstring(self, length) + L"\" " + kHoldSwitch + L"\"" + path + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &child)) {
            return;
        }
        // Held once a fully sharing open meets a sharing violation.
        const ULONGLONG deadline = GetTickCount64() + 5000;
        while (GetTickCount64() < deadline &&
               WaitForSingleObject(child.hProcess, 0) != WAIT_OBJECT_0) {
            HANDLE const probe = CreateFileW(
                path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (probe == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION) {
                holding = true;
                return;
            }
            if (probe != INVALID_HANDLE_VALUE) {
                (void)CloseHandle(probe);
            }
            Sleep(10);
        }
    }
    ~HeldFile() {
        if (child.hProcess == nullptr) {
            return;
        }
        (void)TerminateProcess(child.hProcess, 0); // it may have ended already
        (void)WaitForSingleObject(child.hProcess, 5000);
        (void)CloseHandle(child.hThread);
        (void)CloseHandle(child.hProcess);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool held() const { return holding; }

  private:
    PROCESS_INFORMATION child{};
    bool holding = false;
};

// ---------------------------------------------------------------------------------------------
// The documents as their formats describe them, for the one kind of entry these rows use: a
// path and a title, every other field empty.

struct Entry {
    std::u16string path;
    std::u16string title;
    bool readable = true;
};

constexpr char16_t kDeclaration[] = u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n";

// An element at `depth` TABs: its start line, its text one TAB deeper unless empty, its end line.
std::u16string Item(int depth, const std::u16string& name, const std::u16string& text,
                    const std::u16string& attributes = u"") {
    const std::u16string tabs(depth, u'\t');
    std::u16string out = tabs + u"<" + name + attributes + u">\n";
    if (!text.empty()) {
        out += tabs + u"\t" + text + u"\n";
    }
    return out + tabs + u"</" + name + u">\n";
}

std::u16string NowPlayingText(const Entry& song, const std::u16string& comment) {
    return kDeclaration + u"<now_playing playing=\"1\" timestamp=\"*\">\n\t<song>\n"s +
           Item(2, u"title", song.title) + Item(2, u"artist", u"") + Item(2, u"album", u"") +
           Item(2, u"genre", u"") + Item(2, u"kind", u"") + Item(2, u"track", u"") +
           Item(2, u"year", u"") + Item(2, u"comments", comment) + Item(2, u"time", u"") +
           Item(2, u"bitrate", u"") + Item(2, u"composer", u"") + Item(2, u"file", song.path) +
           Item(2, u"rating", u"") + u"\t</song>\n</now_playing>\n";
}

std::u16string XspfText(const std::vector<Entry>& entries) {
    std::u16string text =
        kDeclaration + u"<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">\n"s;
    if (entries.empty()) {
        return text + u"\t<trackList/>\n</playlist>\n";
    }
    text += u"\t<trackList>\n";
    for (const Entry& entry : entries) {
        text += u"\t\t<track>\n" + Item(3, u"location", entry.path);
        if (entry.readable) {
            text += Item(3, u"album", u"") + Item(3, u"creator", u"") +
                    Item(3, u"title", entry.title) + Item(3, u"trackNum", u"") +
                    Item(3, u"duration", u"");
        }
        text += u"\t\t</track>\n";
    }
    return text + u"\t</trackList>\n</playlist>\n";
}

// Only the entry at index 0 is ever readable in these rows, so a row is always "Row_odd".
std::u16string XhtmlText(const std::vector<Entry>& entries) {
    std::u16string rows;
    for (const Entry& entry : entries) {
        if (!entry.readable) {
            continue;
        }
        rows += u"\t\t\t<tr class=\"Row_odd\">\n" + Item(4, u"td", u"", u" class=\"TrackNumber\"") +
                Item(4, u"td", entry.title, u" class=\"Title\"") +
                Item(4, u"td", u"", u" class=\"Artist\"") +
                Item(4, u"td", u"", u" class=\"Album\"") +
                Item(4, u"td", u"", u" class=\"Length\"") +
                Item(4, u"td", entry.path, u" class=\"FilePath\"") + u"\t\t\t</tr>\n";
    }
    const std::u16string table =
        rows.empty() ? u"\t\t<table class=\"Playlist\"/>\n"s
                     : u"\t\t<table class=\"Playlist\">\n" + rows + u"\t\t</table>\n";
    return kDeclaration +
           u"\t<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
           u"\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">\n"
           u"<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\">\n"
           u"\t<head>\n\t\t<title>\n\t\t\tBrenvo Exported playlist\n\t\t</title>\n"
           u"\t\t<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"/>\n"
           u"\t</head>\n\t<body>\n"s +
           table + u"\t</body>\n</html>\n";
}

Track TrackOf(const Entry& entry, const std::u16string& comment = u"") {
    Track track;
    track.path = entry.path;
    track.mediaPath = entry.path;
    track.fields = {{u"TitleTrack", entry.title}, {u"Comment", comment}};
    return track;
}

const Entry kSong{u"C:\\Music\\a.mp3", u"Title"};

// ---------------------------------------------------------------------------------------------
// What the user sees.

constexpr wchar_t kCaption[] = L"Brenvo Export";
constexpr wchar_t kDone[] = L"Done creating file.\n\nDo you want to open the file?";
constexpr wchar_t kCannotOpenNowPlaying[] = L"Failed to open file";
constexpr wchar_t kCannotOpenExport[] = L"Failed to open file for writing.";
constexpr wchar_t kFailedExport[] = L"Failed export.";
constexpr UINT kFailure = MB_ICONERROR | MB_OK;

// The three outputs, each written on its own trigger.
enum class Output { NowPlaying, Xspf, Xhtml };
const struct {
    const char* name;
    Output output;
} kOutputs[] = {
    {"now-playing", Output::NowPlaying}, {"XSPF", Output::Xspf}, {"XHTML", Output::Xhtml}};

bool IsCurrentTrackLookup(const HostCall& call) {
    return call.op == static_cast<intptr_t>(HostOp::GetTrackFile) && call.p2 == -1;
}

bool OpensForWriting(const std::wstring& path) {
    HANDLE const file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    (void)CloseHandle(file);
    return true;
}

std::wstring LeafOf(const std::wstring& path) {
    return path.substr(path.find_last_of(L'\\') + 1);
}

// One plug-in inside one reference host, with its own folder and INI file. One at a time: a
// second loaded copy would patch the host's imports twice.
class Rig {
  public:
    explicit Rig(Playlist playlist) {
        host.playlist = std::move(playlist);
        host.answers.defaultFolder = folder.path16();
        host.answers.iniPath = folder.file16(L"plugin.ini");
    }

    std::wstring& pathOf(Output output) {
        return output == Output::NowPlaying ? nowPlaying : output == Output::Xspf ? xml : html;
    }

    bool start() {
        WriteBytes(folder.file(L"plugin.ini"),
                   "[BrenvoExport]\r\nNowPlayingPath=" + Narrow(nowPlaying) + "\r\nXmlExportPath=" +
                       Narrow(xml) + "\r\nHtmlExportPath=" + Narrow(html) + "\r\n");
        return host.load() && host.describe() != nullptr && host.init() == 1;
    }

    // Runs one write of the output, up to its last message box answered (and, for an export,
    // the job ended); false when it never got there.
    bool write(Output output) {
        if (output == Output::NowPlaying) {
            std::size_t tries = lookups();
            host.send(kMsgTrackStarted, 0, 0);
            // The timer runs each try, its box included, before the loop looks again. A file that
            // another program holds is tried again every 100 ms: the write is over once none
            // follows.
            if (!host.pumpUntil([&] { return lookups() > tries; }, 5000)) {
                return false;
            }
            do {
                tries = lookups();
            } while (host.pumpUntil([&] { return lookups() > tries; }, 400));
            return true;
        }
        const std::size_t before = host.boxes().size();
        host.command(output == Output::Xspf ? 18 : 19);
        return awaitJob(before);
    }

    // Runs the player's loop until a job's last box after the first `before` is answered and
    // the job has ended.
    bool awaitJob(std::size_t before) {
        const auto finalAnswered = [&] {
            const auto boxes = host.boxes();
            return boxes.size() > before && boxes.back().answer != 0 &&
                   boxes.back().text.rfind(L"The player is not done", 0) != 0;
        };
        if (!host.pumpUntil(finalAnswered, 15000)) {
            return false;
        }
        const ThreadWatch job(host.boxes().back().thread);
        return job.opened() && host.pumpUntil([&] { return job.ended(); }, 5000);
    }

    std::size_t lookups() const {
        std::size_t count = 0;
        for (const HostCall& call : host.calls()) {
            count += IsCurrentTrackLookup(call) ? 1 : 0;
        }
        return count;
    }

    TestFolder folder;
    std::wstring nowPlaying = folder.file(L"nowplaying.xml");
    std::wstring xml = folder.file(L"list.xml");
    std::wstring html = folder.file(L"page.xhtml");
    RefHost host;
};

// The one box a write shows, as the output shows it; `text` null: no box at all.
void ExpectOnlyBox(const Rig& rig, Output output, const wchar_t* text) {
    const auto boxes = rig.host.boxes();
    if (text == nullptr) {
        EXPECT_TRUE(boxes.empty()) << Narrow(boxes.empty() ? L"" : boxes[0].text);
        return;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text);
    EXPECT_EQ(boxes[0].caption, kCaption);
    if (output == Output::NowPlaying) {
        EXPECT_EQ(boxes[0].owner, nullptr);
        EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK));
    } else {
        EXPECT_EQ(boxes[0].owner, rig.host.window());
        EXPECT_EQ(boxes[0].type, text == kDone ? static_cast<UINT>(MB_YESNO) : kFailure);
    }
}

// The output's file as the user reads it: the now-playing file with its time stamp masked.
std::string Written(Output output, const std::wstring& path) {
    const std::string bytes = ReadBytes(path);
    if (output != Output::NowPlaying || bytes.rfind("\xFF\xFE", 0) != 0) {
        return bytes;
    }
    return Utf16File(WithoutStamp(ReadUtf16File(path)));
}

std::string Expected(Output output, const std::vector<Entry>& entries, const Entry& current,
                     const std::u16string& comment = u"") {
    switch (output) {
    case Output::NowPlaying:
        return Utf16File(NowPlayingText(current, comment));
    case Output::Xspf:
        return Utf16File(XspfText(entries));
    case Output::Xhtml:
        break;
    }
    return Utf16File(XhtmlText(entries));
}

const std::string kOldFile = "\xFF\xFE<\0o\0l\0d\0/\0>\0"s;

// ---------------------------------------------------------------------------------------------
// Output paths.

enum class Stage {
    MissingFolder,
    FolderInItsPlace,
    HeldWithoutSharing,
    ReadOnlyFile,
    PathOf259Characters
};

TEST(FaultMatrix, OutputPathsThatCannotBeOpenedKeepWhatWasThere) {
    const struct {
        const char* fault;
        Stage stage;
        bool opens; // the file can be written after all
    } rows[] = {
        {"missing folder", Stage::MissingFolder, false},
        {"a folder at the file's path", Stage::FolderInItsPlace, false},
        {"held open by another process without sharing", Stage::HeldWithoutSharing, false},
        {"a read-only file", Stage::ReadOnlyFile, false},
        {"a path of 259 characters", Stage::PathOf259Characters, true},
    };
    for (const auto& row : rows) {
        for (const auto& out : kOutputs) {
            SCOPED_TRACE(std::string(row.fault) + ", " + out.name);
            Playlist playlist;
            playlist.tracks = {TrackOf(kSong)};
            playlist.current = 0;
            Rig rig(playlist);
            std::wstring& target = rig.pathOf(out.output);
            switch (row.stage) {
            case Stage::MissingFolder:
                target = rig.folder.file(L"missing\\" + LeafOf(target));
                break;
            case Stage::FolderInItsPlace:
                ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
                break;
            case Stage::HeldWithoutSharing:
                WriteBytes(target, kOldFile);
                break;
            case Stage::ReadOnlyFile:
                WriteBytes(target, kOldFile);
                ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
                if (OpensForWriting(target)) { // Wine run as root lets anyone write anything
                    (void)SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
                    std::printf("[ skipped ] %s, %s: read-only is not enforced here\n", row.fault,
                                out.name);
                    continue;
                }
                break;
            case Stage::PathOf259Characters:
                target = rig.folder.path() + L"\\";
                target += std::wstring(259 - target.size() - 4, L'n') + L".xml";
                ASSERT_EQ(target.size(), 259u);
                WriteBytes(target, kOldFile);
                break;
            }
            ASSERT_TRUE(rig.start());
            {
                const std::unique_ptr<HeldFile> held = row.stage == Stage::HeldWithoutSharing
                                                           ? std::make_unique<HeldFile>(target)
                                                           : nullptr;
                ASSERT_TRUE(held == nullptr || held->held()) << "the child never held the file";
                ASSERT_TRUE(rig.write(out.output));
            }

            const wchar_t* const seen = row.opens
                                            ? (out.output == Output::NowPlaying ? nullptr : kDone)
                                        : out.output == Output::NowPlaying ? kCannotOpenNowPlaying
                                                                           : kCannotOpenExport;
            ExpectOnlyBox(rig, out.output, seen);
            switch (row.stage) {
            case Stage::MissingFolder:
                EXPECT_FALSE(FileExists(rig.folder.file(L"missing")));
                break;
            case Stage::FolderInItsPlace:
                EXPECT_NE(GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
                break;
            case Stage::HeldWithoutSharing:
                EXPECT_EQ(ReadBytes(target), kOldFile);
                break;
            case Stage::ReadOnlyFile:
                EXPECT_EQ(ReadBytes(target), kOldFile);
                // So that the test folder can be removed.
                EXPECT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL));
                break;
            case Stage::PathOf259Characters:
                EXPECT_EQ(Written(out.output, target), Expected(out.output, {kSong}, kSong));
                break;
            }
            // Nothing beside the INI file and the target: no temporary file was left.
            std::set<std::wstring> left = NamesIn(rig.folder.path());
            left.erase(L"plugin.ini");
            left.erase(LeafOf(target));
            EXPECT_TRUE(left.empty()) << Narrow(*left.begin());
            EXPECT_EQ(rig.host.mediaInfoCreated(), rig.host.mediaInfoReleased());
        }
    }
}

// A write that fails part way: the small file system that the test rig mounts (BRENVO_SMALL_FS)
// filled but for a few KiB, and each output made far bigger than that.
TEST(FaultMatrix, WriteFailingPartWayKeepsTheOldFileAndLeavesNoTemporary) {
    const char* const mounted = std::getenv("BRENVO_SMALL_FS");
    if (mounted == nullptr || *mounted == '\0') {
        GTEST_SKIP() << "BRENVO_SMALL_FS is not set";
    }
    std::wstring small(mounted, mounted + std::strlen(mounted));
    for (wchar_t& c : small) {
        c = c == L'/' ? L'\\' : c;
    }
    ULARGE_INTEGER free{};
    ULARGE_INTEGER total{};
    if (!GetDiskFreeSpaceExW(small.c_str(), &free, &total, nullptr) ||
        total.QuadPart > 1024 * 1024) {
        GTEST_SKIP() << "no small file system at " << mounted;
    }
    const std::u16string huge(1024 * 1024, u'c'); // 2 MiB of text in any of the three files
    for (const auto& out : kOutputs) {
        SCOPED_TRACE(out.name);
        const std::wstring filler = small + L"\\filler.bin";
        const std::wstring target =
            small + L"\\" + (out.output == Output::NowPlaying ? L"np.xml" : L"export.xml");
        WriteBytes(target, kOldFile);
        ASSERT_TRUE(GetDiskFreeSpaceExW(small.c_str(), &free, nullptr, nullptr));
        ASSERT_GT(free.QuadPart, 16u * 1024);
        WriteBytes(filler, std::string(static_cast<std::size_t>(free.QuadPart - 12 * 1024), 'f'));
        {
            Playlist playlist;
            playlist.tracks = {TrackOf({kSong.path, huge}, huge)};
            playlist.current = 0;
            Rig rig(playlist);
            rig.pathOf(out.output) = target;
            ASSERT_TRUE(rig.start());
            ASSERT_TRUE(rig.write(out.output));

            ExpectOnlyBox(rig, out.output,
                          out.output == Output::NowPlaying ? nullptr : kFailedExport);
            EXPECT_EQ(ReadBytes(target), kOldFile);
            EXPECT_EQ(NamesIn(small), (std::set<std::wstring>{L"filler.bin", LeafOf(target)}));
        } // quit writes the small not-playing form; it may well fit
        (void)DeleteFileW(filler.c_str());
        (void)DeleteFileW(target.c_str());
    }
}

// ---------------------------------------------------------------------------------------------
// The host.

TEST(FaultMatrix, HostFaultsGiveWellFormedFilesWithTheDocumentedContent) {
    const Entry unread{kSong.path, u"", false};
    const Entry blank{kSong.path, u""};
    const std::u16string full259 = [] {
        std::u16string path;
        for (int i = 0; i < 259; ++i) {
            path.push_back(u"C:\\x"[i % 4]);
        }
        return path;
    }();
    const auto reportAll = [](Playlist& playlist, int length) {
        for (const char16_t* name : {u"TitleTrack", u"ArtistTrack", u"TitleAlbum", u"GenreTrack",
                                     u"ContentType", u"TrackNumber", u"YearTrack", u"Comment",
                                     u"DurationMS", u"Bitrate", u"Composer", u"Rating"}) {
            playlist.tracks[0].reportedLengths[name] = length;
        }
    };
    const struct {
        const char* fault;
        std::function<void(Playlist&)> stage;
        std::vector<Entry> exported; // what both exports hold
        bool nowPlayingWritten;      // false: the old file stays
        Entry current;               // what the now-playing file shows when written
    } rows[] = {
        {"CreateMediaInfo gives null",
         [](Playlist& p) { p.tracks[0].creatable = false; },
         {unread},
         false,
         {}},
        {"Read fails", [](Playlist& p) { p.tracks[0].readable = false; }, {unread}, false, {}},
        {"GetField reports -5", [&](Playlist& p) { reportAll(p, -5); }, {blank}, true, blank},
        {"GetField reports 0", [&](Playlist& p) { reportAll(p, 0); }, {blank}, true, blank},
        {"GetField reports 0x7fffffff",
         [&](Playlist& p) { reportAll(p, 0x7fffffff); },
         {blank},
         true,
         blank},
        {"GetTrackFile fails for every entry",
         [](Playlist& p) {
             p.tracks.push_back(p.tracks[0]);
             p.tracks[0].hasPath = false;
             p.tracks[1].hasPath = false;
         },
         {},
         false,
         {}},
        {"negative playlist count",
         [](Playlist& p) {
             p.countOverride = true;
             p.countValue = -3;
         },
         {},
         true,
         kSong},
        {"path filling all 260 characters unterminated",
         [](Playlist& p) {
             p.tracks[0].path = u"C:\\x";
             p.tracks[0].unterminated = true;
         },
         {{full259, u"", false}},
         false,
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        Playlist playlist;
        playlist.tracks = {TrackOf(kSong)};
        playlist.current = 0;
        row.stage(playlist);
        Rig rig(playlist);
        WriteBytes(rig.nowPlaying, kOldFile);
        ASSERT_TRUE(rig.start());
        for (const auto& out : kOutputs) {
            SCOPED_TRACE(out.name);
            ASSERT_TRUE(rig.write(out.output));
            if (out.output == Output::NowPlaying && !row.nowPlayingWritten) {
                EXPECT_EQ(ReadBytes(rig.nowPlaying), kOldFile);
                continue;
            }
            EXPECT_EQ(Written(out.output, rig.pathOf(out.output)),
                      Expected(out.output, row.exported, row.current));
        }
        const auto boxes = rig.host.boxes();
        ASSERT_EQ(boxes.size(), 2u); // the two questions, answered No
        EXPECT_EQ(boxes[0].text, kDone);
        EXPECT_EQ(boxes[1].text, kDone);
        EXPECT_EQ(rig.host.mediaInfoCreated(), rig.host.mediaInfoReleased());
        EXPECT_EQ(rig.host.mediaInfoReleasedTwice(), 0);
    }
}

// ---------------------------------------------------------------------------------------------
// The tags: forbidden characters become U+FFFD, everything else is written as it came.

TEST(FaultMatrix, TagsWithForbiddenCharactersStayWellFormed) {
    const std::u16string high(1, char16_t{0xD800});
    const std::u16string low(1, char16_t{0xDC00});
    const std::u16string mib(1024 * 1024, u'm');
    const struct {
        const char* fault;
        std::u16string tag;     // the title and the comment the host gives
        std::u16string written; // what the files hold instead
    } rows[] = {
        {"unpaired high surrogate", u"a" + high + u"b", u"a\uFFFDb"},
        {"unpaired low surrogate", u"a" + low + u"b", u"a\uFFFDb"},
        {"high surrogate at the end", u"ab" + high, u"ab\uFFFD"},
        {"reversed pair", low + high, u"\uFFFD\uFFFD"},
        {"a proper pair stays", u"\U0001F389", u"\U0001F389"},
        {"C0 controls",
         u"a\x01"
         u"b\x1F"
         u"c\x0B",
         u"a\uFFFDb\uFFFDc\uFFFD"},
        {"U+FFFE and U+FFFF", u"a\uFFFE\uFFFF", u"a\uFFFD\uFFFD"},
        {"1 MiB", mib, mib},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        Playlist playlist;
        playlist.tracks = {TrackOf({kSong.path, row.tag}, row.tag)};
        playlist.current = 0;
        Rig rig(playlist);
        ASSERT_TRUE(rig.start());
        const Entry written{kSong.path, row.written};
        for (const auto& out : kOutputs) {
            SCOPED_TRACE(out.name);
            ASSERT_TRUE(rig.write(out.output));
            EXPECT_TRUE(Written(out.output, rig.pathOf(out.output)) ==
                        Expected(out.output, {written}, written, row.written));
        }
        EXPECT_EQ(rig.host.boxes().size(), 2u);
    }
}

// ---------------------------------------------------------------------------------------------
// The timing.

TEST(FaultMatrix, TenThousandNotificationsInBurstsGiveFewWholeWrites) {
    Playlist playlist;
    playlist.tracks = {TrackOf(kSong)};
    playlist.current = 0;
    Rig rig(playlist);
    ASSERT_TRUE(rig.start());
    const std::string whole = Expected(Output::NowPlaying, {}, kSong);
    constexpr int kBursts = 100;
    int torn = 0;
    for (int burst = 0; burst < kBursts; ++burst) {
        for (int i = 0; i < 100; ++i) {
            rig.host.send(i % 2 == 0 ? kMsgTrackStarted : kMsgTrackChanged, 0, 0);
        }
        rig.host.pump(burst % 10 == 9 ? 250 : 10); // now and then long enough for the timer
        if (FileExists(rig.nowPlaying) && Written(Output::NowPlaying, rig.nowPlaying) != whole) {
            ++torn;
        }
    }
    rig.host.pump(300);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(Written(Output::NowPlaying, rig.nowPlaying), whole);
    EXPECT_GE(rig.lookups(), 1u);
    EXPECT_LE(rig.lookups(), static_cast<std::size_t>(kBursts)); // at most one per burst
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
        {"XSPF polling for readiness", 18, Waiting::Polling},
        {"XHTML polling for readiness", 19, Waiting::Polling},
        {"XSPF notice open", 18, Waiting::OnTheNotice},
        {"XHTML notice open", 19, Waiting::OnTheNotice},
        {"XSPF question open", 18, Waiting::OnTheQuestion},
        {"XHTML question open", 19, Waiting::OnTheQuestion},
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
        ASSERT_TRUE(rig.host.pumpUntil([&] {
            const auto boxes = rig.host.boxes();
            return !boxes.empty() && boxes[0].box != nullptr &&
                   (row.waiting != Waiting::Polling || boxes[0].answer != 0);
        }));
        rig.host.pump(row.waiting == Waiting::Polling ? 700 : 0); // into the sleep between polls

        const ULONGLONG before = GetTickCount64();
        rig.host.quit();
        EXPECT_LT(GetTickCount64() - before, 5000u);
        const auto boxes = rig.host.boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].answer, 0); // closed
        EXPECT_FALSE(IsWindow(boxes[0].box));
        EXPECT_TRUE(rig.host.shellCalls().empty());
        rig.host.unload();
        rig.host.pump(300);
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
    rig.host.command(18);
    ASSERT_TRUE(rig.host.pumpUntil([&] { return rig.host.heldCalls() == 1; }));

    const UINT_PTR timer = SetTimer(nullptr, 0, 20, BrowseXmlPathThenOk);
    ASSERT_NE(timer, 0u);
    rig.host.command(20); // modal until the timer's OK
    ASSERT_NE(gDialogSeen, nullptr);
    EXPECT_EQ(rig.host.saveDialogs().size(), 1u);
    rig.host.releaseHeldCalls();
    ASSERT_TRUE(rig.awaitJob(0));

    ExpectOnlyBox(rig, Output::Xspf, kDone);
    const auto shell = rig.host.shellCalls();
    ASSERT_EQ(shell.size(), 1u);
    EXPECT_EQ(shell[0].file, replaced);
    EXPECT_EQ(ReadBytes(replaced), Expected(Output::Xspf, {kSong}, kSong));
    EXPECT_FALSE(FileExists(rig.xml));
}

TEST(FaultMatrix, FreeLibraryRightAfterQuitWithJobsHavingRun) {
    Playlist playlist;
    playlist.tracks = {TrackOf(kSong)};
    playlist.current = 0;
    Rig rig(playlist);
    ASSERT_TRUE(rig.start());
    for (const auto& out : kOutputs) {
        ASSERT_TRUE(rig.write(out.output));
    }
    rig.host.send(kMsgTrackChanged, 0, 0); // a timer pending at quit as well
    rig.host.quit();
    rig.host.unload();
    EXPECT_EQ(GetModuleHandleW(L"BrenvoExport.dll"), nullptr);
    rig.host.pump(1000); // anything left behind would run into unmapped code now
    EXPECT_FALSE(rig.host.calledAfterQuit());
    EXPECT_EQ(Written(Output::Xspf, rig.xml), Expected(Output::Xspf, {kSong}, kSong));
    EXPECT_EQ(Written(Output::Xhtml, rig.html), Expected(Output::Xhtml, {kSong}, kSong));
}

} // namespace
