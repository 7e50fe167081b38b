// Saving to real files through the file sink on the POSIX file calls: the exact bytes on disk, and
// for each way a save can fail, the result code, the old file byte for byte and no temporary file
// left behind.
// Runs on the test's own thread; each test works in a fresh folder of its own.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ScratchFolder.h"
#include "files/FileSink.h"
#include "xml/XmlNodeHandle.h"
#include "xml/XmlStringSink.h"

namespace {

using namespace std::literals;

std::u16string Wide(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

std::string ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

std::string LittleEndian(std::u16string_view text) {
    std::string bytes;
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// A tree whose saved text (about 7 MB) is far larger than the save's buffer and than the stretch
// after which the sink asks for its bytes to be written out.
XmlNodeHandle LargeTree() {
    XmlNodeHandle root = createRootNode(u"list", false);
    for (int index = 0; index < 100000; ++index) {
        root.appendElement(u"item").appendText(u"a text & more");
    }
    return root;
}

// For the saves that replace the target: the size is asked for only in place.
const FileSink::DocumentBytes kUnmeasured = [] { return std::uint64_t{0}; };

class FileSinkPosix : public ::testing::Test {
  protected:
    std::string at(const std::string& name) const { return scratch.at(name); }
    std::vector<std::string> entries() const { return scratch.entries(); }

    ScratchFolder scratch;
    const std::string& folder = scratch.path();
};

TEST_F(FileSinkPosix, WritesByteOrderMarkAndLittleEndianText) {
    XmlNodeHandle root = createRootNode(u"xml", true);
    root.appendElement(u"\u00E9").appendText(u"\U0001F600");

    ASSERT_EQ(SaveResult{root.saveToFile(Wide(at("out.xml")), true)}, SaveResult::Saved);
    EXPECT_EQ(ReadBytes(at("out.xml")), "\xFF\xFE"
                                        "<\0?\0x\0m\0l\0?\0>\0\n\0"
                                        "<\0\xE9\0>\0\n\0"
                                        "\t\0\x3D\xD8\x00\xDE\n\0"
                                        "<\0/\0\xE9\0>\0\n\0"s);
    EXPECT_EQ(entries(), std::vector<std::string>{"out.xml"});
}

TEST_F(FileSinkPosix, FileHoldsExactlyWhatSaveStreams) {
    const XmlNodeHandle root = LargeTree();
    XmlStringSink sink;
    ASSERT_TRUE(root.save(sink, XmlLayout::indented));

    ASSERT_EQ(SaveResult{root.saveToFile(Wide(at("out.xml")), true)}, SaveResult::Saved);
    EXPECT_EQ(ReadBytes(at("out.xml")), "\xFF\xFE" + LittleEndian(sink.text));
}

TEST_F(FileSinkPosix, ReplacesAnOldFileAndKeepsItsPermissions) {
    WriteBytes(at("old.xml"), "the old text, longer than the new one");
    ASSERT_EQ(chmod(at("old.xml").c_str(), 0604), 0);
    const XmlNodeHandle root = createRootNode(u"a", false);

    ASSERT_EQ(SaveResult{root.saveToFile(Wide(at("old.xml")), true)}, SaveResult::Saved);
    EXPECT_EQ(ReadBytes(at("old.xml")),
              "\xFF\xFE" + LittleEndian(u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<a/>\n"));
    struct stat status {};
    ASSERT_EQ(stat(at("old.xml").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0604u);
    EXPECT_EQ(entries(), std::vector<std::string>{"old.xml"});
}

TEST_F(FileSinkPosix, NewFileIsReadableLikeAnyNewFile) {
    const mode_t saved = umask(027);
    const SaveResult result{createRootNode(u"a", false).saveToFile(Wide(at("new.xml")), true)};
    umask(saved);
    ASSERT_EQ(result, SaveResult::Saved);

    struct stat status {};
    ASSERT_EQ(stat(at("new.xml").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_F(FileSinkPosix, NamesAreWrittenInUtf8) {
    ASSERT_EQ(SaveResult{createRootNode(u"a", false)
                             .saveToFile(Wide(folder) + u"/M\u00FCsik \U0001F3B5.xml", true)},
              SaveResult::Saved);
    EXPECT_EQ(entries(), std::vector<std::string>{"M\xC3\xBCsik \xF0\x9F\x8E\xB5.xml"});
}

TEST_F(FileSinkPosix, BareNameGoesToTheCurrentFolder) {
    char* const previous = getcwd(nullptr, 0);
    ASSERT_NE(previous, nullptr);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    const SaveResult result{createRootNode(u"a", false).saveToFile(u"bare.xml", true)};
    EXPECT_EQ(chdir(previous), 0);
    std::free(previous);

    EXPECT_EQ(result, SaveResult::Saved);
    EXPECT_EQ(entries(), std::vector<std::string>{"bare.xml"});
}

TEST_F(FileSinkPosix, CannotOpenLeavesEverythingAsItWas) {
    WriteBytes(at("old.xml"), "old");
    ASSERT_EQ(mkdir(at("folder.xml").c_str(), 0755), 0);
    WriteBytes(at("folder.xml/inside"), "inside");
    const XmlNodeHandle root = createRootNode(u"a", false);

    const struct {
        const char* what;
        std::u16string path;
    } cases[] = {
        {"empty path", u""},
        {"missing folder", Wide(at("missing/out.xml"))},
        {"folder at the path", Wide(at("folder.xml"))},
        {"folder at the path, with a slash", Wide(at("folder.xml/"))},
        {"a file where a folder should be", Wide(at("old.xml/out.xml"))},
        {"NUL inside the path", Wide(at("old.xml")) + u"\0.bak"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SaveResult{root.saveToFile(c.path, true)}, SaveResult::CannotOpen);
        EXPECT_EQ(entries(), (std::vector<std::string>{"folder.xml", "old.xml"}));
        EXPECT_EQ(ReadBytes(at("old.xml")), "old");
        EXPECT_EQ(ReadBytes(at("folder.xml/inside")), "inside");
    }
}

// A file size limit makes the kernel refuse the write with EFBIG: in the first buffer, part way,
// or after the first stretch of the file was already sent on to the disk.
TEST_F(FileSinkPosix, FailedWriteKeepsTheOldFile) {
    const std::string old = "<old>the previous document</old>";
    WriteBytes(at("old.xml"), old);
    const XmlNodeHandle root = LargeTree();

    for (const rlim_t limit : {rlim_t{1000}, rlim_t{200000}, rlim_t{6000000}}) {
        SCOPED_TRACE(limit);
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = limit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const SaveResult result{root.saveToFile(Wide(at("old.xml")), true)};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
        std::signal(SIGXFSZ, previousHandler);

        EXPECT_EQ(result, SaveResult::WriteFailed);
        EXPECT_EQ(ReadBytes(at("old.xml")), old);
        EXPECT_EQ(entries(), std::vector<std::string>{"old.xml"});
    }
}

TEST_F(FileSinkPosix, FailedReplaceRemovesTheTemporaryFile) {
    FileSink sink;
    ASSERT_EQ(sink.open(Wide(at("out.xml")), true, kUnmeasured), FileSink::OpenResult::Ready);
    EXPECT_TRUE(sink.write(u"text", 4));
    // A folder appears at the target before the commit: the rename cannot replace it.
    ASSERT_EQ(mkdir(at("out.xml").c_str(), 0755), 0);
    WriteBytes(at("out.xml/inside"), "inside");

    EXPECT_EQ(sink.commit(), SaveResult::WriteFailed);
    EXPECT_EQ(entries(), std::vector<std::string>{"out.xml"});
    EXPECT_EQ(ReadBytes(at("out.xml/inside")), "inside");
    EXPECT_EQ(sink.commit(), SaveResult::WriteFailed); // nothing is pending any more
}

// A name of 250 bytes leaves no room for the temporary file's longer one (".name.XXXXXX" passes
// the 255 bytes a name may have), while a plain write of the name itself works: so does the save,
// in place, whether or not the file was there before.
TEST_F(FileSinkPosix, NameTooLongForATemporaryFileIsWrittenInPlace) {
    const std::string name = std::string(246, 'n') + ".xml";
    const XmlNodeHandle root = createRootNode(u"a", false);
    const std::string saved =
        "\xFF\xFE" + LittleEndian(u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<a/>\n");
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "an old file" : "a new file");
        struct stat before {};
        if (existed) {
            WriteBytes(at(name), "the old text, longer than the new one");
            ASSERT_EQ(stat(at(name).c_str(), &before), 0);
        }
        ASSERT_EQ(SaveResult{root.saveToFile(Wide(at(name)), true)}, SaveResult::Saved);
        EXPECT_EQ(ReadBytes(at(name)), saved);
        EXPECT_EQ(entries(), std::vector<std::string>{name});
        struct stat after {};
        ASSERT_EQ(stat(at(name).c_str(), &after), 0);
        if (existed) {
            EXPECT_EQ(after.st_ino, before.st_ino); // the same file, not one put in its place
        }
    }
}

TEST_F(FileSinkPosix, UncommittedSinkLeavesNoTrace) {
    WriteBytes(at("old.xml"), "old");
    {
        FileSink sink;
        ASSERT_EQ(sink.open(Wide(at("old.xml")), true, kUnmeasured), FileSink::OpenResult::Ready);
        EXPECT_TRUE(sink.write(u"new", 3));
        EXPECT_EQ(entries().size(), 2u); // the temporary file stands beside the old one
    }
    EXPECT_EQ(ReadBytes(at("old.xml")), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"old.xml"});

    FileSink unopened;
    EXPECT_FALSE(unopened.write(u"x", 1));
    EXPECT_EQ(unopened.commit(), SaveResult::WriteFailed);
}

} // namespace
