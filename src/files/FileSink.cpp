// The file sink's decisions, the same on every platform: which route a save takes (a temporary
// file that replaces the target, or the target in place), what a busy target means on each try,
// and that no temporary file outlives the save. Portable; runs on the thread that saves the
// document (an export job, the now-playing writer, a test).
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

    // Copies the written temporary file over the target in place.
    bool copyInPlace() const {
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

FileSink::OpenResult FileSink::open(const std::u16string& target, bool lastTry, Flush flush) {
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
    // the file's place.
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
