// The file sink on POSIX systems, for the native tests, benchmarks and fuzzing: a temporary file
// beside the target, written, flushed to disk and renamed over the target on commit.
// Runs on the thread that saves the document.
#include "xml/FileSink.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "xml/Utf8.h"
#include "xml/XmlNode.h"

namespace {

// The umask can only be read by setting it; the old value goes straight back.
mode_t CurrentUmask() {
    const mode_t mask = ::umask(0);
    (void)::umask(mask); // returns the 0 just set
    return mask;
}

} // namespace

// The temporary file: closed and removed unless commit put it in the target's place.
struct FileSink::Pending {
    Pending() = default;
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    ~Pending() {
        if (file >= 0) {
            (void)::close(file); // the file is removed next; its close result no longer matters
        }
        if (!temporary.empty()) {
            (void)::unlink(temporary.c_str()); // nothing is left to do if even this fails
        }
    }

    std::string target;
    std::string temporary;
    int file = -1;
    bool failed = false;
    off_t written = 0;        // bytes in the file so far
    off_t writebackStart = 0; // the first byte the system was not yet asked to write out

    // A large document's bytes are sent on their way to the disk while the rest is still being
    // made, so that the flush at commit waits only for the last stretch, not the whole file.
    void startWriteback() noexcept {
        // Only a request: the flush at commit still waits for every byte, so a refusal is harmless.
        (void)::sync_file_range(file, writebackStart, written - writebackStart,
                                SYNC_FILE_RANGE_WRITE);
        writebackStart = written;
    }
};

namespace {
constexpr off_t kWritebackBytes = off_t{4} << 20;
} // namespace

FileSink::FileSink() noexcept = default;
FileSink::~FileSink() = default;

int FileSink::open(const std::u16string& target) {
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
    const int file = ::mkstemp(temporary.data());
    if (file < 0) {
        return kXmlCannotOpen; // missing or unwritable folder
    }
    next->file = file;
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
    const char* bytes = reinterpret_cast<const char*>(units);
    std::size_t left = count * sizeof(char16_t);
    while (left > 0) {
        const ssize_t written = ::write(pending->file, bytes, std::min<std::size_t>(left, 1 << 30));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            pending->failed = true;
            return false;
        }
        bytes += written;
        left -= static_cast<std::size_t>(written);
        pending->written += written;
    }
    if (pending->written - pending->writebackStart >= kWritebackBytes) {
        pending->startWriteback();
    }
    return true;
}

int FileSink::commit() {
    if (pending == nullptr) {
        return kXmlWriteFailed;
    }
    const std::unique_ptr<Pending> done = std::move(pending); // removes the file on any failure
    if (done->failed || ::fsync(done->file) != 0) {
        return kXmlWriteFailed;
    }
    if (::close(std::exchange(done->file, -1)) != 0) {
        return kXmlWriteFailed;
    }
    if (::rename(done->temporary.c_str(), done->target.c_str()) != 0) {
        return kXmlWriteFailed;
    }
    done->temporary.clear(); // it is the target now
    return kXmlSaved;
}
