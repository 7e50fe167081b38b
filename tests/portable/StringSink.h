// Sinks for the XML kit's tests, beside the kit's own string sink: one that lends the writer its
// string's memory, one that fails on purpose. Used on the test's own thread.
#pragma once

#include <cstddef>
#include <string>

#include "xml/XmlSink.h"

// Collects the document in memory it lends: the string grows by each space lent, a few units
// more than asked so that the writer meets spaces of odd sizes, and is cut back to what was
// filled. A write while a space is lent ends it, as the sink's contract says.
class LendingSink final : public XmlSink {
  public:
    bool write(const char16_t* units, std::size_t count) override {
        endSpace(0);
        text.append(units, count);
        return true;
    }

    XmlSpace space(std::size_t atLeast) override {
        endSpace(0);
        lentAt = text.size();
        lentCount = atLeast + 1 + lends++ % 7;
        text.resize(lentAt + lentCount, u'?');
        return {text.data() + lentAt, lentCount};
    }

    bool filled(std::size_t count) override {
        if (lentCount == 0 || count > lentCount) {
            overfilled = true;
            return false;
        }
        endSpace(count);
        return true;
    }

    std::u16string text;
    std::size_t lends = 0;
    bool overfilled = false; // filled more than lent, or with nothing lent

  private:
    void endSpace(std::size_t count) {
        if (lentCount != 0) {
            text.resize(lentAt + count);
            lentCount = 0;
        }
    }

    std::size_t lentAt = 0;
    std::size_t lentCount = 0;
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
