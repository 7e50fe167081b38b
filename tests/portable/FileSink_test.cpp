// The file sink's decisions, over file calls that answer as each case says and note what they are
// asked: the route a save takes, what each answer leads to on an early and on the last try, that
// the target is cut only for a document known to fit, and that every save ends with its files
// closed and no temporary file standing. The platforms' own calls are tested on real files
// (FileSinkPosix_test here, the Win32 tests under Wine). Runs on the test's own thread.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "files/FileCalls.h"
#include "files/FileSink.h"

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
    // Whether a write may be started in the background: such a write takes its bytes only when
    // it is awaited, so a piece changed before that shows in the file.
    bool background = false;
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
        EXPECT_FALSE(started.bytes != nullptr) << "measured under a write";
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
    bool startWrite(File file, const char* bytes, std::size_t count) override {
        EXPECT_FALSE(started.bytes != nullptr) << "a write is already under way";
        if (!answers.background) {
            return false;
        }
        note("start write "s + Name(file) + " " + std::to_string(count));
        started = {file, bytes, count};
        return true;
    }
    bool awaitWrite() noexcept override {
        if (started.bytes == nullptr) {
            return true;
        }
        note("await write");
        const Started piece = std::exchange(started, Started{});
        for (std::size_t at = 0; at < piece.count;) {
            const std::size_t written = write(piece.file, piece.bytes + at, piece.count - at);
            if (written == 0) {
                return false;
            }
            at += written;
        }
        return true;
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
        EXPECT_FALSE(started.bytes != nullptr) << "closed under a write";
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
        EXPECT_FALSE(started.bytes != nullptr) << "deleted under a write";
        EXPECT_FALSE(isOpen(File::Temporary)); // Windows deletes no open file
        EXPECT_TRUE(noted.temporaryStands) << "a name that may be another file's by now";
        note("delete temporary");
        noted.temporaryStands = false;
    }

    void note(const std::string& call) { noted.calls += (noted.calls.empty() ? "" : ", ") + call; }

  private:
    bool& isOpen(File file) { return noted.open[file == File::Temporary ? 0 : 1]; }

    struct Started {
        File file;
        const char* bytes;
        std::size_t count;
    };

    Answers answers;
    Noted& noted;
    std::size_t readAt = 0;
    Started started{File::Temporary, nullptr, 0}; // the write under way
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
    using Open = FileSink::OpenResult;
    const Open kOpened = Open::Ready;
    const SaveResult kNotCommitted = SaveResult::WriteFailed; // not looked at: it did not open
    const struct {
        const char* what;
        Answers answers;
        bool lastTry;
        Flush flush;
        Open opened;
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
         Open::CannotOpen, false, kNotCommitted, "probe, make temporary", kOld},
        {"busy on an early try", Answered(Found::Busy), false, Flush::ToDisk, Open::Busy, false,
         kNotCommitted, "probe", kOld},
        {"busy on the last try: in place", Answered(Found::Busy), true, Flush::ToDisk, kOpened,
         true, SaveResult::Saved, "probe, " + measured + inPlace, kSaved},
        {"not replaceable: in place", Answered(Found::NotReplaceable), false, Flush::ToDisk,
         kOpened, true, SaveResult::Saved, "probe, " + measured + inPlace, kSaved},
        {"not replaceable, nor to be opened",
         Answered(Found::NotReplaceable, Made::Yes, Opened::Failed), false, Flush::ToDisk,
         Open::CannotOpen, false, kNotCommitted, "probe, " + measured + "open target", kOld},
        {"held on an early try", Answered(Found::NotReplaceable, Made::Yes, Opened::Busy), false,
         Flush::ToDisk, Open::Busy, false, kNotCommitted, "probe, " + measured + "open target",
         kOld},
        {"held on the last try", Answered(Found::Busy, Made::Yes, Opened::Busy), true,
         Flush::ToDisk, Open::CannotOpen, false, kNotCommitted,
         "probe, " + measured + "open target", kOld},
        {"no room, and held on an early try",
         Answered(Found::Replaceable, Made::NoRoom, Opened::Busy), false, Flush::ToDisk, Open::Busy,
         false, kNotCommitted, "probe, make temporary, " + measured + "open target", kOld},
        {"unwritable", Answered(Found::Unwritable), false, Flush::ToDisk, Open::CannotOpen, false,
         kNotCommitted, "probe", kOld},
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
         Flush::ToDisk, Open::DoesNotFit, false, kNotCommitted,
         "probe, make temporary, room in place, measure", kOld},
        {"in place, its volume not to be asked", WithRoom(std::nullopt, noTemporary), true,
         Flush::ToDisk, Open::CannotOpen, false, kNotCommitted,
         "probe, make temporary, room in place", kOld},
        {"busy on the last try, no room: the old file kept", WithRoom(0, Answered(Found::Busy)),
         true, Flush::ToDisk, Open::DoesNotFit, false, kNotCommitted,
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
        if (c.opened == Open::Ready) {
            EXPECT_TRUE(Save(sink));
            EXPECT_EQ(sink.commit(), c.committed);
            EXPECT_FALSE(sink.inPlace());
        }
        EXPECT_EQ(rig.noted.calls, c.calls);
        EXPECT_EQ(rig.noted.target, c.target);
    }
}

