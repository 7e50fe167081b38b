// The file sink's decisions, the same on every platform: which route a save takes (a temporary
// file that replaces the target, or the target in place), what a busy target means on each try,
// that the target is cut only for a document that fits, and that no temporary file outlives the
// save. Portable; runs on the thread that saves the document (an export job, the now-playing
// writer, a test).
#include "files/FileSink.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "files/FileCalls.h"

namespace {

using File = FileCalls::File;

constexpr std::size_t kCopyBytes = std::size_t{1} << 20;
// A small document's piece starts no larger than this, and grows as it is written.
constexpr std::size_t kFirstPieceBytes = std::size_t{4} << 10;
// A large document's bytes are sent on their way to the disk while the rest is still being made,
// so that the flush at commit waits only for the last stretch, not the whole file.
constexpr std::uint64_t kWritebackBytes = std::uint64_t{4} << 20;

bool WriteAll(FileCalls& calls, File file, const char* bytes, std::size_t count) {
    while (count > 0) {
        const std::size_t written = calls.write(file, bytes, count);
        if (written == 0) {
            return false;
        }
        bytes += written;
        count -= written;
    }
    return true;
}

// Why the target may not be cut to be written in place: CannotOpen when its volume cannot be
// asked (a missing folder), DoesNotFit when the document does not fit in the room there (the
// free space and what the old file takes). The document is measured only once the room is known.
std::optional<FileSink::OpenResult> NoRoomInPlace(FileCalls& calls, const std::u16string& target,
                                                  const FileSink::DocumentBytes& documentBytes) {
    const std::optional<std::uint64_t> room = calls.roomInPlace(target);
    if (!room) {
        return FileSink::OpenResult::CannotOpen;
    }
    if (!documentBytes || documentBytes() > *room) {
        return FileSink::OpenResult::DoesNotFit;
    }
    return std::nullopt;
}

// A piece of the file's bytes: memory and how much of it is filled.
struct Piece {
    std::unique_ptr<char[]> memory;
    std::size_t capacity = 0;
    std::size_t size = 0;

    // Grows the memory to at least wanted bytes, keeping what it holds; false when it could not
    // be had.
    bool reserve(std::size_t wanted) noexcept {
        if (wanted <= capacity) {
            return true;
        }
        std::unique_ptr<char[]> grown(new (std::nothrow) char[wanted]);
        if (grown == nullptr) {
            return false;
        }
        if (size != 0) {
            std::memcpy(grown.get(), memory.get(), size);
        }
        memory = std::move(grown);
        capacity = wanted;
        return true;
    }
};

} // namespace

struct FileSink::Pending {
    Pending(FileCalls& calls, const std::u16string& target, bool lastTry, Flush flush)
        : calls(calls), target(target), lastTry(lastTry), flush(flush) {}
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    ~Pending() {
        // The piece under way ends first, then the files are closed, so that the temporary file
        // can be deleted; their results no longer matter.
        (void)calls.awaitWrite();
        (void)calls.close(File::Temporary);
        (void)calls.close(File::Target);
        if (temporary) {
            calls.deleteTemporary();
        }
    }

    File written() const noexcept { return temporary ? File::Temporary : File::Target; }

    // True when the file is on the disk, or when it need not be.
    bool flushed(File file) const { return flush == Flush::LeftToSystem || calls.flush(file); }

    // Takes as many of count bytes into the piece being filled as it has room for: 0 when its
    // memory could not be had. The first piece grows as the document does; once one has gone
    // out, the next takes a whole piece at once, so that no growing copy stands beside the two.
    std::size_t take(const char* data, std::size_t count) noexcept {
        const std::size_t taken = std::min(count, kPieceBytes - filling.size);
        if (filling.size + taken > filling.capacity) {
            const bool large = bytes != 0 || sending.capacity != 0;
            const std::size_t grown = std::max(filling.size + taken, 2 * filling.capacity);
            if (!filling.reserve(large ? kPieceBytes
                                       : std::clamp(grown, kFirstPieceBytes, kPieceBytes))) {
                return 0;
            }
        }
        std::memcpy(filling.memory.get() + filling.size, data, taken);
        filling.size += taken;
        return taken;
    }

