// The file calls of the sink the plug-in ships: a temporary file made by GetTempFileNameW in the
// target's folder (or under a name of its own, through the \\?\ form, in a folder too long for
// that), moved over the target by MoveFileExW; the target opened as a plain write opens it; a
// large document's pieces written by a thread of the calls' own. Runs on the thread that saves
// the document (an export job or the now-playing writer), and that writer thread.
#include "files/FileCalls.h"

#include <algorithm>
#include <atomic>

#include <windows.h>

#include "base/Handles_win.h"
#include "base/WideText_win.h"

namespace {

// GetTempFileNameW refuses a folder longer than this (on Wine it overruns the name's buffer).
constexpr std::size_t kLongestTemporaryFolder = MAX_PATH - 14;

// The target's folder, with its separator: the temporary file's, and the one whose volume is asked
// for room.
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

// The folder as the \\?\ form names it, which no length limit applies to: full, with backslashes
// only; a name already in that form, or in the \\.\ one, as it is. Empty when it has no full form.
std::u16string LongForm(const std::u16string& folder) {
    if (folder.rfind(u"\\\\?\\", 0) == 0 || folder.rfind(u"\\\\.\\", 0) == 0) {
        return folder;
    }
    const DWORD size = GetFullPathNameW(AsWide(folder.c_str()), 0, nullptr, nullptr);
    if (size == 0) {
        return {};
    }
    std::u16string full(size, u'\0');
    const DWORD length =
        GetFullPathNameW(AsWide(folder.c_str()), size, AsWide(full.data()), nullptr);
    if (length == 0 || length >= size) {
        return {};
    }
    full.resize(length);
    if (full.rfind(u"\\\\", 0) == 0) {
        return u"\\\\?\\UNC\\" + full.substr(2); // \\server\share\...
    }
    return u"\\\\?\\" + full;
}

// Four hex digits, as GetTempFileNameW names its files.
std::u16string Hex4(unsigned value) {
    std::u16string digits(4, u'0');
    for (int at = 3; at >= 0; --at, value >>= 4) {
        digits[at] = u"0123456789ABCDEF"[value & 0xF];
    }
    return digits;
}

// The most bytes one WriteFile or ReadFile is given: it counts them in a DWORD.
DWORD Piece(std::size_t count) {
    return static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
}

// All count bytes, in as many WriteFile calls as it takes: false once one fails.
bool WriteWhole(HANDLE file, const char* bytes, std::size_t count) noexcept {
    while (count > 0) {
        DWORD written = 0;
        if (WriteFile(file, bytes, Piece(count), &written, nullptr) == FALSE || written == 0) {
            return false;
        }
        bytes += written;
        count -= written;
    }
    return true;
}

// The one thread that writes a piece of a file while the saving thread makes the next: made at
// the first piece, ended with the calls. A thread of CreateThread, as the DLL's runtime has no
// std::thread. The fields of a piece are handed over by the two events, which order the memory.
class BackgroundWriter {
  public:
    BackgroundWriter() = default;
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;
    ~BackgroundWriter() {
        if (!thread.valid()) {
            return;
        }
        (void)await(); // a save given up: how its last piece went no longer matters
        quit.store(true);
        // An event this owns cannot fail to be set; were it to, waiting for the thread would hang.
        if (SetEvent(work.get()) != FALSE) {
            (void)WaitForSingleObject(thread.get(), INFINITE);
        }
    }

    bool start(HANDLE file, const char* bytes, std::size_t count) noexcept {
        if (running || (!thread.valid() && !begin()) || ended()) {
            return false;
        }
        target = file;
        next = bytes;
        left = count;
        running = SetEvent(work.get()) != FALSE;
        return running;
    }

    // A thread that ended early (it could not wait for work or report it) fails the piece.
    bool await() noexcept {
        if (!running) {
            return true;
        }
        running = false;
        const HANDLE either[] = {done.get(), thread.get()};
        return WaitForMultipleObjects(2, either, FALSE, INFINITE) == WAIT_OBJECT_0 && written;
    }

  private:
    bool begin() noexcept {
        work.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        done.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        if (!work.valid() || !done.valid()) {
            return false;
        }
        thread.reset(CreateThread(nullptr, 0, &Run, this, 0, nullptr));
        return thread.valid();
    }

    bool ended() const noexcept { return WaitForSingleObject(thread.get(), 0) != WAIT_TIMEOUT; }

    static DWORD WINAPI Run(void* self) {
        BackgroundWriter& writer = *static_cast<BackgroundWriter*>(self);
        while (WaitForSingleObject(writer.work.get(), INFINITE) == WAIT_OBJECT_0 &&
               !writer.quit.load()) {
            writer.written = WriteWhole(writer.target, writer.next, writer.left);
            if (SetEvent(writer.done.get()) == FALSE) {
                break; // the awaiting thread then sees this one end
            }
        }
        return 0;
    }

