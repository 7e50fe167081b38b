// The one save route, through the POSIX file sink: the same bytes as saveToFile whichever try it
// is, a stop request that ends a save on its temporary file with the old file as it was and
// nothing left beside it, and a save written in place that a stop does not cut off. Runs on the
// test's own thread, in a fresh folder of its own.
#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ScratchFolder.h"
#include "files/FileSink.h"
#include "xml/XmlFileSave.h"
#include "xml/XmlStringSink.h"

namespace {

std::string ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

FileSaveOptions Try(bool lastTry, const std::atomic<bool>* stop = nullptr) {
    FileSaveOptions options;
    options.lastTry = lastTry;
    options.stop = stop;
    return options;
}

class FileSave : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int index = 0; index < 20000; ++index) {
            root.appendElement(u"item").appendText(u"a text & more"); // many buffers' worth
        }
    }

    std::u16string at(const std::string& name) const {
        const std::string path = scratch.at(name);
        return std::u16string(path.begin(), path.end());
    }

    ScratchFolder scratch;
    const std::string& folder = scratch.path();
    XmlNodeHandle root = createRootNode(u"list", false);
};

// The file is filled in the sink's own memory, more than one piece of it: its bytes are the
// ones a save into a plain sink writes, as UTF-16LE.
TEST_F(FileSave, WritesWhatSaveToFileWrites) {
    XmlStringSink written;
    ASSERT_TRUE(root.saveFile(written, XmlLayout::indented));
    ASSERT_GT(written.text.size() * 2, FileSink::kPieceBytes);
    ASSERT_EQ(SaveResult{root.saveToFile(at("kit.xml"), true)}, SaveResult::Saved);
    EXPECT_TRUE(
        ReadBytes(folder + "/kit.xml") ==
        std::string(reinterpret_cast<const char*>(written.text.data()), written.text.size() * 2));
    for (const bool lastTry : {false, true}) {
        SCOPED_TRACE(lastTry);
        ASSERT_EQ(SaveTreeToFile(root, at("output.xml"), XmlLayout::indented, Try(lastTry)),
                  SaveResult::Saved);
        EXPECT_TRUE(ReadBytes(folder + "/output.xml") == ReadBytes(folder + "/kit.xml"));
    }
    EXPECT_EQ(SaveTreeToFile(XmlNodeHandle(), at("none.xml"), XmlLayout::indented, Try(true)),
              SaveResult::Saved);
    EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"kit.xml", "output.xml"}));
}

TEST_F(FileSave, StopRequestEndsTheSaveWithTheOldFileKeptAndNothingBesideIt) {
    { std::ofstream(folder + "/out.xml") << "old"; }
    const std::atomic<bool> stop{true};
    EXPECT_EQ(SaveTreeToFile(root, at("out.xml"), XmlLayout::indented, Try(true, &stop)),
              SaveResult::WriteFailed);
    EXPECT_EQ(ReadBytes(folder + "/out.xml"), "old");
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"out.xml"});

    const std::atomic<bool> going{false};
    EXPECT_EQ(SaveTreeToFile(root, at("out.xml"), XmlLayout::indented, Try(true, &going)),
              SaveResult::Saved);
    EXPECT_NE(ReadBytes(folder + "/out.xml"), "old");
}

// A name so long that the temporary file's longer one cannot be made beside it: the target is
// written in place, and a stop requested before the save must not leave it cut off.
TEST_F(FileSave, StopRequestLetsASaveWrittenInPlaceRunToItsEnd) {
    const std::string name = std::string(250, 'n') + ".xml";
    ASSERT_EQ(SaveResult{root.saveToFile(at("kit.xml"), true)}, SaveResult::Saved);
    { std::ofstream(folder + "/" + name) << "old"; }
    const std::atomic<bool> stop{true};
    EXPECT_EQ(SaveTreeToFile(root, at(name), XmlLayout::indented, Try(true, &stop)),
              SaveResult::Saved);
    EXPECT_TRUE(ReadBytes(folder + "/" + name) == ReadBytes(folder + "/kit.xml"));
    EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"kit.xml", name}));
}

} // namespace
