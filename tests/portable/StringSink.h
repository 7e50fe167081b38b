// Sinks for the XML kit's tests: one that collects a saved document in a string, one that fails
// on purpose. Used on the test's own thread.
#pragma once

#include <cstddef>
#include <string>

#include "xml/XmlSink.h"

class StringSink final : public XmlSink {
  public:
    bool write(const char16_t* units, std::size_t count) override {
        text.append(units, count);
        return true;
    }

    std::u16string text;
};

// Takes the first `room` code units, then fails every write; counts the writes it was given.
class FailingSink final : public XmlSink {
  public:
    explicit FailingSink(std::size_t room) : room(room) {}

    bool write(const char16_t*, std::size_t count) override {
        ++writes;
        if (count > room) {
            room = 0;
            return false;
        }
        room -= count;
        return true;
    }

    std::size_t room;
    int writes = 0;
};
