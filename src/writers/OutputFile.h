// One try at saving a document as one of the plug-in's output files, and the rule for a file
// that another program holds: tries again every 100 ms for 2 s, then the file is written in
// place as a plain write would. Runs on the thread that saves (an export job, the player's).
#pragma once

#include <atomic>
#include <string>

#include "xml/FileSink.h"
#include "xml/XmlNode.h"

// While the target is busy, the time between two tries, and how long tries go on in all.
constexpr unsigned kBusyRetryMs = 100;
constexpr unsigned kBusyPatienceMs = 2000;

// Saves the tree below root in the given layout to path, as saveToFile does: kXmlSaved,
// kXmlCannotOpen or kXmlWriteFailed. A target that another program holds is written in place on the
// last try; on any other it gives kFileBusy, nothing changed. An empty handle writes nothing:
// kXmlSaved. A stop seen at any buffer of the save ends it there: kXmlWriteFailed, the temporary
// file deleted and the old file as it was. flush says whether the file is on the disk before it
// takes the old one's place.
int SaveOutputFile(const XmlNodeHandle& root, const std::u16string& path, XmlLayout layout,
                   bool lastTry, const std::atomic<bool>* stop = nullptr,
                   FileSink::Flush flush = FileSink::Flush::ToDisk);
