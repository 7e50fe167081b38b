// The buffer a save collects its text in: code units gathered in one fixed piece of memory and
// handed to a sink whenever it fills. Inside the kit only; runs on the thread that saves the tree.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "xml/UnitWidth.h"
#include "xml/XmlSink.h"
#include "xml/XmlTree.h"

constexpr std::size_t kBufferUnits = 32 * 1024;
// The most a line puts between two room tests: tabs, two marks and a short name.
constexpr std::size_t kLongestMark = 3;
constexpr std::size_t kShortName = 64; // units, padding included
constexpr std::size_t kLineRoom = 128;
constexpr std::u16string_view kTabs = u"\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";

// Collects code units and hands them to the sink whenever the buffer fills. Once the sink has
// failed nothing more goes to it. The first fill is in the buffer's own memory, so that a small
// document takes none of the sink's; after it, a sink that lends memory is filled directly, a
// buffer's fill at a time as before, and the buffer's own memory serves only where it lends none.
//
// The buffer has kLineRoom units of room beyond its usual fill, so that the fixed pieces of a line
// (tabs, marks, short names) are copied without testing the room for each: startLine() and every
// put of a run leave at least kLineRoom units free, and between two of those calls the fixed
// pieces put come to fewer units than that.
//
// What a save puts at every line is defined here, to be inlined where it is put. Making room and
// putting what does not fit are out of line (XmlWriteBuffer.cpp), so that each place that puts a
// line stays small.
class XmlWriteBuffer {
  public:
    explicit XmlWriteBuffer(XmlSink& sink);
    XmlWriteBuffer(const XmlWriteBuffer&) = delete;
    XmlWriteBuffer& operator=(const XmlWriteBuffer&) = delete;

    bool failed() const noexcept { return sinkFailed; }

    // Hands the rest to the sink; false once the sink failed.
    bool finish();

    void startLine() {
        if (room() < kLineRoom) {
            flush();
        }
    }

    // ---- Fixed pieces: no room test of their own ----

    void putMark(char16_t unit) noexcept { *cursor++ = unit; }

    // A literal: its length is known here, so its copy becomes a few moves.
    template <std::size_t N>
    void putMark(const char16_t (&units)[N]) noexcept {
        static_assert(N - 1 <= kLongestMark, "the line room counts on short marks");
        std::memcpy(cursor, units, (N - 1) * sizeof(char16_t));
        cursor += N - 1;
    }

    // A closing mark and the line end that ends the literal, which is kept only when lineEnd is
    // set: the whole literal is copied either way, so the copy has one fixed length.
    template <std::size_t N>
    void putEnding(const char16_t (&units)[N], bool lineEnd) noexcept {
        static_assert(N - 1 <= kLongestMark, "the line room counts on short marks");
        std::memcpy(cursor, units, (N - 1) * sizeof(char16_t));
        cursor += lineEnd ? N - 1 : N - 2;
    }

    // Copies all of kTabs and keeps the count wanted: one fixed-size copy instead of a loop or a
    // call. A deeper line takes its tabs as runs.
    void putTabs(std::size_t count) {
        if (count > kTabs.size()) {
            putTabRuns(count);
            return;
        }
        std::memcpy(cursor, kTabs.data(), kTabs.size() * sizeof(char16_t));
        cursor += count;
    }

    // A shared string, padded to whole blocks: copied block by block; a long one is put as a run.
    void putName(const XmlString& name) {
        const std::u16string_view units = name.view();
        const std::size_t padded = PaddedUnits(units.size());
        if (padded > kShortName) {
            put(units);
            return;
        }
        for (std::size_t at = 0; at < padded; at += kNameBlock) {
            std::memcpy(cursor + at, units.data() + at, kNameBlock * sizeof(char16_t));
        }
        cursor += units.size();
    }

    // ---- Runs: each leaves kLineRoom units free ----

    void put(std::u16string_view units) { put(units.data(), units.size()); }

    void put(const KeptUnits& units) {
        if (units.narrow) {
            put(units.bytes(), units.size);
        } else {
            put(units.wide(), units.size);
        }
    }

    void put(const char16_t* units, std::size_t count) {
        if (count + kLineRoom > room()) {
            putBeyondRoom(units, count);
            return;
        }
        if (count != 0) {
            std::memcpy(cursor, units, count * sizeof(char16_t));
            cursor += count;
        }
    }

    // Narrow units are widened into the buffer.
    void put(const unsigned char* units, std::size_t count) {
        if (count + kLineRoom > room()) {
            putBeyondRoom(units, count);
            return;
        }
        WidenUnits(cursor, units, count);
        cursor += count;
    }

  private:
    std::size_t room() const noexcept { return static_cast<std::size_t>(bufferEnd - cursor); }

    void flush();
    // Hands what was put since the last hand to the sink.
    void hand();
    // Starts the next fill: in the sink's memory where it lends some, in the buffer's otherwise.
    void renew();
    // Puts a run that does not fit in the room left.
    void putBeyondRoom(const char16_t* units, std::size_t count);
    void putBeyondRoom(const unsigned char* units, std::size_t count);
    void putTabRuns(std::size_t count);

    XmlSink& sink;
    std::unique_ptr<char16_t[]> buffer;
    char16_t* fillStart; // in the buffer, or in the space the sink lent
    char16_t* cursor;
    char16_t* bufferEnd;
    bool lent = false; // the fill is in the sink's memory
    bool sinkFailed = false;
};
