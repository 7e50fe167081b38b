// The XML document kit's face: node trees built through small handles and saved as UTF-16 XML.
// A tree belongs to the thread that builds it; nothing here is locked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "xml/XmlSink.h"

struct XmlAttribute;
struct XmlNode;
struct XmlString;
class XmlDocument;

// A name made once for a document and given to each of its elements and attributes that bear it,
// so that the many elements of a large tree need not look their name up. It keeps its document
// alive. Given to a handle of another document, it counts as its text would. Empty when
// default-made, or kept by an empty handle: an empty name.
class XmlName {
  public:
    XmlName() noexcept = default;
    XmlName(const XmlName& other) noexcept;
    XmlName& operator=(const XmlName& other) noexcept;
    ~XmlName();

    std::u16string_view text() const noexcept;

  private:
    friend class XmlNodeHandle;
    XmlName(const XmlString* kept, XmlDocument* owner) noexcept; // takes a reference of its own

    const XmlString* kept = nullptr;
    XmlDocument* document = nullptr;
};

// A counted reference to one node. Empty when default-made; every operation on an empty handle
// does nothing and gives an empty handle. Copies share the node. Names, values and texts are
// copied at the call.
class XmlNodeHandle {
  public:
    XmlNodeHandle() noexcept = default;
    XmlNodeHandle(const XmlNodeHandle& other) noexcept;
    XmlNodeHandle(XmlNodeHandle&& other) noexcept;
    XmlNodeHandle& operator=(const XmlNodeHandle& other) noexcept;
    XmlNodeHandle& operator=(XmlNodeHandle&& other) noexcept;
    ~XmlNodeHandle();

    bool empty() const noexcept { return node == nullptr; }

    // A name this node's document keeps for its elements and attributes (XmlName).
    XmlName keepName(std::u16string_view name) const;

    // A new child element after the node's current items.
    XmlNodeHandle appendElement(std::u16string_view name);
    XmlNodeHandle appendElement(const XmlName& name);
    // Attributes keep the order of adding.
    void appendAttribute(std::u16string_view name, std::u16string_view value);
    void appendAttribute(const XmlName& name, std::u16string_view value);
    // A text item; an empty one still counts as an item.
    void appendText(std::u16string_view text);
    // A new child element that holds one text, as appendElement(name).appendText(text) makes it,
    // in one call; with an attribute first when one is given.
    void appendTextElement(std::u16string_view name, std::u16string_view text);
    void appendTextElement(const XmlName& name, std::u16string_view text);
    void appendTextElement(const XmlName& name, const XmlName& attribute, std::u16string_view value,
                           std::u16string_view text);
    // An item written verbatim: openMark, value, closeMark.
    void appendRawTag(std::u16string_view value, std::u16string_view openMark,
                      std::u16string_view closeMark);

    // Writes the tree below this node as a whole file (SaveTreeToFile, xml/XmlFileSave.h),
    // formatted as XmlLayout::indented, else XmlLayout::flat: 0 when written, 14 when the file
    // cannot be opened for writing, 15 when a write or the closing failed (the old file is intact).
    // 0 for an empty handle, which writes nothing. The file is replaced only once the whole
    // document is written.
    [[nodiscard]] int saveToFile(const std::u16string& path, bool formatted) const;
    // Streams the file's text into a sink: every code unit saveToFile writes except the leading
    // byte-order mark U+FEFF. True with nothing written for an empty handle; false when the sink
    // failed, after which nothing more is written to it.
    [[nodiscard]] bool save(XmlSink& sink, XmlLayout layout) const;
    // As save, with the byte-order mark first: every unit of the file.
    [[nodiscard]] bool saveFile(XmlSink& sink, XmlLayout layout) const;

  private:
    friend XmlNodeHandle createRootNode(std::u16string_view name, bool isDeclaration);
    XmlNodeHandle(XmlNode* shared, XmlDocument* owner) noexcept; // takes a reference of its own
    void release() noexcept;
    // The name's kept copy when this node's document kept it, else the document's own copy.
    const XmlString* nameFor(const XmlName& name);
    void linkTextElement(const XmlString* name, XmlAttribute* attribute, std::u16string_view text);

    XmlNode* node = nullptr;
    XmlDocument* document = nullptr; // owns the node and its whole tree
};

// A node without a parent; with isDeclaration set, an XML declaration (<?name ...?>).
XmlNodeHandle createRootNode(std::u16string_view name, bool isDeclaration);
