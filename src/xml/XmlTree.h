// How a tree's nodes lie in memory, shared by the document that owns them, the handles that build
// them and the writer that saves them. Inside the kit only; a tree stays on one thread.
#pragma once

#include <cstddef>
#include <cstdint>

enum class ItemKind : std::uint8_t { element, declaration, text, rawTag };

// Kept units take one byte each when every unit of the string is below U+0100, as in most
// playlists' texts, and two otherwise; the tree holds about as many bytes as its file has units.
struct KeptUnits {
    const void* data;
    std::size_t size;
    bool narrow;

    const unsigned char* bytes() const noexcept { return static_cast<const unsigned char*>(data); }
    const char16_t* wide() const noexcept { return static_cast<const char16_t*>(data); }
};

// The most units one string may have: the rest of a 32-bit word holds its form and kind. A longer
// string is treated as out of memory.
constexpr std::size_t kMaxUnits = (std::size_t{1} << 28) - 1;

// A shared string: an element's or attribute's name, or an attribute's value. Names and values
// repeat throughout a document (one set per track), so a document keeps one copy of each it has
// seen lately and points at it. Its units follow it, padded with zeros to whole blocks of
// kNameBlock units, so that a save copies a short one in fixed-size pieces.
struct XmlString {
    std::uint32_t word; // size << 1 | narrow

    std::size_t size() const noexcept { return word >> 1; }
    KeptUnits units() const noexcept { return {this + 1, size(), (word & 1) != 0}; }
};

constexpr std::size_t kNameBlock = 8;

constexpr std::size_t PaddedUnits(std::size_t size) noexcept {
    return (size + kNameBlock - 1) / kNameBlock * kNameBlock;
}

// One item of a node's items: a node (element or declaration), a text or a raw tag. A node's
// items form a ring, the last one's next being the first, so a node needs only its last.
struct XmlItem {
    XmlItem* next;
    std::uint32_t word; // size << 4 | narrow << 3 | kind; a node's size is 0 (its name has one)

    static std::uint32_t Word(ItemKind kind, std::size_t size, bool narrow) noexcept {
        return static_cast<std::uint32_t>(size << 4 | (narrow ? 8u : 0u) |
                                          static_cast<unsigned>(kind));
    }

    ItemKind kind() const noexcept { return static_cast<ItemKind>(word & 7); }
    bool isNode() const noexcept {
        return kind() == ItemKind::element || kind() == ItemKind::declaration;
    }
    // A text's units, or a raw tag's with its marks, kept right after the item.
    KeptUnits leafUnits() const noexcept { return {this + 1, word >> 4, (word & 8) != 0}; }
};

// An attribute; a node's attributes form a ring as its items do.
struct XmlAttribute {
    XmlAttribute* next;
    const XmlString* name;
    const XmlString* value;
};

// Its document is not kept here but in each handle: the tree holds many nodes, and few handles
// live at once.
struct XmlNode : XmlItem {
    const XmlString* name;
    XmlItem* lastItem;
    XmlAttribute* lastAttribute;

    bool hasItems() const noexcept { return lastItem != nullptr; }
};
