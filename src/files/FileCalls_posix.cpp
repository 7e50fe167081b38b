// The file calls on POSIX systems, for the native tests, benchmarks and fuzzing: a temporary file
// made by mkstemp beside the target with the target's permissions, renamed over the target; the
// room for a write in place from statvfs; paths given to the system in UTF-8; a large document's
// pieces written by a thread of the calls' own. Runs on the thread that saves the document, and
// that writer thread.
#include "files/FileCalls.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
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

std::string PathOf(const std::u16string& target) {
    return ToUtf8(target); // POSIX paths are bytes
}

struct DescriptorKind {
    using Handle = int;
    static Handle Empty() noexcept { return -1; }
    static bool Close(Handle descriptor) noexcept { return ::close(descriptor) == 0; }
};

// Owns one file descriptor: -1 when empty.
using Descriptor = UniqueHandle<DescriptorKind>;

// All count bytes, in as many writes as it takes: false once one fails.
bool WriteWhole(int file, const char* bytes, std::size_t count) noexcept {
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

// The one thread that writes a piece of a file while the saving thread makes the next: made at
// the first piece, ended with the calls.
class BackgroundWriter {
  public:
    BackgroundWriter() = default;
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;
    ~BackgroundWriter() {
        if (!thread.joinable()) {
            return;
        }
        {
            const std::lock_guard<std::mutex> hold(lock);
            quit = true;
        }
        changed.notify_all();
        thread.join(); // after the piece under way, if any
    }

    bool start(int file, const char* bytes, std::size_t count) noexcept {
        if (running) {
            return false;
        }
        if (!thread.joinable()) {
            try {
                thread = std::thread([this] { run(); });
            } catch (const std::system_error&) {
                return false; // no thread to be had: the caller writes the piece itself
            }
        }
        {
            const std::lock_guard<std::mutex> hold(lock);
            piece = Piece{file, bytes, count};
            state = State::Asked;
        }
        changed.notify_all();
        running = true;
        return true;
    }

    bool await() noexcept {
        if (!running) {
            return true;
        }
        running = false;
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [this] { return state != State::Asked; });
        return state == State::Written;
    }

  private:
    struct Piece {
        int file;
        const char* bytes;
        std::size_t count;
    };
    enum class State { Idle, Asked, Written, Failed };

    void run() {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            changed.wait(hold, [this] { return quit || state == State::Asked; });
            if (state != State::Asked) {
                return; // quit, with no piece left
            }
            const Piece asked = piece;
            hold.unlock();
            const bool written = WriteWhole(asked.file, asked.bytes, asked.count);
            hold.lock();
            state = written ? State::Written : State::Failed;
            changed.notify_all();
        }
    }

    std::mutex lock;
    std::condition_variable changed;
    Piece piece{};
    State state = State::Idle;
    bool quit = false;
    bool running = false; // a piece was started and not yet awaited; the saving thread's own
    std::thread thread;   // last, so that it starts with everything above made
};

class PosixFileCalls final : public FileCalls {
  public:
    // Only a regular file may be replaced: renaming over a folder fails, over a device it would
    // succeed.
    Found probe(const std::u16string& target) override {
        const std::string path = PathOf(target);
        // A replaced file keeps its permissions; a new one gets those of any newly made file.
        mode = 0666 & ~CurrentUmask();
        struct stat status {};
        if (::stat(path.c_str(), &status) == 0) {
            if (!S_ISREG(status.st_mode) || ::access(path.c_str(), W_OK) != 0) {
                return Found::Unwritable;
            }
            mode = status.st_mode & 07777;
        }
        return Found::Replaceable; // no program can hold a file here so that it cannot be replaced
    }

