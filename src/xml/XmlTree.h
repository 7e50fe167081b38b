// How a tree's nodes lie in memory, shared by the document that owns them, the handles that build
// them and the writer that saves them. Inside the kit only; a tree stays on one thread.
#pragma once

#include <cstdint>
#include <string_view>

enum class ItemKind : std::uint8_t { element, declaration, text, rawTag };

// One item of a node's items: a node (element or declaration), a text or a raw tag. A node's
// items form a ring, the last one's next being the first, so a node needs only its last.
struct XmlItem {
    XmlItem* next;
    std::uint32_t size; // of a node's name; of a text, or a raw tag with its marks, that follows
    ItemKind kind;

    bool isNode() const noexcept {
        return kind == ItemKind::element || kind == ItemKind::declaration;
    }
    // A text's or raw tag's characters, kept right after the item.
    std::u16string_view leafView() const noexcept {
        return {reinterpret_cast<const char16_t*>(this + 1), size};
    }
};

// An attribute, its value kept right after it; a node's attributes form a ring as its items do.
struct XmlAttribute {
    XmlAttribute* next;
    const char16_t* name;
    std::uint32_t nameSize;
    std::uint32_t valueSize;

    std::u16string_view nameView() const noexcept { return {name, nameSize}; }
    std::u16string_view valueView() const noexcept {
        return {reinterpret_cast<const char16_t*>(this + 1), valueSize};
    }
};

// Its document is not kept here but in each handle: the tree holds many nodes, and few handles
// live at once.
struct XmlNode : XmlItem {
    const char16_t* name;
    XmlItem* lastItem;
    XmlAttribute* lastAttribute;

    std::u16string_view nameView() const noexcept { return {name, size}; }
    bool hasItems() const noexcept { return lastItem != nullptr; }
};

// Names are kept padded with zeros to whole blocks of this many units, so that a save copies a
// name in fixed-size pieces instead of calling for a copy of its exact length.
constexpr std::size_t kNameBlock = 8;

constexpr std::size_t PaddedUnits(std::size_t size) noexcept {
    return (size + kNameBlock - 1) / kNameBlock * kNameBlock;
}
