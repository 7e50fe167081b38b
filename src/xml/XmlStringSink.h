// A sink that collects a saved document's code units in a string: the kit's save into memory.
// Portable.
#pragma once

#include <cstddef>
#include <string>

#include "xml/XmlSink.h"

class XmlStringSink final : public XmlSink {
  public:
    bool write(const char16_t* units, std::size_t count) override {
        text.append(units, count);
        return true;
    }

    std::u16string text;
};
