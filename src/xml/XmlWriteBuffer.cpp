// The write buffer's slow paths: handing a full buffer to the sink, runs too long for the room
// left and indentation deeper than one piece of tabs. Runs on the thread that saves the tree.
#include "xml/XmlWriteBuffer.h"

XmlWriteBuffer::XmlWriteBuffer(XmlSink& sink)
    : sink(sink), buffer(new char16_t[kBufferUnits + kLineRoom]), cursor(buffer.get()),
      bufferEnd(buffer.get() + kBufferUnits + kLineRoom) {}

bool XmlWriteBuffer::finish() {
    flush();
    return !sinkFailed;
}

void XmlWriteBuffer::flush() {
    pass(buffer.get(), static_cast<std::size_t>(cursor - buffer.get()));
    cursor = buffer.get();
}

void XmlWriteBuffer::pass(const char16_t* units, std::size_t count) {
    if (!sinkFailed && count != 0 && !sink.write(units, count)) {
        sinkFailed = true;
    }
}

void XmlWriteBuffer::putBeyondRoom(const char16_t* units, std::size_t count) {
    flush();
    if (count >= kBufferUnits) {
        pass(units, count); // a run this long goes to the sink from where it lies
        return;
    }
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
