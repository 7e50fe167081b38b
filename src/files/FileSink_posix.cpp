// The file sink on POSIX systems, for the native tests, benchmarks and fuzzing: a temporary file
// beside the target, written, flushed to disk (unless open was told otherwise) and renamed over
// the target on commit; the target in place where no temporary file can be made. Runs on the
// thread that saves the document.
#include "files/FileSink.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/UniqueHandle.h"
#include "files/Utf8.h"

namespace {

// The umask can only be read by setting it; the old value goes straight back.
mode_t CurrentUmask() {
    const mode_t mask = ::umask(0);
    (void)::umask(mask); // returns the 0 just set
    return mask;
}

// The target opened as a plain write opens it: created or truncated.
int OpenInPlace(const std::string& target) {
    return ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

bool WriteAll(int file, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(file, bytes, std::min<std::size_t>(count, 1 << 30));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

struct DescriptorKind {
    using Handle = int;
    static Handle Empty() noexcept { return -1; }
    static bool Close(Handle descriptor) noexcept { return ::close(descriptor) == 0; }
};

// Owns one file descriptor: -1 when empty.
using Descriptor = UniqueHandle<DescriptorKind>;

} // namespace

// The file being written: the temporary one, closed and removed unless commit put it in the
// target's place, or the target itself.
struct FileSink::Pending {
    Pending() = default;
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    ~Pending() {
        file.reset(); // the file is removed next; its close result no longer matters
        if (!temporary.empty()) {
            (void)::unlink(temporary.c_str()); // nothing is left to do if even this fails
        }
    }

    // Copies the written temporary file over the target in place.
    bool copyInPlace() const {
        const Descriptor from(::open(temporary.c_str(), O_RDONLY | O_CLOEXEC));
        Descriptor to(OpenInPlace(target));
        if (!from.valid() || !to.valid()) {
            return false;
        }
        std::vector<char> buffer(std::size_t{1} << 20);
        for (;;) {
            const ssize_t read = ::read(from.get(), buffer.data(), buffer.size());
            if (read < 0 && errno == EINTR) {
                continue;
            }
            if (read < 0) {
                return false;
            }
            if (read == 0) {
                break;
            }
            if (!WriteAll(to.get(), buffer.data(), static_cast<std::size_t>(read))) {
                return false;
            }
        }
        return flushed(to.get()) && to.close();
    }

    // True when the file is on the disk, or when it need not be.
    bool flushed(int written) const {
        return flush == Flush::LeftToSystem || ::fsync(written) == 0;
    }

    std::string target;
    std::string temporary; // empty while the target itself is written
    Descriptor file;
    bool lastTry = true;
    Flush flush = Flush::ToDisk;
    bool failed = false;
    off_t written = 0;        // bytes in the file so far
    off_t writebackStart = 0; // the first byte the system was not yet asked to write out

    // A large document's bytes are sent on their way to the disk while the rest is still being
    // made, so that the flush at commit waits only for the last stretch, not the whole file.
    void startWriteback() noexcept {
        // Only a request: the flush at commit still waits for every byte, so a refusal is harmless.
        (void)::sync_file_range(file.get(), writebackStart, written - writebackStart,
                                SYNC_FILE_RANGE_WRITE);
        writebackStart = written;
    }
};

namespace {
constexpr off_t kWritebackBytes = off_t{4} << 20;
} // namespace

FileSink::FileSink() noexcept = default;
FileSink::~FileSink() = default;

int FileSink::open(const std::u16string& target, bool lastTry, Flush flush) {
    pending.reset();
    if (target.empty() || target.find(u'\0') != std::u16string::npos) {
        return kXmlCannotOpen;
    }
    auto next = std::make_unique<Pending>();
    AppendUtf8(next->target, target); // POSIX paths are bytes

    // A replaced file keeps its permissions; a new one gets those of any newly made file. Only a
    // regular file may be replaced: renaming over a folder fails, over a device it would succeed.
    mode_t mode = 0666 & ~CurrentUmask();
    struct stat status {};
    if (::stat(next->target.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode) || ::access(next->target.c_str(), W_OK) != 0) {
            return kXmlCannotOpen;
        }
        mode = status.st_mode & 07777;
    }

    const std::size_t slash = next->target.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::string temporary =
        next->target.substr(0, nameStart) + "." + next->target.substr(nameStart) + ".XXXXXX";
    next->lastTry = lastTry; // no program can hold a file here so that it cannot be replaced
    next->flush = flush;
    const int file = ::mkstemp(temporary.data());
    if (file < 0) {
        // No temporary file (a folder that takes none, a name too long for the longer name): the
        // plain write's route, which fails as it would for a missing folder.
        next->file.reset(OpenInPlace(next->target));
        if (!next->file.valid()) {
            return kXmlCannotOpen;
        }
        pending = std::move(next);
        return kXmlSaved;
    }
    next->file.reset(file);
    next->temporary = std::move(temporary);
    if (::fchmod(file, mode) != 0) {
        return kXmlCannotOpen;
    }
    pending = std::move(next);
    return kXmlSaved;
}

bool FileSink::write(const char16_t* units, std::size_t count) {
    if (pending == nullptr || pending->failed) {
        return false;
    }
    // The machines this builds for are little-endian, so the units in memory are UTF-16LE.
    const std::size_t bytes = count * sizeof(char16_t);
    if (!WriteAll(pending->file.get(), reinterpret_cast<const char*>(units), bytes)) {
        pending->failed = true;
        return false;
    }
    pending->written += static_cast<off_t>(bytes);
    if (pending->flush == Flush::ToDisk &&
        pending->written - pending->writebackStart >= kWritebackBytes) {
        pending->startWriteback();
    }
    return true;
}

bool FileSink::inPlace() const noexcept {
    return pending != nullptr && pending->temporary.empty();
}

int FileSink::commit() {
    if (pending == nullptr) {
        return kXmlWriteFailed;
    }
    const std::unique_ptr<Pending> done = std::move(pending); // removes the file on any failure
    if (done->failed || !done->flushed(done->file.get())) {
        return kXmlWriteFailed;
    }
    if (!done->file.close()) {
        return kXmlWriteFailed;
    }
    if (done->temporary.empty()) {
        return kXmlSaved; // the target itself was written
    }
    if (::rename(done->temporary.c_str(), done->target.c_str()) == 0) {
        done->temporary.clear(); // it is the target now
        return kXmlSaved;
    }
    if (!done->lastTry) {
        return kFileBusy;
    }
    return done->copyInPlace() ? kXmlSaved : kXmlWriteFailed;
}
