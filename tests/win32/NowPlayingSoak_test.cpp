// The load that stream overlays and chat bots put on the now-playing file: track changes a little
// more than the 100 ms delay apart, each giving one write, while three readers open, read whole
// and close the file every 10 ms with the three common ways of sharing it. Every read that opens
// must be a whole document of a form written so far, and every song must reach the file with no
// box, unless the readers held the file past the busy policy's patience (a loaded machine can
// bring that about): then the write goes in place, and a read that overlaps it may find it cut,
// or its last try is refused too and the song is given up on, with a box. Once the readers are
// gone, the newest song must land. BRENVO_SOAK_CHANGES sets the number of changes (200 unless
// set).
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DocumentText_win.h"
#include "HeldFile_win.h"
#include "HostedPlugin_win.h"
#include "LargePlaylist.h"
#include "RefHost_win.h"
#include "TestFolder_win.h"

namespace {

constexpr char16_t kHead[] = u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n";
constexpr char16_t kPlayingEnd[] = u"\t</song>\n</now_playing>\n";
constexpr char16_t kTitleStart[] = u"<title>\n\t\t\tSong &amp; Title ";

int Changes() {
    const char* const set = std::getenv("BRENVO_SOAK_CHANGES");
    return set != nullptr && std::atoi(set) > 0 ? std::atoi(set) : 200;
}

// The song a whole playing form names; -1 for anything else.
int SongIn(const std::string& bytes) {
    if (bytes.rfind("\xFF\xFE", 0) != 0) {
        return -1;
    }
    const std::u16string text = Utf16FileText(bytes);
    if (text.rfind(kHead, 0) != 0 || !EndsWith(text, kPlayingEnd)) {
        return -1;
    }
    const std::size_t title = text.find(kTitleStart);
    if (title == std::u16string::npos) {
        return -1;
    }
    int song = 0;
    bool digits = false;
    for (std::size_t i = title + std::char_traits<char16_t>::length(kTitleStart);
         i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        song = song * 10 + (text[i] - u'0');
        digits = true;
    }
    return digits ? song : -1;
}

// What an error a reader's open met is called, beside its number in the counts.
const char* ErrorName(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
        return "file not found";
    case ERROR_PATH_NOT_FOUND:
        return "path not found";
    case ERROR_ACCESS_DENIED:
        return "access denied";
    case ERROR_SHARING_VIOLATION:
        return "sharing violation";
    case ERROR_LOCK_VIOLATION:
        return "lock violation";
    default:
        return "see winerror.h";
    }
}

// The songs last sent when a read that was not whole opened and when it ended: a write in place
// of a song between them may have been under way while it read.
struct TornRead {
    int sentAtOpen = 0;
    int sentAtEnd = 0;
};

struct ReaderCounts {
    int reads = 0;
    int whole = 0;
    std::vector<TornRead> torn;
    std::map<DWORD, int> failedOpens; // by error
};

// Opens, reads whole and closes the file every 10 ms until told to stop; a read is whole when it
// holds the playing form of a song sent so far.
ReaderCounts ReadUntilStopped(const std::wstring& path, DWORD sharing,
                              const std::atomic<int>& lastSent, const std::atomic<bool>& stop) {
    ReaderCounts counts;
    std::vector<char> buffer(1 << 16);
    while (!stop.load()) {
        const int sentAtOpen = lastSent.load();
        HANDLE const file =
            CreateFileW(path.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            ++counts.failedOpens[GetLastError()];
        } else {
            std::string bytes;
            DWORD read = 0;
            while (
                ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr) &&
                read > 0) {
                bytes.append(buffer.data(), read);
            }
            (void)CloseHandle(file);
            ++counts.reads;
            const int song = SongIn(bytes);
            const int sentAtEnd = lastSent.load();
            // A form written so far: of a song sent before the read ended.
            if (song >= 0 && song <= sentAtEnd) {
                ++counts.whole;
            } else {
                counts.torn.push_back({sentAtOpen, sentAtEnd});
            }
        }
        Sleep(10);
    }
    return counts;
}

