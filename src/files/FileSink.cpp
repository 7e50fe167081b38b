// The file sink's decisions, the same on every platform: which route a save takes (a temporary
// file that replaces the target, or the target in place), what a busy target means on each try,
// that the target is cut only for a document that fits, and that no temporary file outlives the
// save. Portable; runs on the thread that saves the document (an export job, the now-playing
// writer, a test).
#include "files/FileSink.h"

#include <utility>
#include <vector>

#include "files/FileCalls.h"

namespace {

using File = FileCalls::File;

constexpr std::size_t kCopyBytes = std::size_t{1} << 20;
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
// asked (a missing folder), WriteFailed when the document does not fit in the room there (the
// free space and what the old file takes). The document is measured only once the room is known.
std::optional<SaveResult> NoRoomInPlace(FileCalls& calls, const std::u16string& target,
                                        const FileSink::DocumentBytes& documentBytes) {
    const std::optional<std::uint64_t> room = calls.roomInPlace(target);
    if (!room) {
        return SaveResult::CannotOpen;
    }
    if (!documentBytes || documentBytes() > *room) {
        return SaveResult::WriteFailed;
    }
    return std::nullopt;
}

} // namespace

struct FileSink::Pending {
    Pending(FileCalls& calls, const std::u16string& target, bool lastTry, Flush flush)
        : calls(calls), target(target), lastTry(lastTry), flush(flush) {}
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    ~Pending() {
        // Closed first, so that the temporary file can be deleted; their results no longer matter.
        (void)calls.close(File::Temporary);
        (void)calls.close(File::Target);
        if (temporary) {
            calls.deleteTemporary();
        }
    }

    File written() const noexcept { return temporary ? File::Temporary : File::Target; }

    // True when the file is on the disk, or when it need not be.
    bool flushed(File file) const { return flush == Flush::LeftToSystem || calls.flush(file); }

    // Copies the written temporary file over the target in place, if it fits there.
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
};

FileSink::FileSink() noexcept = default;
FileSink::FileSink(std::unique_ptr<FileCalls> calls) noexcept : calls(std::move(calls)) {}
FileSink::~FileSink() = default;

std::optional<SaveResult> FileSink::open(const std::u16string& target, bool lastTry,
                                         const DocumentBytes& documentBytes, Flush flush) {
    pending.reset();
    if (target.empty() || target.find(u'\0') != std::u16string::npos) {
        return SaveResult::CannotOpen;
    }
    if (calls == nullptr) {
        calls = PlatformFileCalls();
    }
    auto next = std::make_unique<Pending>(*calls, target, lastTry, flush);
    switch (calls->probe(target)) {
    case FileCalls::Found::Unwritable:
        return SaveResult::CannotOpen;
    case FileCalls::Found::Busy:
        if (!lastTry) {
            return SaveResult::Busy;
        }
        break;
    case FileCalls::Found::NotReplaceable:
        break;
    case FileCalls::Found::Replaceable:
        switch (calls->makeTemporary(target)) {
        case FileCalls::Made::Yes:
            next->temporary = true;
            pending = std::move(next);
            return std::nullopt;
        case FileCalls::Made::Unfit:
            return SaveResult::CannotOpen;
        case FileCalls::Made::NoRoom:
            break;
        }
        break;
    }
    // The replace route is closed (a busy or undeletable target, a folder that takes no temporary
    // file): the plain write's own, which fails as it would for a missing folder or a folder in
    // the file's place. It cuts the old file, so the new document must be known to fit first.
    if (const std::optional<SaveResult> refused = NoRoomInPlace(*calls, target, documentBytes)) {
        return refused;
    }
    switch (calls->openTarget(target)) {
    case FileCalls::Opened::Yes:
        pending = std::move(next);
        return std::nullopt;
    case FileCalls::Opened::Busy:
        return lastTry ? SaveResult::CannotOpen : SaveResult::Busy;
    case FileCalls::Opened::Failed:
        break;
    }
    return SaveResult::CannotOpen;
}

bool FileSink::write(const char16_t* units, std::size_t count) {
    if (pending == nullptr || pending->failed) {
        return false;
    }
    // The machines this builds for are little-endian, so the units in memory are UTF-16LE.
    const std::size_t size = count * sizeof(char16_t);
    const File file = pending->written();
    if (!WriteAll(*calls, file, reinterpret_cast<const char*>(units), size)) {
        pending->failed = true;
        return false;
    }
    pending->bytes += size;
    const std::uint64_t unasked = pending->bytes - pending->writebackStart;
    if (pending->flush == Flush::ToDisk && unasked >= kWritebackBytes) {
        calls->startWriteback(file, pending->writebackStart, unasked);
        pending->writebackStart = pending->bytes;
    }
    return true;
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
    if (done->failed || !done->flushed(file) || !calls->close(file)) {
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
