// The file sink's decisions, over file calls that answer as each case says and note what they are
// asked: the route a save takes, what each answer leads to on an early and on the last try, that
// the target is cut only for a document known to fit, and that every save ends with its files
// closed and no temporary file standing. The platforms' own calls are tested on real files
// (FileSinkPosix_test here, the Win32 tests under Wine). Runs on the test's own thread.
#include "files/FileSink.h"

#include <algorithm>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "files/FileCalls.h"

namespace {

using namespace std::literals;
using File = FileCalls::File;
using Found = FileCalls::Found;
using Made = FileCalls::Made;
using Opened = FileCalls::Opened;

const std::string kOld = "old";
const std::string kSaved = "<\0a\0/\0>\0"s; // what Save writes, as UTF-16LE

// How the noted calls answer.
struct Answers {
    Found found = Found::Replaceable;
    Made made = Made::Yes;
    Opened opened = Opened::Yes; // every open of the target
    bool replaced = true;
    bool reopened = true; // the temporary file, to be read
    bool read = true;
    bool flushed = true;
    bool closed = true;
    std::size_t room = std::string::npos;  // bytes written before writing fails
    std::size_t piece = std::string::npos; // the most bytes one write takes
    std::optional<std::uint64_t> roomInPlace = std::uint64_t{1} << 40; // nothing: not to be asked
};

// What the calls did: the two files' bytes, and each call that did something, in order.
struct Noted {
    std::string calls;
    std::string temporary;
    std::string target = kOld;
    bool temporaryStands = false;
    bool open[2] = {};
};

const char* Name(File file) {
    return file == File::Temporary ? "temporary" : "target";
}

class NotedCalls final : public FileCalls {
  public:
    NotedCalls(const Answers& answers, Noted& noted) : answers(answers), noted(noted) {}

    Found probe(const std::u16string&) override {
        note("probe");
        return answers.found;
    }
    Made makeTemporary(const std::u16string&) override {
        note("make temporary");
        if (answers.made == Made::Yes) {
            noted.temporaryStands = isOpen(File::Temporary) = true;
            noted.temporary.clear();
        }
        return answers.made;
    }
    std::optional<std::uint64_t> roomInPlace(const std::u16string&) override {
        note("room in place");
        return answers.roomInPlace;
    }
    Opened openTarget(const std::u16string&) override {
        note("open target");
        if (answers.opened == Opened::Yes) {
            isOpen(File::Target) = true;
            noted.target.clear();
        }
        return answers.opened;
    }
    bool openTemporaryToRead() override {
        note("open temporary to read");
        EXPECT_TRUE(noted.temporaryStands);
        readAt = 0;
        return isOpen(File::Temporary) = answers.reopened;
    }

    std::size_t write(File file, const char* bytes, std::size_t count) override {
        EXPECT_TRUE(isOpen(file)) << Name(file);
        const std::size_t written = std::min({count, answers.piece, answers.room});
        answers.room -= written;
        (file == File::Temporary ? noted.temporary : noted.target).append(bytes, written);
        return written;
    }
    bool read(File file, char* buffer, std::size_t capacity, std::size_t& count) override {
        EXPECT_EQ(file, File::Temporary);
        EXPECT_TRUE(isOpen(file));
        count = noted.temporary.copy(buffer, capacity, readAt);
        readAt += count;
        return answers.read;
    }
    void startWriteback(File file, std::uint64_t start, std::uint64_t length) noexcept override {
        note("writeback "s + Name(file) + " " + std::to_string(start) + "+" +
             std::to_string(length));
    }
    bool flush(File file) override {
        EXPECT_TRUE(isOpen(file)) << Name(file);
        note("flush "s + Name(file));
        return answers.flushed;
    }
    bool close(File file) noexcept override {
        if (!isOpen(file)) {
            return false;
        }
        note("close "s + Name(file));
        isOpen(file) = false;
        return answers.closed;
    }

    bool replace(const std::u16string&, bool writeThrough) override {
        EXPECT_FALSE(isOpen(File::Temporary));
        note(writeThrough ? "replace write-through" : "replace");
        if (!answers.replaced) {
            return false;
        }
        noted.target = noted.temporary;
        noted.temporaryStands = false;
        return true;
    }
    void deleteTemporary() noexcept override {
        EXPECT_FALSE(isOpen(File::Temporary)); // Windows deletes no open file
        EXPECT_TRUE(noted.temporaryStands) << "a name that may be another file's by now";
        note("delete temporary");
        noted.temporaryStands = false;
    }