TEST(NowPlayingSoak, ReadersSeeOnlyWholeDocumentsAndTheLastSongLands) {
    const int changes = Changes();
    TestFolder folder;
    const std::wstring nowPlaying = folder.file(L"nowplaying.xml");
    RefHost host(LargePlaylist(changes));
    host.answers.recordCalls = false;
    UseFolder(host, folder);
    WriteBytes(folder.file(L"plugin.ini"),
               IniSection(nowPlaying, folder.file(L"list.xml"), folder.file(L"p.xhtml")));
    ASSERT_TRUE(StartPlugin(host));

    // The first song is on disk before the readers start, so that every open finds a file.
    std::atomic<int> lastSent{0};
    host.playlist.current = 0;
    host.send(kMsgTrackChanged, 0, 0);
    ASSERT_TRUE(host.pumpUntil([&] {
        return host.workersIdle() && SongIn(ReadBytes(nowPlaying)) == 0;
    })) << "the first song never reached the file";

    std::atomic<bool> stop{false};
    const DWORD sharings[] = {FILE_SHARE_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE};
    ReaderCounts counts[3];
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back(
            [&, i] { counts[i] = ReadUntilStopped(nowPlaying, sharings[i], lastSent, stop); });
    }

    // By song: written in place (the file's index unchanged), or given up on after the writer
    // met the file held (the busy policy's end: its last try may find even a write in place
    // refused, by a reader that shares only reading).
    std::vector<bool> writtenInPlace(changes, false);
    std::vector<int> givenUpWhileHeld;
    std::size_t boxesWhileHeld = 0;
    std::string failure;
    // A line at each tenth of the run, so that a long one (make soak) shows that it goes on.
    const int progressStep = changes >= 10 ? changes / 10 : 1;
    const DWORD started = GetTickCount();
    for (int song = 1; song < changes; ++song) {
        const ULONGLONG before = FileIndex(nowPlaying);
        const std::size_t pausesBefore = host.workerPauses();
        const std::size_t boxesBefore = host.boxes().size();
        // Read when the plug-in builds the playing form, on this thread only.
        host.playlist.current = song;
        lastSent.store(song);
        host.send(kMsgTrackChanged, 0, 0);
        // The next change comes once this one's form was built and the writer is done with it,
        // and a little time has passed: about 130 ms after this one in all; a write that waits
        // for a reader comes later. This thread looks at the file only while the writer is idle,
        // so that it is never a fourth reader that the writer waits for.
        const DWORD sent = GetTickCount();
        if (!host.pumpUntil([&] {
                return host.timersSet() == 0 && host.workersIdle() && GetTickCount() - sent >= 130;
            })) {
            failure = "the writer never finished with song " + std::to_string(song);
            break;
        }
        if (SongIn(ReadBytes(nowPlaying)) == song) {
            writtenInPlace[song] = FileIndex(nowPlaying) == before;
            if (host.boxes().size() != boxesBefore) {
                failure = "a box came although song " + std::to_string(song) + " was written";
                break;
            }
        } else if (host.workerPauses() > pausesBefore) {
            givenUpWhileHeld.push_back(song);
            boxesWhileHeld += host.boxes().size() - boxesBefore;
        } else {
            failure = "song " + std::to_string(song) + " never reached the file";
            break;
        }
        if (song % progressStep == 0) {
            std::printf("soak: %d of %d track changes on disk after %lu s\n", song, changes,
                        static_cast<unsigned long>((GetTickCount() - started) / 1000));
            std::fflush(stdout);
        }
    }
    stop.store(true);
    for (std::thread& reader : readers) {
        reader.join();
    }

    ReaderCounts all;
    for (const ReaderCounts& one : counts) {
        all.reads += one.reads;
        all.whole += one.whole;
        all.torn.insert(all.torn.end(), one.torn.begin(), one.torn.end());
        for (const auto& [error, count] : one.failedOpens) {
            all.failedOpens[error] += count;
        }
    }
    const auto overlapsAWriteInPlace = [&](const TornRead& read) {
        for (int song = read.sentAtOpen; song <= read.sentAtEnd; ++song) {
            if (writtenInPlace[song]) {
                return true;
            }
        }
        return false;
    };
    const int tornBesideAWriteInPlace =
        static_cast<int>(std::count_if(all.torn.begin(), all.torn.end(), overlapsAWriteInPlace));
    const int inPlace =
        static_cast<int>(std::count(writtenInPlace.begin(), writtenInPlace.end(), true));
    std::printf("changes %d, reads %d, whole %d, torn %zu (%d beside a write in place), "
                "writes in place %d, given up on while held %zu, boxes %zu\n",
                changes, all.reads, all.whole, all.torn.size(), tornBesideAWriteInPlace, inPlace,
                givenUpWhileHeld.size(), host.boxes().size());
    for (const auto& [error, count] : all.failedOpens) {
        std::printf("opens that failed with error %lu (%s): %d\n",
                    static_cast<unsigned long>(error), ErrorName(error), count);
    }
    for (const int song : givenUpWhileHeld) {
        std::printf("song %d was given up on while the readers held the file\n", song);
    }
    EXPECT_EQ(failure, "");
    // A read that overlapped no write in place saw a file the plug-in had not finished.
    EXPECT_EQ(static_cast<int>(all.torn.size()), tornBesideAWriteInPlace);
    EXPECT_GT(all.whole, 0);
    EXPECT_EQ(host.boxes().size(), boxesWhileHeld);

    // With the readers gone, the newest song lands whatever became of the ones before it.
    host.send(kMsgTrackChanged, 0, 0);
    ASSERT_TRUE(AwaitNowPlaying(host)) << "the last write never came";
    EXPECT_EQ(SongIn(ReadBytes(nowPlaying)), lastSent.load());
    host.quit();
}

} // namespace