// Every byte reaches the file in order, a piece at a time, each piece awaited before the next is
// started and before the file closes; with no background write to be had, each is written at
// once. The write that fails ends the save: nothing is written after it, and the temporary file
// goes. The same whether the bytes are written or put in the memory the sink lends: a piece it
// lends is never one still being written (the noted calls take a background write's bytes only
// when it is awaited), and it lends nothing once a write failed.
TEST(FileSink, WritesEveryPieceAndNothingAfterAFailure) {
    constexpr std::size_t kPiece = FileSink::kPieceBytes;
    std::u16string text(kPiece * 7 / 4, u'\0'); // three and a half pieces
    for (std::size_t at = 0; at < text.size(); ++at) {
        text[at] = static_cast<char16_t>(at * 7 + 1);
    }
    const std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    constexpr std::size_t kCall = 65600; // units a call: the calls cross the pieces' ends
    bool lent = false;
    const auto writeAll = [&](FileSink& sink) {
        bool written = true;
        for (std::size_t at = 0; at < text.size() && written;) {
            std::size_t count = std::min(kCall, text.size() - at);
            if (!lent) {
                written = sink.write(text.data() + at, count);
            } else {
                const FileSink::Space space = sink.space(1);
                if (space.units == nullptr) {
                    return false;
                }
                count = std::min(count, space.count);
                std::copy_n(text.data() + at, count, space.units);
                written = sink.filled(count);
            }
            at += count;
        }
        return written;
    };
    const std::string started = "start write temporary " + std::to_string(kPiece);
    for (const auto& [background, lending] : {std::pair{false, false}, std::pair{true, false},
                                              std::pair{false, true}, std::pair{true, true}}) {
        SCOPED_TRACE(std::string(background ? "in the background" : "at once") +
                     (lending ? ", lent" : ", written"));
        lent = lending;
        Answers answers;
        answers.piece = 100000;
        answers.background = background;
        {
            Rig rig(answers);
            ASSERT_EQ(rig.sink->open(u"out.xml", true, rig.measure), FileSink::OpenResult::Ready);
            EXPECT_TRUE(writeAll(*rig.sink));
            EXPECT_EQ(rig.sink->commit(), SaveResult::Saved);
            EXPECT_TRUE(rig.noted.target == bytes);
            const std::string pieces = background
                                           ? ", " + started + ", await write, " + started +
                                                 ", await write, " + started + ", await write"
                                           : "";
            EXPECT_EQ(rig.noted.calls, "probe, make temporary" + pieces +
                                           ", flush temporary, close temporary, "
                                           "replace write-through");
        }
        answers.room = kPiece + 10; // fails in the second piece
        Rig rig(answers);
        FileSink& sink = *rig.sink;
        ASSERT_EQ(sink.open(u"out.xml", true, rig.measure), FileSink::OpenResult::Ready);
        EXPECT_FALSE(writeAll(sink));
        EXPECT_FALSE(sink.write(u"x", 1));
        EXPECT_EQ(sink.space(1).units, nullptr);
        EXPECT_FALSE(sink.filled(0));
        EXPECT_TRUE(rig.noted.temporary == bytes.substr(0, kPiece + 10));
        EXPECT_EQ(sink.commit(), SaveResult::WriteFailed);
        const std::string pieces =
            background ? ", " + started + ", await write, " + started + ", await write" : "";
        EXPECT_EQ(rig.noted.calls,
                  "probe, make temporary" + pieces + ", close temporary, delete temporary");
        EXPECT_EQ(rig.noted.target, kOld);
    }
}

