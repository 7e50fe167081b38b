// Saving a tree through the file sink, the stop request looked at on every buffer while the save
// can still be abandoned without loss. The kit's saveToFile is defined here too, so that the
// handles themselves need not know the file sink. Runs on the thread that owns the tree.
#include "xml/XmlFileSave.h"

#include "files/FileSink.h"
#include "xml/XmlSink.h"

namespace {

// Passes the kit's buffers on to the file, or lends it the file's memory; once a stop is requested
// it refuses them, unless the target itself is being written: a target cut off half-way would lose
// the old file and the new.
class StoppableSink final : public XmlSink {
  public:
    StoppableSink(FileSink& file, const std::atomic<bool>* stop) : file(file), stop(stop) {}

    bool write(const char16_t* units, std::size_t count) override {
        return !stopped() && file.write(units, count);
    }

    // The file's own piece is filled in place of the kit's buffer, so the bytes are not copied.
    XmlSpace space(std::size_t atLeast) override {
        const FileSink::Space lent = file.space(atLeast);
        return {lent.units, lent.count};
    }

    bool filled(std::size_t count) override { return !stopped() && file.filled(count); }

    // The file's last writes can be the slow ones, so a stop is looked at once more after them.
    bool drained() { return file.drain() && !stopped(); }

  private:
    bool stopped() const { return stop != nullptr && stop->load() && !file.inPlace(); }

    FileSink& file;
    const std::atomic<bool>* stop;
};

// Counts the bytes of a file without keeping them.
class ByteCount final : public XmlSink {
  public:
    bool write(const char16_t*, std::size_t count) override {
        bytes += count * sizeof(char16_t);
        return true;
    }

    std::uint64_t bytes = 0;
};

// The size of the file a save of the tree writes: byte-order mark, text and all.
std::uint64_t FileBytes(const XmlNodeHandle& root, XmlLayout layout) {
    ByteCount count;
    (void)root.saveFile(count, layout); // a count never fails
    return count.bytes;
}

} // namespace

SaveResult SaveTreeToFile(const XmlNodeHandle& root, const std::u16string& path, XmlLayout layout,
                          const FileSaveOptions& options) {
    if (root.empty()) {
        return SaveResult::Saved;
    }
    FileSink file;
    const auto bytes = [&] { return FileBytes(root, layout); };
    const FileSink::OpenResult opened = file.open(path, options.lastTry, bytes, options.flush);
    if (opened != FileSink::OpenResult::Ready) {
        return SaveResultOf(opened);
    }
    StoppableSink sink(file, options.stop);
    if (!root.saveFile(sink, layout) || !sink.drained()) {
        return SaveResult::WriteFailed; // the sink deletes its temporary file; the old file stays
    }
    return file.commit();
}

// The kit's own save of a whole file: the last try, nothing to stop it.
int XmlNodeHandle::saveToFile(const std::u16string& path, bool formatted) const {
    const XmlLayout layout = formatted ? XmlLayout::indented : XmlLayout::flat;
    return static_cast<int>(SaveTreeToFile(*this, path, layout));
}
