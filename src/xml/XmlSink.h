// Where a saved document goes: the kit streams UTF-16 code units into a sink in pieces, so a
// save never holds a second copy of the document. Tests save into a string sink.
#pragma once

#include <cstddef>

class XmlSink {
  public:
    virtual ~XmlSink() = default;
    // Appends count code units; false when they could not be written.
    virtual bool write(const char16_t* units, std::size_t count) = 0;
};
