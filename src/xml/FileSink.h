// The file a document is saved to. It writes a temporary file beside the target and puts it in
// the target's place only on commit, so a failed save leaves the old file as it was and no reader
// ever sees half a document. One implementation for Win32, one for POSIX.
#pragma once

#include <memory>
#include <string>

#include "xml/XmlSink.h"

class FileSink final : public XmlSink {
  public:
    FileSink() noexcept;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;
    ~FileSink() override; // an uncommitted temporary file is deleted

    // Prepares to replace target; kXmlCannotOpen when it cannot be written (missing folder,
    // empty path, a folder or a locked file in its place), else kXmlSaved.
    int open(const std::u16string& target);
    bool write(const char16_t* units, std::size_t count) override;
    // Flushes, closes and puts the file in place; kXmlWriteFailed when any of it failed.
    int commit();

  private:
    struct Pending; // the temporary file and where it goes; each platform defines it
    std::unique_ptr<Pending> pending;
};