    bool full() const noexcept { return filling.size == kPieceBytes; }

    // The free memory of the piece being filled, at least atLeast bytes of it, the piece sent
    // first when it has less: nullptr when it could not be had or the send failed (failed says
    // which).
    char* lend(std::size_t atLeast) {
        if (atLeast > kPieceBytes) {
            return nullptr;
        }
        if (kPieceBytes - filling.size < atLeast && !send(true)) {
            failed = true;
            return nullptr;
        }
        if (!filling.reserve(kPieceBytes)) {
            return nullptr;
        }
        return filling.memory.get() + filling.size;
    }

    // Hands the filled piece on, once the one before is written: to the background writer when
    // asked and one can be had, and written here otherwise. False when a write failed.
    bool send(bool inBackground) {
        if (!awaitSent()) {
            return false;
        }
        if (filling.size == 0) {
            return true;
        }
        if (inBackground && calls.startWrite(written(), filling.memory.get(), filling.size)) {
            std::swap(filling, sending); // the other piece's memory is filled next
            sendingNow = true;
        } else if (!writeNow(filling.memory.get(), filling.size)) {
            return false;
        }
        filling.size = 0;
        return true;
    }

    // Waits for the piece being written in the background, if any.
    bool awaitSent() {
        if (!sendingNow) {
            return true;
        }
        sendingNow = false;
        if (!calls.awaitWrite()) {
            return false;
        }
        wrote(sending.size);
        return true;
    }

    bool writeNow(const char* data, std::size_t count) {
        if (!WriteAll(calls, written(), data, count)) {
            return false;
        }
        wrote(count);
        return true;
    }

    // Counts bytes that are in the file now, and asks for the writeback of each long stretch.
    void wrote(std::size_t count) {
        bytes += count;
        const std::uint64_t unasked = bytes - writebackStart;
        if (flush == Flush::ToDisk && unasked >= kWritebackBytes) {
            calls.startWriteback(written(), writebackStart, unasked);
            writebackStart = bytes;
        }
    }

    // Copies the written temporary file over the target in place, if it fits there: every piece
    // is in the file by now (commit sent the last one and closed the file), so bytes counts them
    // all.
    bool copyInPlace() const {
        if (NoRoomInPlace(calls, target, [this] { return bytes; })) {
            return false;
        }
        const bool from = calls.openTemporaryToRead();
        const bool to = calls.openTarget(target) == FileCalls::Opened::Yes;
        if (!from || !to) {
            return false;
        }
        std::vector<char> buffer(kCopyBytes);
        for (;;) {
            std::size_t read = 0;
            if (!calls.read(File::Temporary, buffer.data(), buffer.size(), read)) {
                return false;
            }
            if (read == 0) {
                break;
            }
            if (!WriteAll(calls, File::Target, buffer.data(), read)) {
                return false;
            }
        }
        return flushed(File::Target) && calls.close(File::Target);
    }

    FileCalls& calls;
    const std::u16string target;
    const bool lastTry;
    const Flush flush;
    bool temporary = false; // a temporary file stands beside the target, not yet in its place
    bool failed = false;
    std::uint64_t bytes = 0;          // in the written file so far
    std::uint64_t writebackStart = 0; // the first byte the system was not yet asked to write out
    // The file's bytes go out a piece at a time: one is filled while the other is written.
    Piece filling;
    Piece sending;
    bool sendingNow = false; // the background writer has the sending piece
};

FileSink::FileSink() noexcept = default;
FileSink::FileSink(std::unique_ptr<FileCalls> calls) noexcept : calls(std::move(calls)) {}
FileSink::~FileSink() = default;