    void note(const std::string& call) { noted.calls += (noted.calls.empty() ? "" : ", ") + call; }

  private:
    bool& isOpen(File file) { return noted.open[file == File::Temporary ? 0 : 1]; }

    Answers answers;
    Noted& noted;
    std::size_t readAt = 0;
};

// A sink over noted calls; the checks every case ends with run when it goes.
class Rig {
  public:
    explicit Rig(const Answers& answers = {}) {
        auto calls = std::make_unique<NotedCalls>(answers, noted);
        NotedCalls& kept = *calls;
        sink = std::make_unique<FileSink>(std::move(calls));
        // The size of what Save writes, noted when it is asked for.
        measure = [&kept] {
            kept.note("measure");
            return std::uint64_t{kSaved.size()};
        };
    }
    ~Rig() {
        sink.reset();
        EXPECT_FALSE(noted.open[0]) << "the temporary file is still open";
        EXPECT_FALSE(noted.open[1]) << "the target is still open";
        EXPECT_FALSE(noted.temporaryStands) << "a temporary file is left behind";
    }

    Noted noted;
    std::unique_ptr<FileSink> sink;
    FileSink::DocumentBytes measure;
};

bool Save(FileSink& sink) {
    return sink.write(u"<a/>", 4);
}

// Every call succeeds but these: what the probe finds, how the temporary file and the target's
// opens go, whether the replace is refused.
Answers Answered(Found found, Made made = Made::Yes, Opened opened = Opened::Yes,
                 bool replaced = true) {
    Answers answers;
    answers.found = found;
    answers.made = made;
    answers.opened = opened;
    answers.replaced = replaced;
    return answers;
}

// The answers given, with this much room for a write in place.
Answers WithRoom(std::optional<std::uint64_t> room, Answers answers) {
    answers.roomInPlace = room;
    return answers;
}

// The answers given, with one of the yes-or-no calls failing.
Answers Failing(bool Answers::*call, Answers answers = {}) {
    answers.*call = false;
    return answers;
}

TEST(FileSink, EachAnswerLeadsWhereItShould) {
    using Flush = FileSink::Flush;
    // A save's calls on the temporary file's route up to the replace, and on the target's own.
    const std::string replaced =
        "probe, make temporary, flush temporary, close temporary, replace write-through";
    const std::string inPlace = "open target, flush target, close target";
    const std::string measured = "room in place, measure, "; // before the target is opened
    const Answers noTemporary = Answered(Found::Replaceable, Made::NoRoom);
    const std::uint64_t fits = kSaved.size();
    const Answers yes = Answered(Found::Replaceable);
    const Answers refused = Failing(&Answers::replaced);
    const std::optional<SaveResult> kOpened;                  // ready to be written
    const SaveResult kNotCommitted = SaveResult::WriteFailed; // not looked at: it did not open
    const struct {
        const char* what;
        Answers answers;
        bool lastTry;
        Flush flush;
        std::optional<SaveResult> opened; // nothing: ready to be written
        bool inPlace;
        SaveResult committed; // when it opened
        std::string calls;
        std::string target;
    } cases[] = {
        {"replaced", yes, true, Flush::ToDisk, kOpened, false, SaveResult::Saved, replaced, kSaved},
        {"replaced on an early try", yes, false, Flush::ToDisk, kOpened, false, SaveResult::Saved,
         replaced, kSaved},
        {"replaced, the flush left to the system", yes, true, Flush::LeftToSystem, kOpened, false,
         SaveResult::Saved, "probe, make temporary, close temporary, replace", kSaved},
        {"no room for a temporary file: in place", Answered(Found::Replaceable, Made::NoRoom),
         false, Flush::ToDisk, kOpened, true, SaveResult::Saved,
         "probe, make temporary, " + measured + inPlace, kSaved},
        {"in place, the flush left to the system", Answered(Found::Replaceable, Made::NoRoom), true,
         Flush::LeftToSystem, kOpened, true, SaveResult::Saved,
         "probe, make temporary, " + measured + "open target, close target", kSaved},
        {"a temporary file unfit", Answered(Found::Replaceable, Made::Unfit), true, Flush::ToDisk,
         SaveResult::CannotOpen, false, kNotCommitted, "probe, make temporary", kOld},
        {"busy on an early try", Answered(Found::Busy), false, Flush::ToDisk, SaveResult::Busy,
         false, kNotCommitted, "probe", kOld},
        {"busy on the last try: in place", Answered(Found::Busy), true, Flush::ToDisk, kOpened,
         true, SaveResult::Saved, "probe, " + measured + inPlace, kSaved},
        {"not replaceable: in place", Answered(Found::NotReplaceable), false, Flush::ToDisk,
         kOpened, true, SaveResult::Saved, "probe, " + measured + inPlace, kSaved},
        {"not replaceable, nor to be opened",
         Answered(Found::NotReplaceable, Made::Yes, Opened::Failed), false, Flush::ToDisk,
         SaveResult::CannotOpen, false, kNotCommitted, "probe, " + measured + "open target", kOld},
        {"held on an early try", Answered(Found::NotReplaceable, Made::Yes, Opened::Busy), false,
         Flush::ToDisk, SaveResult::Busy, false, kNotCommitted,
         "probe, " + measured + "open target", kOld},
        {"held on the last try", Answered(Found::Busy, Made::Yes, Opened::Busy), true,
         Flush::ToDisk, SaveResult::CannotOpen, false, kNotCommitted,
         "probe, " + measured + "open target", kOld},
        {"no room, and held on an early try",
         Answered(Found::Replaceable, Made::NoRoom, Opened::Busy), false, Flush::ToDisk,
         SaveResult::Busy, false, kNotCommitted,
         "probe, make temporary, " + measured + "open target", kOld},
        {"unwritable", Answered(Found::Unwritable), false, Flush::ToDisk, SaveResult::CannotOpen,
         false, kNotCommitted, "probe", kOld},
        {"replace refused on an early try", refused, false, Flush::ToDisk, kOpened, false,
         SaveResult::Busy, replaced + ", delete temporary", kOld},
        {"replace refused on the last try: copied in place", refused, true, Flush::ToDisk, kOpened,
         false, SaveResult::Saved,
         replaced + ", room in place, open temporary to read, " + inPlace +
             ", close temporary, delete temporary",
         kSaved},
        {"copied in place, the flush left to the system", refused, true, Flush::LeftToSystem,
         kOpened, false, SaveResult::Saved,
         "probe, make temporary, close temporary, replace, room in place, open temporary to read, "
         "open target, close target, close temporary, delete temporary",
         kSaved},
        {"copy refused by the target", Answered(Found::Replaceable, Made::Yes, Opened::Busy, false),
         true, Flush::ToDisk, kOpened, false, SaveResult::WriteFailed,
         replaced + ", room in place, open temporary to read, open target, close temporary, "
                    "delete temporary",
         kOld},
        {"copy cut off by a failed read: the target left empty", Failing(&Answers::read, refused),
         true, Flush::ToDisk, kOpened, false, SaveResult::WriteFailed,
         replaced + ", room in place, open temporary to read, open target, close temporary, "
                    "close target, delete temporary",
         ""},
        {"flush failed", Failing(&Answers::flushed), true, Flush::ToDisk, kOpened, false,
         SaveResult::WriteFailed,
         "probe, make temporary, flush temporary, close temporary, delete temporary", kOld},
        {"close failed", Failing(&Answers::closed), true, Flush::ToDisk, kOpened, false,
         SaveResult::WriteFailed,
         "probe, make temporary, flush temporary, close temporary, delete temporary", kOld},
        {"in place, flush failed",
         Failing(&Answers::flushed, Answered(Found::Replaceable, Made::NoRoom)), true,
         Flush::ToDisk, kOpened, true, SaveResult::WriteFailed,
         "probe, make temporary, " + measured + inPlace, kSaved},
        // The room in place is the free space with what the old file takes; the target is cut only
        // for a document that fits in it.
        {"in place, the document just fits", WithRoom(fits, noTemporary), true, Flush::ToDisk,
         kOpened, true, SaveResult::Saved, "probe, make temporary, " + measured + inPlace, kSaved},
        {"in place, one byte short: the old file kept", WithRoom(fits - 1, noTemporary), true,
         Flush::ToDisk, SaveResult::WriteFailed, false, kNotCommitted,
         "probe, make temporary, room in place, measure", kOld},
        {"in place, its volume not to be asked", WithRoom(std::nullopt, noTemporary), true,
         Flush::ToDisk, SaveResult::CannotOpen, false, kNotCommitted,
         "probe, make temporary, room in place", kOld},
        {"busy on the last try, no room: the old file kept", WithRoom(0, Answered(Found::Busy)),
         true, Flush::ToDisk, SaveResult::WriteFailed, false, kNotCommitted,
         "probe, room in place, measure", kOld},
        {"copy in place one byte short: the old file kept", WithRoom(fits - 1, refused), true,
         Flush::ToDisk, kOpened, false, SaveResult::WriteFailed,
         replaced + ", room in place, delete temporary", kOld},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(c.answers);
        FileSink& sink = *rig.sink;
        ASSERT_EQ(sink.open(u"C:\\Music\\out.xml", c.lastTry, rig.measure, c.flush), c.opened);
        EXPECT_EQ(sink.inPlace(), c.inPlace);
        if (!c.opened) {
            EXPECT_TRUE(Save(sink));
            EXPECT_EQ(sink.commit(), c.committed);
            EXPECT_FALSE(sink.inPlace());
        }
        EXPECT_EQ(rig.noted.calls, c.calls);
        EXPECT_EQ(rig.noted.target, c.target);
    }
}

TEST(FileSink, WritesEveryPieceAndNothingAfterAFailure) {
    Answers answers;
    answers.piece = 3;
    answers.room = 10;
    Rig rig(answers);
    FileSink& sink = *rig.sink;
    ASSERT_EQ(sink.open(u"out.xml", true, rig.measure), std::nullopt);
    EXPECT_TRUE(Save(sink)); // 8 bytes in writes of 3, 3 and 2
    EXPECT_EQ(rig.noted.temporary, kSaved);
    EXPECT_FALSE(Save(sink)); // 2 bytes fit, then writing fails
    EXPECT_FALSE(sink.write(u"x", 1));
    EXPECT_EQ(rig.noted.temporary, kSaved + "<\0"s);
    EXPECT_EQ(sink.commit(), SaveResult::WriteFailed);
    EXPECT_EQ(rig.noted.calls, "probe, make temporary, close temporary, delete temporary");
    EXPECT_EQ(rig.noted.target, kOld);
}

// Each 4 MiB written are handed on to the disk while the save goes on, when the file is to be
// flushed; the flush at commit then waits for the last stretch only.
TEST(FileSink, AsksForWritebackOfEachLongStretch) {
    const std::u16string megabyte(std::size_t{1} << 19, u'x'); // 1 MiB as UTF-16
    for (const auto flush : {FileSink::Flush::ToDisk, FileSink::Flush::LeftToSystem}) {
        SCOPED_TRACE(flush == FileSink::Flush::ToDisk ? "to disk" : "left to the system");
        Rig rig;
        FileSink& sink = *rig.sink;
        ASSERT_EQ(sink.open(u"out.xml", true, rig.measure, flush), std::nullopt);
        for (int piece = 0; piece < 3; ++piece) {
            EXPECT_TRUE(sink.write(megabyte.data(), megabyte.size()));
        }
        EXPECT_TRUE(sink.write(megabyte.data(), megabyte.size() - 1)); // 2 bytes short of 4 MiB
        EXPECT_TRUE(sink.write(u"x", 1));
        for (int piece = 0; piece < 5; ++piece) {
            EXPECT_TRUE(sink.write(megabyte.data(), megabyte.size()));
        }
        EXPECT_EQ(sink.commit(), SaveResult::Saved);
        EXPECT_EQ(rig.noted.target.size(), std::size_t{9} << 20);
        EXPECT_EQ(rig.noted.calls,
                  flush == FileSink::Flush::ToDisk
                      ? "probe, make temporary, writeback temporary 0+4194304, "
                        "writeback temporary 4194304+4194304, flush temporary, close temporary, "
                        "replace write-through"
                      : "probe, make temporary, close temporary, replace");
    }
}

TEST(FileSink, SaveGivenUpLeavesNoTemporaryFile) {
    Rig rig;
    FileSink& sink = *rig.sink;
    ASSERT_EQ(sink.open(u"first.xml", true, rig.measure), std::nullopt);
    EXPECT_TRUE(Save(sink));
    ASSERT_EQ(sink.open(u"second.xml", true, rig.measure), std::nullopt); // the first is given up
    EXPECT_TRUE(Save(sink));
    rig.sink.reset(); // and so is the second
    EXPECT_EQ(rig.noted.calls, "probe, make temporary, close temporary, delete temporary, "
                               "probe, make temporary, close temporary, delete temporary");
    EXPECT_EQ(rig.noted.target, kOld);
}

TEST(FileSink, NoPathNoCalls) {
    for (const std::u16string& path : {u""s, u"out.xml\0.bak"s}) {
        Rig rig;
        EXPECT_EQ(rig.sink->open(path, true, rig.measure), SaveResult::CannotOpen);
        EXPECT_FALSE(rig.sink->inPlace());
        EXPECT_FALSE(Save(*rig.sink));
        EXPECT_EQ(rig.sink->commit(), SaveResult::WriteFailed);
        EXPECT_EQ(rig.noted.calls, "");
    }
}

} // namespace
