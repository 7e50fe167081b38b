// The owner of one tree's memory: all of its nodes, attributes and strings live in growing chunks
// and are freed whole with the document's last reference. Everything is allocated before it is
// linked in, so running out of memory leaves the tree as it was. Used on the tree's one thread.
#pragma once

#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "xml/XmlTree.h"

class XmlDocument {
  public:
    XmlDocument() = default;
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    static void hold(XmlDocument* document) noexcept { ++document->references; }
    static void drop(XmlDocument* document) noexcept {
        if (--document->references == 0) {
            delete document;
        }
    }

    XmlNode* newNode(std::u16string_view name, ItemKind kind) {
        const char16_t* const chars = copyName(name);
        XmlNode* const node = new (allocate(sizeof(XmlNode), alignof(XmlNode))) XmlNode{};
        node->name = chars;
        node->size = static_cast<std::uint32_t>(name.size());
        node->kind = kind;
        return node;
    }

    // The item and its characters, which follow it, in one piece.
    XmlItem* newItem(ItemKind kind, std::u16string_view first, std::u16string_view second = {},
                     std::u16string_view third = {}) {
        const std::uint32_t size = checkedSize(first.size() + second.size() + third.size());
        void* const memory =
            allocate(sizeof(XmlItem) + std::size_t{size} * sizeof(char16_t), alignof(XmlItem));
        XmlItem* const item = new (memory) XmlItem{};
        char16_t* const chars = reinterpret_cast<char16_t*>(item + 1);
        copyTo(chars, first);
        copyTo(chars + first.size(), second);
        copyTo(chars + first.size() + second.size(), third);
        item->size = size;
        item->kind = kind;
        return item;
    }

    // The attribute and its value, which follows it, in one piece.
    XmlAttribute* newAttribute(std::u16string_view name, std::u16string_view value) {
        const std::uint32_t valueSize = checkedSize(value.size());
        const char16_t* const nameChars = copyName(name);
        void* const memory =
            allocate(sizeof(XmlAttribute) + std::size_t{valueSize} * sizeof(char16_t),
                     alignof(XmlAttribute));
        XmlAttribute* const attribute = new (memory) XmlAttribute{};
        copyTo(reinterpret_cast<char16_t*>(attribute + 1), value);
        attribute->name = nameChars;
        attribute->nameSize = static_cast<std::uint32_t>(name.size());
        attribute->valueSize = valueSize;
        return attribute;
    }

  private:
    static constexpr std::size_t kNameSlots = 32;
    static constexpr std::size_t kFirstChunkBytes = 2048;

    // Sizes are kept in 32 bits to keep nodes small; a longer string is treated as out of memory.
    static std::uint32_t checkedSize(std::size_t size) {
        if (size > std::numeric_limits<std::uint32_t>::max()) {
            throw std::bad_alloc();
        }
        return static_cast<std::uint32_t>(size);
    }

    static void copyTo(char16_t* target, std::u16string_view text) noexcept {
        if (!text.empty()) {
            std::memcpy(target, text.data(), text.size() * sizeof(char16_t));
        }
    }

    // Element and attribute names repeat throughout a document (one set per track), so a recent
    // copy of the same name is shared instead of copied again.
    const char16_t* copyName(std::u16string_view name) {
        const std::uint32_t size = checkedSize(name.size());
        if (size == 0) {
            return u"";
        }
        std::u16string_view& slot =
            recentNames[(size * 7u + name.front() * 3u + name.back()) % kNameSlots];
        if (slot.size() != size ||
            std::memcmp(slot.data(), name.data(), size * sizeof(char16_t)) != 0) {
            slot = copyPaddedName(name);
        }
        return slot.data();
    }

    void* allocate(std::size_t size, std::size_t alignment) {
        const std::size_t padding =
            (0 - reinterpret_cast<std::uintptr_t>(cursor)) & (alignment - 1);
        if (padding + size > left) {
            return allocateFromNewChunk(size);
        }
        unsigned char* const memory = cursor + padding;
        cursor = memory + size;
        left -= padding + size;
        return memory;
    }

    std::u16string_view copyPaddedName(std::u16string_view name);
    void* allocateFromNewChunk(std::size_t size);
    unsigned char* addChunk(std::size_t bytes);

    std::size_t references = 0;
    std::vector<std::unique_ptr<unsigned char[]>> chunks;
    unsigned char* cursor = nullptr;
    std::size_t left = 0;
    std::size_t nextChunkBytes = kFirstChunkBytes;
    std::array<std::u16string_view, kNameSlots> recentNames{};
};
