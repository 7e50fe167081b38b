// The write buffer's slow paths: handing a full buffer to the sink, runs too long for the room
// left and indentation deeper than one piece of tabs. Runs on the thread that saves the tree.
#include "xml/XmlWriteBuffer.h"

namespace {
constexpr std::size_t kFillUnits = kBufferUnits + kLineRoom;
} // namespace

XmlWriteBuffer::XmlWriteBuffer(XmlSink& sink)
    : sink(sink), buffer(new char16_t[kFillUnits]), fillStart(buffer.get()), cursor(fillStart),
      bufferEnd(fillStart + kFillUnits) {}

bool XmlWriteBuffer::finish() {
    hand();
    return !sinkFailed;
}

void XmlWriteBuffer::flush() {
    hand();
    renew();
}

void XmlWriteBuffer::hand() {
    const auto count = static_cast<std::size_t>(cursor - fillStart);
    cursor = fillStart;
    if (sinkFailed || (count == 0 && !lent)) {
        return;
    }
    const bool taken = lent ? sink.filled(count) : sink.write(fillStart, count);
    lent = false;
    sinkFailed = !taken;
}

// A space larger than a fill is filled a buffer's worth at a time all the same, so that the sink
// sees every fill as it did (a stoppable save looks at the stop on each).
void XmlWriteBuffer::renew() {
    const XmlSpace space = sinkFailed ? XmlSpace{} : sink.space(kFillUnits);
    lent = space.units != nullptr && space.count >= kFillUnits;
    fillStart = lent ? space.units : buffer.get();
    cursor = fillStart;
    bufferEnd = fillStart + kFillUnits;
}

void XmlWriteBuffer::putBeyondRoom(const char16_t* units, std::size_t count) {
    if (count >= kBufferUnits) {
        hand();
        if (!sinkFailed && !sink.write(units, count)) { // a run this long goes from where it lies
            sinkFailed = true;
        }
        renew();
        return;
    }
    flush();
    if (count != 0) {
        std::memcpy(cursor, units, count * sizeof(char16_t));
        cursor += count;
    }
}

// A long run is widened a buffer's fill at a time.
void XmlWriteBuffer::putBeyondRoom(const unsigned char* units, std::size_t count) {
    flush();
    for (; count >= kBufferUnits; units += kBufferUnits, count -= kBufferUnits) {
        WidenUnits(cursor, units, kBufferUnits);
        cursor += kBufferUnits;
        flush();
    }
    WidenUnits(cursor, units, count);
    cursor += count;
}

void XmlWriteBuffer::putTabRuns(std::size_t count) {
    for (; count > kTabs.size(); count -= kTabs.size()) {
        put(kTabs);
    }
    put(kTabs.data(), count);
}