    KernelHandle work; // set for each piece, and to end the thread
    KernelHandle done; // set once a piece is written, or failed
    KernelHandle thread;
    std::atomic<bool> quit{false};
    bool running = false; // a piece was started and not yet awaited
    HANDLE target = INVALID_HANDLE_VALUE;
    const char* next = nullptr;
    std::size_t left = 0;
    bool written = false;
};

class WinFileCalls final : public FileCalls {
  public:
    Found probe(const std::u16string& target) override {
        // Replacing needs write and delete access; a missing file is fine.
        const FileHandle probe(CreateFileW(AsWide(target.c_str()), GENERIC_WRITE | DELETE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        const DWORD error = probe.valid() ? ERROR_SUCCESS : GetLastError();
        if (error == ERROR_SUCCESS || error == ERROR_FILE_NOT_FOUND) {
            return Found::Replaceable;
        }
        // Another program holds it without sharing deletion: it may let go in a moment.
        return error == ERROR_SHARING_VIOLATION ? Found::Busy : Found::NotReplaceable;
    }

    Made makeTemporary(const std::u16string& target) override {
        const std::u16string folder = FolderOf(target);
        if (folder.size() > kLongestTemporaryFolder) {
            return makeInLongFolder(folder);
        }
        wchar_t name[MAX_PATH] = {};
        if (GetTempFileNameW(AsWide(folder.c_str()), L"bxp", 0, name) == 0) {
            return Made::NoRoom; // a missing folder, or one that takes no new files
        }
        temporary = FromWide(name); // created: deleted from here on, unless it replaces the target
        file(File::Temporary)
            .reset(CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file(File::Temporary).valid()) {
            deleteTemporary();
            return Made::NoRoom;
        }
        return Made::Yes;
    }

    std::optional<std::uint64_t> roomInPlace(const std::u16string& target) override {
        ULARGE_INTEGER free{};
        if (!GetDiskFreeSpaceExW(AsWide(FolderOf(target).c_str()), &free, nullptr, nullptr)) {
            return std::nullopt;
        }
        // A file that cannot be looked at frees nothing, as far as anyone can know.
        WIN32_FILE_ATTRIBUTE_DATA old{};
        std::uint64_t oldBytes = 0;
        if (GetFileAttributesExW(AsWide(target.c_str()), GetFileExInfoStandard, &old)) {
            oldBytes = static_cast<std::uint64_t>(old.nFileSizeHigh) << 32 | old.nFileSizeLow;
        }
        return free.QuadPart + std::min(oldBytes, ~std::uint64_t{0} - free.QuadPart);
    }

    // The target opened as a plain write opens it: created or truncated, other readers and
    // writers let in. Fails with ERROR_SHARING_VIOLATION while a program holds it without sharing.
    Opened openTarget(const std::u16string& target) override {
        const HANDLE opened =
            CreateFileW(AsWide(target.c_str()), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD error = GetLastError();
        file(File::Target).reset(opened);
        if (file(File::Target).valid()) {
            return Opened::Yes;
        }
        return error == ERROR_SHARING_VIOLATION ? Opened::Busy : Opened::Failed;
    }

    bool openTemporaryToRead() override {
        file(File::Temporary)
            .reset(CreateFileW(AsWide(temporary.c_str()), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        return file(File::Temporary).valid();
    }

    std::size_t write(File which, const char* bytes, std::size_t count) override {
        DWORD written = 0;
        if (WriteFile(file(which).get(), bytes, Piece(count), &written, nullptr) == FALSE) {
            return 0;
        }
        return written;
    }

    bool startWrite(File which, const char* bytes, std::size_t count) override {
        return writer.start(file(which).get(), bytes, count);
    }

    bool awaitWrite() noexcept override { return writer.await(); }

    bool read(File which, char* buffer, std::size_t capacity, std::size_t& count) override {
        DWORD read = 0;
        if (ReadFile(file(which).get(), buffer, Piece(capacity), &read, nullptr) == FALSE) {
            return false;
        }
        count = read;
        return true;
    }

    // Windows has no such request: the flush at commit writes the whole file out.
    void startWriteback(File, std::uint64_t, std::uint64_t) noexcept override {}

    bool flush(File which) override { return FlushFileBuffers(file(which).get()) != FALSE; }

    // No file is closed under a write: the sink has awaited it, so this returns at once.
    bool close(File which) noexcept override {
        const bool awaited = writer.await();
        return file(which).close() && awaited;
    }

    bool replace(const std::u16string& target, bool writeThrough) override {
        const DWORD how = MOVEFILE_REPLACE_EXISTING | (writeThrough ? MOVEFILE_WRITE_THROUGH : 0);
        return MoveFileExW(AsWide(temporary.c_str()), AsWide(target.c_str()), how) != FALSE;
    }

    void deleteTemporary() noexcept override {
        (void)writer.await();                         // the file is given up either way
        file(File::Temporary).reset();                // an open file cannot be deleted
        (void)DeleteFileW(AsWide(temporary.c_str())); // nothing is left to do if this fails
    }

  private:
    // GetTempFileNameW's way in a folder it refuses: a free name of the same form, created new.
    Made makeInLongFolder(const std::u16string& folder) {
        const std::u16string longFolder = LongForm(folder);
        if (longFolder.empty()) {
            return Made::NoRoom;
        }
        const unsigned first = GetTickCount();
        for (unsigned tried = 0; tried <= 0xFFFF; ++tried) {
            const std::u16string name = longFolder + u"bxp" + Hex4(first + tried) + u".tmp";
            const HANDLE made = CreateFileW(AsWide(name.c_str()), GENERIC_WRITE, 0, nullptr,
                                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            const DWORD error = GetLastError();
            file(File::Temporary).reset(made);
            if (file(File::Temporary).valid()) {
                temporary = name; // deleted from here on, unless it replaces the target
                return Made::Yes;
            }
            if (error != ERROR_FILE_EXISTS) {
                return Made::NoRoom; // a missing folder, or one that takes no new files
            }
        }
        return Made::NoRoom; // every name is taken
    }

    FileHandle& file(File which) noexcept { return files[which == File::Temporary ? 0 : 1]; }

    FileHandle files[2];      // the temporary file, the target
    std::u16string temporary; // the name of the temporary file made last
    BackgroundWriter writer;  // declared after the files: it ends before they close
};

} // namespace

std::unique_ptr<FileCalls> PlatformFileCalls() {
    return std::make_unique<WinFileCalls>();
}
