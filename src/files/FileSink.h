// The file a document is saved to. It writes a temporary file beside the target and puts it in
// the target's place only on commit, so a failed save leaves the old file as it was and no reader
// ever sees half a document. Where that route is closed but the target itself can be written, it
// writes the target in place, as a plain write would: the replace never makes a save fail that a
// plain write would have done. The target is cut for that only once the new document is known to
// fit on its volume. Those decisions are made here, once; the file calls under them have one
// implementation for Win32 and one for POSIX (FileCalls.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "files/SaveResult.h"
#include "xml/XmlSink.h"

class FileCalls;

class FileSink final : public XmlSink {
  public:
    // Whether commit waits until the file is on the disk before it puts it in place. A file the
    // player's own thread rewrites at every track change leaves that to the system: the thread
    // must not wait for a slow disk, and the next change rewrites the file anyway.
    enum class Flush { ToDisk, LeftToSystem };
    // The new document's size in bytes, as it will be written: asked only when the target is to be
    // written in place, so that the usual save does not go through the document twice.
    using DocumentBytes = std::function<std::uint64_t()>;

    FileSink() noexcept;
    // Works through the given file calls instead of the platform's (a test's, which note them).
    explicit FileSink(std::unique_ptr<FileCalls> calls) noexcept;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;
    ~FileSink() override; // an uncommitted temporary file is deleted

    // Prepares to write target: nothing once it is ready to be written, else why not. In place when
    // no temporary file can be made beside it, or when it is busy and this is the last try; a busy
    // target on an earlier try gives Busy. CannotOpen when it cannot be written (missing folder,
    // empty path, a folder or a locked file in its place). WriteFailed, the target untouched, when
    // it was to be written in place and the document would not fit on its volume.
    [[nodiscard]] std::optional<SaveResult> open(const std::u16string& target, bool lastTry,
                                                 const DocumentBytes& documentBytes,
                                                 Flush flush = Flush::ToDisk);
    [[nodiscard]] bool write(const char16_t* units, std::size_t count) override;
    // True once the target itself is being written: from then on, giving up would leave it cut
    // off, so the save must run to its end. False on the temporary file's route.
    bool inPlace() const noexcept;
    // Flushes (as open was told), closes and puts the file in place; a replace that is refused
    // copies the written file over the target in place on the last try, if it fits there, and gives
    // Busy with the target as it was on an earlier one. WriteFailed when any of it failed.
    [[nodiscard]] SaveResult commit();

  private:
    struct Pending; // the save under way: where it goes, which route it takes, how far it got
    std::unique_ptr<FileCalls> calls; // made at the first open unless given
    std::unique_ptr<Pending> pending; // declared after calls, so it goes first: it uses them
};
