// The file a document is saved to. It writes a temporary file beside the target and puts it in
// the target's place only on commit, so a failed save leaves the old file as it was and no reader
// ever sees half a document. Where that route is closed but the target itself can be written, it
// writes the target in place, as a plain write would: the replace never makes a save fail that a
// plain write would have done. The target is cut for that only once the new document is known to
// fit on its volume. Those decisions are made here, once; the file calls under them have one
// implementation for Win32 and one for POSIX (FileCalls.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "files/SaveResult.h"

class FileCalls;

class FileSink final {
  public:
    // The written bytes go to the file in pieces of this size, each written by a thread of the
    // file calls' own while the next is filled; the last, shorter one at commit. A small
    // document's piece takes no more memory than the document.
    static constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

    // Whether commit waits until the file is on the disk before it puts it in place. A file the
    // player's own thread rewrites at every track change leaves that to the system: the thread
    // must not wait for a slow disk, and the next change rewrites the file anyway.
    enum class Flush { ToDisk, LeftToSystem };
    // What open came to: Ready to be written, or the word the save ends with before it began
    // (SaveResultOf).
    enum class OpenResult { Ready, CannotOpen, Busy, DoesNotFit };
    // The new document's size in bytes, as it will be written: asked only when the target is to be
    // written in place, so that the usual save does not go through the document twice.
    using DocumentBytes = std::function<std::uint64_t()>;

    FileSink() noexcept;
    // Works through the given file calls instead of the platform's (a test's, which note them).
    explicit FileSink(std::unique_ptr<FileCalls> calls) noexcept;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;
    ~FileSink(); // an uncommitted temporary file is deleted

    // Prepares to write target: Ready once it can be written, else why not. In place when
    // no temporary file can be made beside it, or when it is busy and this is the last try; a busy
    // target on an earlier try gives Busy. CannotOpen when it cannot be written (missing folder,
    // empty path, a folder or a locked file in its place). DoesNotFit, the target untouched, when
    // it was to be written in place and the document would not fit on its volume.
    [[nodiscard]] OpenResult open(const std::u16string& target, bool lastTry,
                                  const DocumentBytes& documentBytes, Flush flush = Flush::ToDisk);
    // Appends count UTF-16 code units; false when they could not be written, and from then on.
    [[nodiscard]] bool write(const char16_t* units, std::size_t count);
    // The free memory of the piece being filled, for a caller to put units in directly in place
    // of write: where it starts and how many units fit, at least atLeast; none (nullptr) when that
    // memory cannot be had or a write failed. A piece with less room is sent first, and the piece
    // lent is never one still being written. It stays lent until filled, write, drain or commit.
    struct Space {
        char16_t* units = nullptr;
        std::size_t count = 0;
    };
    [[nodiscard]] Space space(std::size_t atLeast);
    // Takes the first count units put in the space lent, which it ends, as write takes units;
    // false when they could not be written, and from then on.
    [[nodiscard]] bool filled(std::size_t count);
    // Writes out every byte written so far, waiting for the pieces under way: false when a write
    // failed. Commit does this first; a caller that may still give the save up asks for it
    // before, so that it decides once the file holds everything.
    [[nodiscard]] bool drain();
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

// The save's result when open did not make the file ready: Busy, WriteFailed for a document that
// does not fit (as a full disk fails a write), CannotOpen otherwise.
constexpr SaveResult SaveResultOf(FileSink::OpenResult refused) noexcept {
    switch (refused) {
    case FileSink::OpenResult::Busy:
        return SaveResult::Busy;
    case FileSink::OpenResult::DoesNotFit:
        return SaveResult::WriteFailed;
    case FileSink::OpenResult::Ready:
    case FileSink::OpenResult::CannotOpen:
        break;
    }
    return SaveResult::CannotOpen;
}
