// Small helpers for the tests that compare the plug-in's files with expected text: the bytes of a
// saved UTF-16 document and back, the old file a failed write must keep, a document's end, its
// time stamp masked, and a job thread opened to see it end. Used on the test's main thread.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include <windows.h>

#include "base/Handles_win.h"

// The test folders' paths are ASCII, so a plain narrowing is enough for INI values.
inline std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

// A whole UTF-16 file as saved: the byte-order mark, then the text in little-endian units.
inline std::string Utf16File(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// A UTF-16 file's text after its byte-order mark, from the file's bytes.
inline std::u16string Utf16FileText(const std::string& bytes) {
    std::u16string text;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    return text;
}

// What an earlier write left in a file, which a failed write must keep byte for byte.
inline const std::string kOldFile = Utf16File(u"<old/>");

// Whether the text ends with `end`: a document that was not cut off ends with its root's end.
inline bool EndsWith(const std::u16string& text, const std::u16string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Where the value of the text's first timestamp attribute starts, and its length; npos for the
// start when there is none.
inline std::pair<std::size_t, std::size_t> StampSpan(const std::u16string& text) {
    const std::u16string mark = u"timestamp=\"";
    const std::size_t start = text.find(mark);
    if (start == std::u16string::npos) {
        return {std::u16string::npos, 0};
    }
    const std::size_t from = start + mark.size();
    const std::size_t end = text.find(u'"', from);
    if (end == std::u16string::npos) {
        return {std::u16string::npos, 0};
    }
    return {from, end - from};
}

// The value of the text's first timestamp attribute; "(none)" without one.
inline std::u16string StampIn(const std::u16string& text) {
    const auto [from, length] = StampSpan(text);
    return from == std::u16string::npos ? u"(none)" : text.substr(from, length);
}

// The text with the value of its first timestamp attribute shown as "*".
inline std::u16string WithoutStamp(std::u16string text) {
    const auto [from, length] = StampSpan(text);
    return from == std::u16string::npos ? text : text.replace(from, length, u"*");
}

// A thread opened by id, to see it end; the plug-in holds its jobs' handles, so the id stays.
class ThreadWatch {
  public:
    explicit ThreadWatch(DWORD id) : handle(OpenThread(SYNCHRONIZE, FALSE, id)) {}

    bool opened() const { return handle.valid(); }
    bool ended() const {
        return !handle.valid() || WaitForSingleObject(handle.get(), 0) == WAIT_OBJECT_0;
    }

  private:
    KernelHandle handle;
};