FileSink::OpenResult FileSink::open(const std::u16string& target, bool lastTry,
                                    const DocumentBytes& documentBytes, Flush flush) {
    pending.reset();
    if (target.empty() || target.find(u'\0') != std::u16string::npos) {
        return OpenResult::CannotOpen;
    }
    if (calls == nullptr) {
        calls = PlatformFileCalls();
    }
    auto next = std::make_unique<Pending>(*calls, target, lastTry, flush);
    switch (calls->probe(target)) {
    case FileCalls::Found::Unwritable:
        return OpenResult::CannotOpen;
    case FileCalls::Found::Busy:
        if (!lastTry) {
            return OpenResult::Busy;
        }
        break;
    case FileCalls::Found::NotReplaceable:
        break;
    case FileCalls::Found::Replaceable:
        switch (calls->makeTemporary(target)) {
        case FileCalls::Made::Yes:
            next->temporary = true;
            pending = std::move(next);
            return OpenResult::Ready;
        case FileCalls::Made::Unfit:
            return OpenResult::CannotOpen;
        case FileCalls::Made::NoRoom:
            break;
        }
        break;
    }
    // The replace route is closed (a busy or undeletable target, a folder that takes no temporary
    // file): the plain write's own, which fails as it would for a missing folder or a folder in
    // the file's place. It cuts the old file, so the new document must be known to fit first.
    if (const std::optional<OpenResult> refused = NoRoomInPlace(*calls, target, documentBytes)) {
        return *refused;
    }
    switch (calls->openTarget(target)) {
    case FileCalls::Opened::Yes:
        pending = std::move(next);
        return OpenResult::Ready;
    case FileCalls::Opened::Busy:
        return lastTry ? OpenResult::CannotOpen : OpenResult::Busy;
    case FileCalls::Opened::Failed:
        break;
    }
    return OpenResult::CannotOpen;
}

// The machines this builds for are little-endian, so the units in memory are UTF-16LE.
bool FileSink::write(const char16_t* units, std::size_t count) {
    if (pending == nullptr || pending->failed) {
        return false;
    }
    const char* bytes = reinterpret_cast<const char*>(units);
    std::size_t size = count * sizeof(char16_t);
    while (size > 0) {
        const std::size_t taken = pending->take(bytes, size);
        if (taken == 0) {
            // No memory for the piece: what it holds goes first, then these bytes from where
            // they lie.
            pending->failed = !pending->send(false) || !pending->writeNow(bytes, size);
            break;
        }
        bytes += taken;
        size -= taken;
        if (pending->full() && !pending->send(true)) {
            pending->failed = true;
            break;
        }
    }
    return !pending->failed;
}

FileSink::Space FileSink::space(std::size_t atLeast) {
    if (pending == nullptr || pending->failed) {
        return {};
    }
    char* const free = pending->lend(atLeast * sizeof(char16_t));
    if (free == nullptr) {
        return {};
    }
    // The piece holds whole units only, so its free memory starts on one.
    return {reinterpret_cast<char16_t*>(free),
            (kPieceBytes - pending->filling.size) / sizeof(char16_t)};
}

bool FileSink::filled(std::size_t count) {
    if (pending == nullptr || pending->failed) {
        return false;
    }
    const std::size_t size = count * sizeof(char16_t);
    if (size > kPieceBytes - pending->filling.size) {
        pending->failed = true; // more than was lent
        return false;
    }
    pending->filling.size += size;
    if (pending->full() && !pending->send(true)) {
        pending->failed = true;
    }
    return !pending->failed;
}

bool FileSink::drain() {
    if (pending == nullptr || pending->failed) {
        return false;
    }
    pending->failed = !pending->send(false);
    return !pending->failed;
}

bool FileSink::inPlace() const noexcept {
    return pending != nullptr && !pending->temporary;
}

SaveResult FileSink::commit() {
    if (pending == nullptr) {
        return SaveResult::WriteFailed;
    }
    const std::unique_ptr<Pending> done = std::move(pending); // deletes the file on any failure
    const File file = done->written();
    // The last piece is written here: a small document never needs the background writer.
    if (done->failed || !done->send(false) || !done->flushed(file) || !calls->close(file)) {
        return SaveResult::WriteFailed;
    }
    if (!done->temporary) {
        return SaveResult::Saved; // the target itself was written
    }
    if (calls->replace(done->target, done->flush == Flush::ToDisk)) {
        done->temporary = false; // it is the target now
        return SaveResult::Saved;
    }
    // Refused, as Windows refuses it while any reader holds the target, even one sharing
    // deletion: the target is written in place, unless a later try is to come.
    if (!done->lastTry) {
        return SaveResult::Busy;
    }
    return done->copyInPlace() ? SaveResult::Saved : SaveResult::WriteFailed;
}
