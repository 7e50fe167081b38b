// The file sink the plug-in ships: a temporary file in the target's folder, written, flushed and
// moved over the target on commit, so a failed save leaves the old file as it was.
// Runs on the thread that saves the document (an export job or the now-playing writer).
#include "xml/FileSink.h"

#include <algorithm>
#include <utility>

#include <windows.h>

#include "xml/XmlNode.h"

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32 wide text is UTF-16");

const wchar_t* Wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

// Owns one file handle; closed in the destructor unless close() was called.
class FileHandle {
  public:
    FileHandle() noexcept = default;
    explicit FileHandle(HANDLE handle) noexcept : handle(handle) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { reset(INVALID_HANDLE_VALUE); }

    bool valid() const noexcept { return handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const noexcept { return handle; }
    void reset(HANDLE other) noexcept {
        if (valid()) {
            (void)CloseHandle(handle); // a failure cannot be reported from here
        }
        handle = other;
    }
    // False when the close failed; the handle is gone either way.
    bool close() noexcept {
        return valid() && CloseHandle(std::exchange(handle, INVALID_HANDLE_VALUE)) != FALSE;
    }

  private:
    HANDLE handle = INVALID_HANDLE_VALUE;
};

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

} // namespace

// The temporary file: closed and deleted unless commit moved it into the target's place.
struct FileSink::Pending {
    Pending() = default;
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    ~Pending() {
        file.reset(INVALID_HANDLE_VALUE); // closed first, so that the file can be deleted
        if (!temporary.empty()) {
            (void)DeleteFileW(Wide(temporary)); // nothing is left to do if even this fails
        }
    }

    std::u16string target;
    std::u16string temporary;
    FileHandle file;
    bool failed = false;
};

FileSink::FileSink() noexcept = default;
FileSink::~FileSink() = default;

int FileSink::open(const std::u16string& target) {
    pending.reset();
    if (target.empty() || target.find(u'\0') != std::u16string::npos) {
        return kXmlCannotOpen;
    }
    {
        // An existing target must be one that could be written and replaced: a folder, a
        // read-only file or one held open without sharing fails here. A missing file is fine.
        const FileHandle probe(CreateFileW(Wide(target), GENERIC_WRITE | DELETE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!probe.valid() && GetLastError() != ERROR_FILE_NOT_FOUND) {
            return kXmlCannotOpen;
        }
    }

    auto next = std::make_unique<Pending>();
    next->target = target;
    wchar_t name[MAX_PATH] = {};
    if (GetTempFileNameW(Wide(FolderOf(target)), L"bxp", 0, name) == 0) {
        return kXmlCannotOpen; // missing or unwritable folder
    }
    next->temporary = reinterpret_cast<const char16_t*>(name); // created: deleted from here on
    next->file.reset(CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!next->file.valid()) {
        return kXmlCannotOpen;
    }
    pending = std::move(next);
    return kXmlSaved;
}

bool FileSink::write(const char16_t* units, std::size_t count) {
    if (pending == nullptr || pending->failed) {
        return false;
    }
    // Windows runs little-endian, so the units in memory are UTF-16LE.
    const char* bytes = reinterpret_cast<const char*>(units);
    std::size_t left = count * sizeof(char16_t);
    while (left > 0) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30));
        DWORD written = 0;
        if (WriteFile(pending->file.get(), bytes, piece, &written, nullptr) == FALSE ||
            written == 0) {
            pending->failed = true;
            return false;
        }
        bytes += written;
        left -= written;
    }
    return true;
}

int FileSink::commit() {
    if (pending == nullptr) {
        return kXmlWriteFailed;
    }
    const std::unique_ptr<Pending> done = std::move(pending); // deletes the file on any failure
    if (done->failed || FlushFileBuffers(done->file.get()) == FALSE || !done->file.close()) {
        return kXmlWriteFailed;
    }
    if (MoveFileExW(Wide(done->temporary), Wide(done->target),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == FALSE) {
        return kXmlWriteFailed;
    }
    done->temporary.clear(); // it is the target now
    return kXmlSaved;
}
