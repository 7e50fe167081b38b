// Saving a tree: every code unit of its file, in the chosen layout, streamed into a sink.
// Inside the kit only; runs on the tree's one thread.
#pragma once

#include "xml/XmlSink.h"
#include "xml/XmlTree.h"

// Writes the tree below root, the byte-order mark first when asked; false once the sink failed,
// after which nothing more is written to it.
[[nodiscard]] bool WriteTree(const XmlNode& root, XmlSink& sink, XmlLayout layout,
                             bool byteOrderMark);
