// How a tree's nodes lie in memory, shared by the document that owns them, the handles that build
// them and the writer that saves them. Inside the kit only; a tree stays on one thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

enum class ItemKind : std::uint8_t { element, declaration, text, rawTag };

// The units below U+0100 that a text or attribute value cannot carry as they are: the five
// escaped characters and the C0 controls that XML 1.0 forbids (all but TAB, LF and CR).
constexpr std::array<bool, 0x100> MakeByteCare() {
    std::array<bool, 0x100> care{};
    for (std::size_t unit = 0; unit < 0x20; ++unit) {
        care[unit] = unit != '\t' && unit != '\n' && unit != '\r';
    }
    care['&'] = care['<'] = care['>'] = care['"'] = care['\''] = true;
    return care;
}
inline constexpr std::array<bool, 0x100> kByteCare = MakeByteCare();

// A text's kept units take one byte each when every unit is below U+0100, as in most playlists'
// texts, and two otherwise.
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
// seen lately and points at it. Its UTF-16 units follow it, padded with zeros to whole blocks of
// kNameBlock units, so that a save copies a short one in fixed-size pieces.
struct XmlString {
    std::uint32_t size;

    std::u16string_view view() const noexcept {
        return {reinterpret_cast<const char16_t*>(this + 1), size};
    }
};

constexpr std::size_t kNameBlock = 8;

constexpr std::size_t PaddedUnits(std::size_t size) noexcept {
    return (size + kNameBlock - 1) / kNameBlock * kNameBlock;
}

// One item of a node's items: a node (element or declaration), a text or a raw tag. A node's
// items form a ring, the last one's next being the first, so a node needs only its last.
struct XmlItem {
    XmlItem* next;
    // size << 4 | clean << 3 | narrow << 2 | kind. A node's size is 0: its name has one. A clean
    // text holds no unit that needs care, so a save copies it as it is.
    std::uint32_t word;

    static std::uint32_t Word(ItemKind kind, std::size_t size, bool narrow, bool clean) noexcept {
        return static_cast<std::uint32_t>(size << 4 | (clean ? 8u : 0u) | (narrow ? 4u : 0u) |
                                          static_cast<unsigned>(kind));
    }

    ItemKind kind() const noexcept { return static_cast<ItemKind>(word & 3); }
    bool isNode() const noexcept {
        return kind() == ItemKind::element || kind() == ItemKind::declaration;
    }
    bool clean() const noexcept { return (word & 8) != 0; }
    // A text's units, or a raw tag's with its marks, kept right after the item.
    KeptUnits leafUnits() const noexcept { return {this + 1, word >> 4, (word & 4) != 0}; }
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
