// The fault matrix's output paths: targets that cannot be opened for writing and a write that
// fails part way, each for the three outputs; the earlier file stays and no temporary file is
// left. Runs on the test's main thread; the program doubles as the child process that holds a
// file open without sharing (HeldFile).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "DocumentText_win.h"
#include "FaultMatrixRig_win.h"
#include "HeldFile_win.h"

namespace {

// ---------------------------------------------------------------------------------------------
// What the user sees when a file cannot be written, and what the folder holds then.

bool OpensForWriting(const std::wstring& path) {
    const FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.valid();
}

std::wstring LeafOf(const std::wstring& path) {
    return path.substr(path.find_last_of(L'\\') + 1);
}

// ---------------------------------------------------------------------------------------------
// Output paths.

// A row's staging: it may move the target.
enum class Staged { Done, Failed, NotHere };
using Staging = std::function<Staged(Rig& rig, std::wstring& target)>;
using Check = std::function<void(Rig& rig, Output output, const std::wstring& target)>;

void ExpectOldFile(Rig&, Output, const std::wstring& target) {
    EXPECT_EQ(ReadBytes(target), kOldFile);
}

TEST(FaultMatrix, OutputPathsThatCannotBeOpenedKeepWhatWasThere) {
    const struct {
        const char* fault;
        Staging stage;
        bool opens;    // the file can be written after all
        bool heldOpen; // another process holds the target without sharing during the write
        Check check;   // what is left at the target
    } rows[] = {
        {"missing folder",
         [](Rig& rig, std::wstring& target) {
             target = rig.folder.file(L"missing\\" + LeafOf(target));
             return Staged::Done;
         },
         false, false,
         [](Rig& rig, Output, const std::wstring&) {
             EXPECT_FALSE(FileExists(rig.folder.file(L"missing")));
         }},
        {"a folder at the file's path",
         [](Rig&, std::wstring& target) {
             return CreateDirectoryW(target.c_str(), nullptr) ? Staged::Done : Staged::Failed;
         },
         false, false,
         [](Rig&, Output, const std::wstring& target) {
             EXPECT_NE(GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
         }},
        {"held open by another process without sharing",
         [](Rig&, std::wstring& target) {
             WriteBytes(target, kOldFile);
             return Staged::Done;
         },
         false, true, ExpectOldFile},
        {"a read-only file",
         [](Rig&, std::wstring& target) {
             WriteBytes(target, kOldFile);
             if (!SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY)) {
                 return Staged::Failed;
             }
             if (OpensForWriting(target)) { // Wine run as root lets anyone write anything
                 (void)SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
                 return Staged::NotHere;
             }
             return Staged::Done;
         },
         false, false,
         [](Rig& rig, Output output, const std::wstring& target) {
             ExpectOldFile(rig, output, target);
             // So that the test folder can be removed.
             EXPECT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL));
         }},
        {"a path of 259 characters",
         [](Rig& rig, std::wstring& target) {
             target = rig.folder.path() + L"\\";
             target += std::wstring(259 - target.size() - 4, L'n') + L".xml";
             WriteBytes(target, kOldFile);
             return target.size() == 259u ? Staged::Done : Staged::Failed;
         },
         true, false,
         [](Rig&, Output output, const std::wstring& target) {
             EXPECT_EQ(Written(output, target), Expected(output, {kSong}, kSong));
         }},
    };
    for (const auto& row : rows) {
        for (const auto& out : kOutputs) {
            SCOPED_TRACE(std::string(row.fault) + ", " + out.name);
            Rig rig(Playing(TrackOf(kSong)));
            std::wstring& target = rig.pathOf(out.output);
            const Staged staged = row.stage(rig, target);
            ASSERT_NE(staged, Staged::Failed) << "the fault could not be staged";
            if (staged == Staged::NotHere) {
                std::printf("[ skipped ] %s, %s: the fault cannot be made here\n", row.fault,
                            out.name);
                continue;
            }
            ASSERT_TRUE(rig.start());
            {
                const std::unique_ptr<HeldFile> held =
                    row.heldOpen ? std::make_unique<HeldFile>(target) : nullptr;
                ASSERT_TRUE(held == nullptr || held->held()) << "the child never held the file";
                ASSERT_TRUE(rig.write(out.output)) << "the write never ended";
            }

            const wchar_t* const seen =
                row.opens ? (out.output == Output::NowPlaying ? nullptr : kDoneText)
                : out.output == Output::NowPlaying ? kCannotOpenNowPlayingText
                                                   : kCannotOpenExportText;
            ExpectOnlyBox(rig, out.output, seen);
            row.check(rig, out.output, target);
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
            Rig rig(Playing(TrackOf({kSong.path, huge}, huge)));
            rig.pathOf(out.output) = target;
            ASSERT_TRUE(rig.start());
            ASSERT_TRUE(rig.write(out.output)) << "the write never ended";

            ExpectOnlyBox(rig, out.output,
                          out.output == Output::NowPlaying ? nullptr : kFailedExportText);
            EXPECT_EQ(ReadBytes(target), kOldFile);
            EXPECT_EQ(NamesIn(small), (std::set<std::wstring>{L"filler.bin", LeafOf(target)}));
        } // quit writes the small not-playing form; it may well fit
        // Tidying only: the test folder takes whatever is left when it goes.
        (void)DeleteFileW(filler.c_str());
        (void)DeleteFileW(target.c_str());
    }
}

} // namespace
