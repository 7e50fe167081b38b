// One try at saving an output file, through the POSIX file sink: the same bytes as saveToFile,
// and a stop request that ends the save with the old file as it was and nothing left beside it.
// Runs on the test's own thread, in a fresh folder of its own.
#include "writers/OutputFile.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ScratchFolder.h"

namespace {

std::string ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class OutputFile : public ::testing::Test {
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

TEST_F(OutputFile, WritesWhatSaveToFileWrites) {
    ASSERT_EQ(root.saveToFile(at("kit.xml"), true), kXmlSaved);
    for (const bool lastTry : {false, true}) {
        SCOPED_TRACE(lastTry);
        ASSERT_EQ(SaveOutputFile(root, at("output.xml"), XmlLayout::indented, lastTry), kXmlSaved);
        EXPECT_TRUE(ReadBytes(folder + "/output.xml") == ReadBytes(folder + "/kit.xml"));
    }
    EXPECT_EQ(SaveOutputFile(XmlNodeHandle(), at("none.xml"), XmlLayout::indented, true),
              kXmlSaved);
    EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"kit.xml", "output.xml"}));
}

TEST_F(OutputFile, StopRequestEndsTheSaveWithTheOldFileKeptAndNothingBesideIt) {
    { std::ofstream(folder + "/out.xml") << "old"; }
    const std::atomic<bool> stop{true};
    EXPECT_EQ(SaveOutputFile(root, at("out.xml"), XmlLayout::indented, true, &stop),
              kXmlWriteFailed);
    EXPECT_EQ(ReadBytes(folder + "/out.xml"), "old");
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"out.xml"});

    const std::atomic<bool> going{false};
    EXPECT_EQ(SaveOutputFile(root, at("out.xml"), XmlLayout::indented, true, &going), kXmlSaved);
    EXPECT_NE(ReadBytes(folder + "/out.xml"), "old");
}

} // namespace
