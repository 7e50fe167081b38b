// The kit's save of a tree to a file, the one route by which a tree becomes a file: taken by
// saveToFile and by every output of the plug-in. The file sink opened, the tree with its
// byte-order mark, the commit. Portable; runs on the thread that owns the tree.
#pragma once

#include <atomic>
#include <string>

#include "files/FileSink.h"
#include "files/SaveResult.h"
#include "xml/XmlNodeHandle.h"

struct FileSaveOptions {
    // A busy target (held by another program so that it cannot be replaced now) is written in
    // place on the last try; an earlier try gives Busy with nothing changed.
    bool lastTry = true;
    // Seen set while the save still writes its temporary file, it ends the save there: the old
    // file stays as it was. Once the target itself is being written, the save runs to its end.
    const std::atomic<bool>* stop = nullptr;
    // Whether the file is on the disk before it takes the target's place (FileSink::Flush).
    FileSink::Flush flush = FileSink::Flush::ToDisk;
};

// Saves the tree below root in the given layout to path; Busy only on a try that is not the last
// (see above). An empty handle writes nothing: Saved.
[[nodiscard]] SaveResult SaveTreeToFile(const XmlNodeHandle& root, const std::u16string& path,
                                        XmlLayout layout, const FileSaveOptions& options = {});
