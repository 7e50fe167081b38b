// A disk whose flush is slow, for one Wine process of a test: a Linux library loaded with
// LD_PRELOAD in which fsync and fdatasync wait 50 ms before they flush. Wine's FlushFileBuffers
// calls fsync in the process and on the thread that asked (the wineserver flushes nothing), so
// each flush is noted first, as "<Linux thread id> <file's path>" on a line of the file
// BRENVO_FLUSH_LOG names. Built for the machine that runs Wine, not for Windows; any thread.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr long kFlushDelayNs = 50L * 1000 * 1000;

// One line per flush, written with a single append so that threads flushing at once cannot
// mix their lines.
void NoteFlush(int file) {
    const char* const log = std::getenv("BRENVO_FLUSH_LOG");
    if (log == nullptr) {
        return;
    }
    char link[64];
    (void)std::snprintf(link, sizeof(link), "/proc/self/fd/%d", file);
    char path[PATH_MAX] = {};
    const ssize_t length = ::readlink(link, path, sizeof(path) - 1);
    path[length > 0 ? length : 0] = '\0';
    char line[PATH_MAX + 32];
    const int count = std::snprintf(line, sizeof(line), "%ld %s\n",
                                    static_cast<long>(::syscall(SYS_gettid)), path);
    const int out = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (out < 0) {
        return;
    }
    (void)!::write(out, line, static_cast<std::size_t>(count));
    (void)::close(out);
}

void WaitForTheDisk() {
    timespec left{0, kFlushDelayNs};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

using FlushCall = int (*)(int);

FlushCall Next(const char* name) {
    return reinterpret_cast<FlushCall>(::dlsym(RTLD_NEXT, name));
}

// Notes the flush, waits as a slow disk would, then flushes; errno is the flush's own.
int FlushSlowly(FlushCall next, int file) {
    const int saved = errno;
    NoteFlush(file);
    WaitForTheDisk();
    errno = saved;
    return next(file);
}

} // namespace

extern "C" int fsync(int file) {
    static const FlushCall next = Next("fsync");
    return FlushSlowly(next, file);
}

extern "C" int fdatasync(int file) {
    static const FlushCall next = Next("fdatasync");
    return FlushSlowly(next, file);
}
