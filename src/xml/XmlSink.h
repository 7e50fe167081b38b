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

// Memory a sink lends the writer to put code units in directly: where it starts and how many
// units fit. None when units is null.
struct XmlSpace {
    char16_t* units = nullptr;
    std::size_t count = 0;
};

class XmlSink {
  public:
    virtual ~XmlSink() = default;
    // Appends count code units; false when they could not be written. Ends any space lent.
    [[nodiscard]] virtual bool write(const char16_t* units, std::size_t count) = 0;
    // Memory of the sink's own for at least atLeast units, which the writer fills in place of a
    // buffer of its own and hands back with filled(), so that the units are not copied again. A
    // sink that lends nothing is written to only.
    [[nodiscard]] virtual XmlSpace space(std::size_t /*atLeast*/) { return {}; }
    // Takes the first count units of the space lent, which it ends; false when they could not be
    // written.
    [[nodiscard]] virtual bool filled(std::size_t /*count*/) { return false; }
};
