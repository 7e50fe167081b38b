// Where a saved document goes: the kit streams UTF-16 code units into a sink in pieces, so a
// save never holds a second copy of the document, and how it lays the tree out. Tests save into
// a string sink.
#pragma once

#include <cstddef>

// How a save lays the tree out. indented: every item on a line of its own, one TAB per depth, a
// text one deeper than its element. inlineTexts: as indented, but an element whose only item is a
// text stands on one line with it (<title>Morning Light</title>), so that a reader who takes the
// element's text as it stands gets exactly the text. flat: no line ends and no indentation.
enum class XmlLayout { flat, indented, inlineTexts };

class XmlSink {
  public:
    virtual ~XmlSink() = default;
    // Appends count code units; false when they could not be written.
    [[nodiscard]] virtual bool write(const char16_t* units, std::size_t count) = 0;
};
