// Saving an output file through the file sink. Portable: the sink has a Win32 and a POSIX form.
#include "writers/OutputFile.h"

int SaveOutputFile(const XmlNodeHandle& root, const std::u16string& path, bool lastTry) {
    if (root.empty()) {
        return kXmlSaved;
    }
    FileSink file;
    const int opened =
        file.open(path, lastTry ? FileSink::WhenBusy::WriteInPlace : FileSink::WhenBusy::Report);
    if (opened != kXmlSaved) {
        return opened;
    }
    constexpr char16_t kByteOrderMark = 0xFEFF; // save streams all but this first unit
    if (!file.write(&kByteOrderMark, 1) || !root.save(file, true)) {
        return kXmlWriteFailed; // the sink deletes its temporary file; the old file stays
    }
    return file.commit();
}
