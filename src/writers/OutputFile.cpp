// Saving an output file through the file sink, the stop request looked at on every buffer.
// Portable: the sink has a Win32 and a POSIX form.
#include "writers/OutputFile.h"

namespace {

// Passes the kit's buffers on to the file until a stop is requested, then refuses them: the save
// ends at once, and with no commit the file sink deletes its temporary file.
class StoppableSink final : public XmlSink {
  public:
    StoppableSink(FileSink& file, const std::atomic<bool>* stop) : file(file), stop(stop) {}

    bool write(const char16_t* units, std::size_t count) override {
        return (stop == nullptr || !stop->load()) && file.write(units, count);
    }

  private:
    FileSink& file;
    const std::atomic<bool>* stop;
};

} // namespace

int SaveOutputFile(const XmlNodeHandle& root, const std::u16string& path, XmlLayout layout,
                   bool lastTry, const std::atomic<bool>* stop, FileSink::Flush flush) {
    if (root.empty()) {
        return kXmlSaved;
    }
    FileSink file;
    const int opened = file.open(
        path, lastTry ? FileSink::WhenBusy::WriteInPlace : FileSink::WhenBusy::Report, flush);
    if (opened != kXmlSaved) {
        return opened;
    }
    StoppableSink sink(file, stop);
    constexpr char16_t kByteOrderMark = 0xFEFF; // save streams all but this first unit
    if (!sink.write(&kByteOrderMark, 1) || !root.save(sink, layout)) {
        return kXmlWriteFailed; // the sink deletes its temporary file; the old file stays
    }
    return file.commit();
}