// A save given up while a piece is being written waits for it before the file is closed.
TEST(FileSink, SaveGivenUpAwaitsThePieceUnderWay) {
    Answers answers;
    answers.background = true;
    Rig rig(answers);
    const std::u16string piece(FileSink::kPieceBytes / 2, u'x');
    ASSERT_EQ(rig.sink->open(u"out.xml", true, rig.measure), FileSink::OpenResult::Ready);
    EXPECT_TRUE(rig.sink->write(piece.data(), piece.size()));
    rig.sink.reset();
    EXPECT_EQ(rig.noted.calls, "probe, make temporary, start write temporary 1048576, await write, "
                               "close temporary, delete temporary");
}

// A refused replace on the last try copies the file in place only if it fits: the room is weighed
// against every byte written, the pieces written in the background among them, once the last of
// them is in the file.
TEST(FileSink, CopyInPlaceWeighsEveryPiece) {
    const std::u16string text(FileSink::kPieceBytes * 3 / 4, u'x'); // a piece and a half
    const std::uint64_t size = text.size() * sizeof(char16_t);
    const std::string started = "start write temporary " + std::to_string(FileSink::kPieceBytes);
    const std::string written = "probe, make temporary, " + started + ", await write, " +
                                "flush temporary, close temporary, replace write-through, " +
                                "room in place";
    for (const std::uint64_t room : {size, size - 1}) {
        SCOPED_TRACE(room == size ? "it just fits" : "one byte short");
        Answers answers = WithRoom(room, Failing(&Answers::replaced));
        answers.background = true;
        Rig rig(answers);
        ASSERT_EQ(rig.sink->open(u"out.xml", true, rig.measure), FileSink::OpenResult::Ready);
        EXPECT_TRUE(rig.sink->write(text.data(), text.size()));
        if (room == size) {
            EXPECT_EQ(rig.sink->commit(), SaveResult::Saved);
            EXPECT_EQ(rig.noted.target.size(), size);
            EXPECT_EQ(rig.noted.calls, written + ", open temporary to read, open target, flush "
                                                 "target, close target, close temporary, delete "
                                                 "temporary");
        } else {
            EXPECT_EQ(rig.sink->commit(), SaveResult::WriteFailed);
            EXPECT_EQ(rig.noted.target, kOld);
            EXPECT_EQ(rig.noted.calls, written + ", delete temporary");
        }
    }
}

// Each 4 MiB written are handed on to the disk while the save goes on, when the file is to be
// flushed; the flush at commit then waits for the last stretch only.
TEST(FileSink, AsksForWritebackOfEachLongStretch) {
    const std::u16string megabyte(std::size_t{1} << 19, u'x'); // 1 MiB as UTF-16
    for (const auto flush : {FileSink::Flush::ToDisk, FileSink::Flush::LeftToSystem}) {
        SCOPED_TRACE(flush == FileSink::Flush::ToDisk ? "to disk" : "left to the system");
        Rig rig;
        FileSink& sink = *rig.sink;
        ASSERT_EQ(sink.open(u"out.xml", true, rig.measure, flush), FileSink::OpenResult::Ready);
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
    ASSERT_EQ(sink.open(u"first.xml", true, rig.measure), FileSink::OpenResult::Ready);
    EXPECT_TRUE(Save(sink));
    // The first is given up.
    ASSERT_EQ(sink.open(u"second.xml", true, rig.measure), FileSink::OpenResult::Ready);
    EXPECT_TRUE(Save(sink));
    rig.sink.reset(); // and so is the second
    EXPECT_EQ(rig.noted.calls, "probe, make temporary, close temporary, delete temporary, "
                               "probe, make temporary, close temporary, delete temporary");
    EXPECT_EQ(rig.noted.target, kOld);
}

TEST(FileSink, NoPathNoCalls) {
    for (const std::u16string& path : {u""s, u"out.xml\0.bak"s}) {
        Rig rig;
        EXPECT_EQ(rig.sink->open(path, true, rig.measure), FileSink::OpenResult::CannotOpen);
        EXPECT_FALSE(rig.sink->inPlace());
        EXPECT_FALSE(Save(*rig.sink));
        EXPECT_EQ(rig.sink->commit(), SaveResult::WriteFailed);
        EXPECT_EQ(rig.noted.calls, "");
    }
}

} // namespace