    // Made with the mode the probe found.
    Made makeTemporary(const std::u16string& target) override {
        const std::string path = PathOf(target);
        const std::size_t slash = path.rfind('/');
        const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
        std::string name = path.substr(0, nameStart) + "." + path.substr(nameStart) + ".XXXXXX";
        const int made = ::mkstemp(name.data());
        if (made < 0) {
            return Made::NoRoom; // a folder that takes no file, a name too long for the longer name
        }
        file(File::Temporary).reset(made);
        temporary = std::move(name);
        if (::fchmod(made, mode) != 0) {
            deleteTemporary();
            return Made::Unfit;
        }
        return Made::Yes;
    }

    std::optional<std::uint64_t> roomInPlace(const std::u16string& target) override {
        const std::string path = PathOf(target);
        const std::size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        struct statvfs volume {};
        if (::statvfs(folder.c_str(), &volume) != 0) {
            return std::nullopt;
        }
        const std::uint64_t free = std::uint64_t{volume.f_bavail} * volume.f_frsize;
        struct stat old {};
        const std::uint64_t oldBytes =
            ::stat(path.c_str(), &old) == 0 ? static_cast<std::uint64_t>(old.st_size) : 0;
        return free + std::min(oldBytes, ~std::uint64_t{0} - free);
    }

    // The target opened as a plain write opens it: created or truncated.
    Opened openTarget(const std::u16string& target) override {
        file(File::Target)
            .reset(::open(PathOf(target).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        return file(File::Target).valid() ? Opened::Yes : Opened::Failed;
    }

    bool openTemporaryToRead() override {
        file(File::Temporary).reset(::open(temporary.c_str(), O_RDONLY | O_CLOEXEC));
        return file(File::Temporary).valid();
    }

    std::size_t write(File which, const char* bytes, std::size_t count) override {
        for (;;) {
            const ssize_t written =
                ::write(file(which).get(), bytes, std::min<std::size_t>(count, 1 << 30));
            if (written < 0 && errno == EINTR) {
                continue;
            }
            return written > 0 ? static_cast<std::size_t>(written) : 0;
        }
    }

    bool startWrite(File which, const char* bytes, std::size_t count) override {
        return writer.start(file(which).get(), bytes, count);
    }

    bool awaitWrite() noexcept override { return writer.await(); }

    bool read(File which, char* buffer, std::size_t capacity, std::size_t& count) override {
        for (;;) {
            const ssize_t read = ::read(file(which).get(), buffer, capacity);
            if (read < 0 && errno == EINTR) {
                continue;
            }
            if (read < 0) {
                return false;
            }
            count = static_cast<std::size_t>(read);
            return true;
        }
    }

    void startWriteback(File which, std::uint64_t start, std::uint64_t length) noexcept override {
        // Only a request: the flush at commit still waits for every byte, so a refusal is harmless.
        (void)::sync_file_range(file(which).get(), static_cast<off_t>(start),
                                static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
    }

    bool flush(File which) override { return ::fsync(file(which).get()) == 0; }

    // No file is closed under a write: the sink has awaited it, so this returns at once.
    bool close(File which) noexcept override {
        const bool awaited = writer.await();
        return file(which).close() && awaited;
    }

    // A rename has no write-through to ask for; the file itself was flushed before it.
    bool replace(const std::u16string& target, bool) override {
        return ::rename(temporary.c_str(), PathOf(target).c_str()) == 0;
    }

    void deleteTemporary() noexcept override {
        (void)writer.await();              // the file is given up either way
        file(File::Temporary).reset();     // its close result no longer matters
        (void)::unlink(temporary.c_str()); // nothing is left to do if even this fails
    }

  private:
    Descriptor& file(File which) noexcept { return files[which == File::Temporary ? 0 : 1]; }

    Descriptor files[2];     // the temporary file, the target
    std::string temporary;   // the name of the temporary file made last
    mode_t mode = 0;         // what the temporary file is given: the target's, or a new file's
    BackgroundWriter writer; // declared after the files: it ends before they close
};

} // namespace

std::unique_ptr<FileCalls> PlatformFileCalls() {
    return std::make_unique<PosixFileCalls>();
}
