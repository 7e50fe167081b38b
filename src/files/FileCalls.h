// The file calls a safe replace is made of: probe the target, make a temporary file beside it,
// measure the room for a write in place, open the target in place, write (also on a thread of
// their own), read back, flush, close, replace, delete. FileSink decides which to make and when;
// these only do what they are told and say how it went. One implementation for Win32
// (FileCalls_win.cpp), one for POSIX (FileCalls_posix.cpp); runs on the thread that saves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class FileCalls {
  public:
    // The two files of a save: the temporary one beside the target, and the target itself.
    enum class File { Temporary, Target };
    // What stands at the target's path, as far as replacing it goes.
    enum class Found {
        Replaceable,    // nothing yet, or a file that may be replaced
        Busy,           // a file another program holds so that it cannot be replaced now
        NotReplaceable, // the replace route is closed there; a plain write decides
        Unwritable,     // no write may go there (not a regular file, or one not writable)
    };
    enum class Made {
        Yes,    // the temporary file is open for writing
        NoRoom, // the folder takes no temporary file, or none whose name fits; nothing is left
        Unfit,  // made, but it could not take on what the target has (its permissions); deleted
    };
    enum class Opened { Yes, Busy, Failed }; // Busy: another program holds the target

    FileCalls() = default;
    FileCalls(const FileCalls&) = delete;
    FileCalls& operator=(const FileCalls&) = delete;
    virtual ~FileCalls() = default; // waits for a write under way, closes whatever is still open

    [[nodiscard]] virtual Found probe(const std::u16string& target) = 0;
    // Makes a file in the target's folder and opens it for writing.
    [[nodiscard]] virtual Made makeTemporary(const std::u16string& target) = 0;
    // The bytes a write in place may put at target: the free space of its volume open to this
    // user, plus what the file there now takes. Nothing when the volume cannot be asked.
    [[nodiscard]] virtual std::optional<std::uint64_t>
    roomInPlace(const std::u16string& target) = 0;
    // Opens the target for writing as a plain write does: created, or cut to nothing.
    [[nodiscard]] virtual Opened openTarget(const std::u16string& target) = 0;
    // Opens the temporary file again, closed since it was written, for reading.
    [[nodiscard]] virtual bool openTemporaryToRead() = 0;

    // Writes the first of count bytes, at least one: how many it wrote; 0 when writing failed.
    [[nodiscard]] virtual std::size_t write(File file, const char* bytes, std::size_t count) = 0;
    // Starts writing all count bytes on a thread of the calls' own and returns without waiting:
    // the bytes must stay as they are until awaitWrite. False when no such write could be started,
    // with nothing written. One write at a time.
    [[nodiscard]] virtual bool startWrite(File file, const char* bytes, std::size_t count) = 0;
    // Waits for the write started last: true when every byte of it was written, and at once when
    // none is under way.
    [[nodiscard]] virtual bool awaitWrite() noexcept = 0;
    // Reads up to capacity bytes into buffer: false when reading failed; count 0 at the end.
    [[nodiscard]] virtual bool read(File file, char* buffer, std::size_t capacity,
                                    std::size_t& count) = 0;
    // Asks the system to start writing a range of the file out, without waiting for it: a
    // request only, which a platform may ignore.
    virtual void startWriteback(File file, std::uint64_t start, std::uint64_t length) noexcept = 0;
    // Waits until what was written is on the disk: false when that failed.
    [[nodiscard]] virtual bool flush(File file) = 0;
    // False when the file was not open or closing failed; it is closed either way.
    [[nodiscard]] virtual bool close(File file) noexcept = 0;

    // Puts the closed temporary file in the target's place, on the disk before it returns when
    // writeThrough says so: false when that was refused, with both files as they were.
    [[nodiscard]] virtual bool replace(const std::u16string& target, bool writeThrough) = 0;
    // Deletes the temporary file made last, closing it first if need be; nothing to report if
    // even that fails.
    virtual void deleteTemporary() noexcept = 0;
};

// This platform's file calls, for one sink.
std::unique_ptr<FileCalls> PlatformFileCalls();
