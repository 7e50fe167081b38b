// The file sink the plug-in ships: a temporary file in the target's folder, written, flushed
// (unless open was told otherwise) and moved over the target on commit, so a failed save leaves the
// old file as it was; the target in place where that route is closed. Runs on the thread that saves
// the document (an export job or the now-playing writer).
#include "files/FileSink.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <windows.h>

#include "base/Handles_win.h"
#include "base/WideText_win.h"

namespace {

// GetTempFileNameW refuses a folder longer than this (on Wine it overruns the name's buffer).
constexpr std::size_t kLongestTemporaryFolder = MAX_PATH - 14;
constexpr DWORD kCopyBytes = 1u << 20;

// The folder GetTempFileNameW puts the temporary file in: the target's own.
std::u16string FolderOf(const std::u16string& path) {
    const std::size_t separator = path.find_last_of(u"\\/");
    if (separator != std::u16string::npos) {
        return path.substr(0, separator + 1); // keeps the separator, so "C:\" stays the root
    }
    if (path.size() >= 2 && path[1] == u':') {
        return path.substr(0, 2); // "C:name" lies in the current folder of drive C:
    }
    return u".";
}

// The target opened as a plain write opens it: created or truncated, other readers and writers
// let in. Fails with ERROR_SHARING_VIOLATION while a program holds it without sharing.
HANDLE OpenInPlace(const std::u16string& target) {
    return CreateFileW(AsWide(target.c_str()), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool WriteAll(HANDLE file, const char* bytes, std::size_t count) {
    while (count > 0) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
        DWORD written = 0;
        if (WriteFile(file, bytes, piece, &written, nullptr) == FALSE || written == 0) {
            return false;
        }
        bytes += written;
        count -= written;
    }
    return true;
}

// What stands at the target's path, as far as replacing it goes.
enum class Target { Replaceable, Busy, Other };

Target ProbeTarget(const std::u16string& target) {
    // Replacing needs write and delete access; a missing file is fine.
    const FileHandle probe(CreateFileW(AsWide(target.c_str()), GENERIC_WRITE | DELETE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    const DWORD error = probe.valid() ? ERROR_SUCCESS : GetLastError();
    if (error == ERROR_SUCCESS || error == ERROR_FILE_NOT_FOUND) {
        return Target::Replaceable;
    }
    // Another program holds it without sharing deletion: it may let go in a moment.
    return error == ERROR_SHARING_VIOLATION ? Target::Busy : Target::Other;
}

} // namespace

// The file being written: the temporary one, closed and deleted unless commit moved it into the
// target's place, or the target itself.
struct FileSink::Pending {
    Pending() = default;
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    ~Pending() {
        file.reset(); // closed first, so that the file can be deleted
        if (!temporary.empty()) {
            (void)DeleteFileW(
                AsWide(temporary.c_str())); // nothing is left to do if even this fails
        }
    }

    // Makes the temporary file beside the target; false when the folder allows none.
    bool openTemporary() {
        const std::u16string folder = FolderOf(target);
        wchar_t name[MAX_PATH] = {};
        if (folder.size() > kLongestTemporaryFolder ||
            GetTempFileNameW(AsWide(folder.c_str()), L"bxp", 0, name) == 0) {
            return false; // missing or unwritable folder, or one too long for a temporary name
        }
        temporary = FromWide(name); // created: deleted from here on
        file.reset(CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
        return file.valid();
    }

    // Copies the written temporary file over the target in place.
    bool copyInPlace() const {
        const FileHandle from(CreateFileW(AsWide(temporary.c_str()), GENERIC_READ, FILE_SHARE_READ,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        FileHandle to(OpenInPlace(target));
        if (!from.valid() || !to.valid()) {
            return false;
        }
        std::vector<char> buffer(kCopyBytes);
        for (;;) {
            DWORD read = 0;
            if (ReadFile(from.get(), buffer.data(), kCopyBytes, &read, nullptr) == FALSE) {
                return false;
            }
            if (read == 0) {
                break;
            }
            if (!WriteAll(to.get(), buffer.data(), read)) {
                return false;
            }
        }
        return flushed(to.get()) && to.close();
    }

    // True when the file is on the disk, or when it need not be.
    bool flushed(HANDLE written) const {
        return flush == Flush::LeftToSystem || FlushFileBuffers(written) != FALSE;
    }

    std::u16string target;
    std::u16string temporary; // empty while the target itself is written
    FileHandle file;
    bool lastTry = true;
    Flush flush = Flush::ToDisk;
    bool failed = false;
};

FileSink::FileSink() noexcept = default;
FileSink::~FileSink() = default;

int FileSink::open(const std::u16string& target, bool lastTry, Flush flush) {
    pending.reset();
    if (target.empty() || target.find(u'\0') != std::u16string::npos) {
        return kXmlCannotOpen;
    }
    const Target found = ProbeTarget(target);
    if (found == Target::Busy && !lastTry) {
        return kFileBusy;
    }
    if (found == Target::Replaceable) {
        auto next = std::make_unique<Pending>();
        next->target = target;
        next->lastTry = lastTry;
        next->flush = flush;
        if (next->openTemporary()) {
            pending = std::move(next);
            return kXmlSaved;
        }
    } // a temporary file made in vain is deleted with its owner
    // The replace route is closed (a busy or undeletable target, a folder that takes no temporary
    // file): the plain write's own, which fails as it would for a missing folder or a folder in
    // the file's place.
    auto next = std::make_unique<Pending>();
    next->target = target;
    next->flush = flush;
    const HANDLE opened = OpenInPlace(target);
    const DWORD error = GetLastError();
    next->file.reset(opened);
    if (!next->file.valid()) {
        const bool busy = error == ERROR_SHARING_VIOLATION && !lastTry;
        return busy ? kFileBusy : kXmlCannotOpen;
    }
    pending = std::move(next);
    return kXmlSaved;
}

bool FileSink::write(const char16_t* units, std::size_t count) {
    if (pending == nullptr || pending->failed) {
        return false;
    }
    // Windows runs little-endian, so the units in memory are UTF-16LE.
    if (!WriteAll(pending->file.get(), reinterpret_cast<const char*>(units),
                  count * sizeof(char16_t))) {
        pending->failed = true;
        return false;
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
    const std::unique_ptr<Pending> done = std::move(pending); // deletes the file on any failure
    if (done->failed || !done->flushed(done->file.get()) || !done->file.close()) {
        return kXmlWriteFailed;
    }
    if (done->temporary.empty()) {
        return kXmlSaved; // the target itself was written
    }
    const DWORD writeThrough = done->flush == Flush::ToDisk ? MOVEFILE_WRITE_THROUGH : 0;
    if (MoveFileExW(AsWide(done->temporary.c_str()), AsWide(done->target.c_str()),
                    MOVEFILE_REPLACE_EXISTING | writeThrough) != FALSE) {
        done->temporary.clear(); // it is the target now
        return kXmlSaved;
    }
    // Refused, as Windows refuses it while any reader holds the target, even one sharing
    // deletion: the target is written in place, unless a later try is to come.
    if (!done->lastTry) {
        return kFileBusy;
    }
    return done->copyInPlace() ? kXmlSaved : kXmlWriteFailed;
}
