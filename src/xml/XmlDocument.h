// The owner of one tree's memory: all of its nodes, attributes and strings live in growing chunks
// and are freed whole with the document's last reference. Everything is allocated before it is
// linked in, so running out of memory leaves the tree as it was. Used on the tree's one thread.
#pragma once

#include <array>
#include <cstring>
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
        const XmlString* const kept = share(recentNames, name);
        XmlNode* const node = new (allocate(sizeof(XmlNode), alignof(XmlNode))) XmlNode{};
        node->word = XmlItem::Word(kind, 0, false);
        node->name = kept;
        return node;
    }

    // The item and its units, which follow it, in one piece.
    XmlItem* newItem(ItemKind kind, std::u16string_view first, std::u16string_view second = {},
                     std::u16string_view third = {}) {
        const std::size_t size = checkedSize(first.size() + second.size() + third.size());
        const bool narrow = FitsOneByte(first) && FitsOneByte(second) && FitsOneByte(third);
        void* const memory =
            allocate(sizeof(XmlItem) + size * (narrow ? 1 : sizeof(char16_t)), alignof(XmlItem));
        XmlItem* const item = new (memory) XmlItem{};
        item->word = XmlItem::Word(kind, size, narrow);
        if (narrow) {
            unsigned char* const bytes = reinterpret_cast<unsigned char*>(item + 1);
            NarrowTo(bytes, first);
            NarrowTo(bytes + first.size(), second);
            NarrowTo(bytes + first.size() + second.size(), third);
        } else {
            char16_t* const units = reinterpret_cast<char16_t*>(item + 1);
            CopyTo(units, first);
            CopyTo(units + first.size(), second);
            CopyTo(units + first.size() + second.size(), third);
        }
        return item;
    }

    XmlAttribute* newAttribute(std::u16string_view name, std::u16string_view value) {
        const XmlString* const keptName = share(recentNames, name);
        const XmlString* const keptValue = share(recentValues, value);
        void* const memory = allocate(sizeof(XmlAttribute), alignof(XmlAttribute));
        return new (memory) XmlAttribute{nullptr, keptName, keptValue};
    }

  private:
    static constexpr std::size_t kRecentSlots = 32;
    static constexpr std::size_t kFirstChunkBytes = 2048;
    using RecentStrings = std::array<const XmlString*, kRecentSlots>;

    static std::size_t checkedSize(std::size_t size) {
        if (size > kMaxUnits) {
            throw std::bad_alloc();
        }
        return size;
    }

    static bool FitsOneByte(std::u16string_view text) noexcept {
        char16_t any = 0;
        for (const char16_t unit : text) {
            any |= unit;
        }
        return any < 0x100;
    }

    static void NarrowTo(unsigned char* target, std::u16string_view text) noexcept {
        for (std::size_t at = 0; at < text.size(); ++at) {
            target[at] = static_cast<unsigned char>(text[at]);
        }
    }

    static void CopyTo(char16_t* target, std::u16string_view text) noexcept {
        if (!text.empty()) {
            std::memcpy(target, text.data(), text.size() * sizeof(char16_t));
        }
    }

    static bool Same(const XmlString& kept, std::u16string_view text) noexcept {
        const KeptUnits units = kept.units();
        if (units.size != text.size()) {
            return false;
        }
        if (!units.narrow) {
            return std::memcmp(units.data, text.data(), text.size() * sizeof(char16_t)) == 0;
        }
        for (std::size_t at = 0; at < text.size(); ++at) {
            if (units.bytes()[at] != text[at]) {
                return false;
            }
        }
        return true;
    }

    // A recent copy of the same string, or a new one that takes its slot.
    const XmlString* share(RecentStrings& recent, std::u16string_view text) {
        if (text.empty()) {
            return &kEmptyString;
        }
        const std::size_t size = checkedSize(text.size());
        const XmlString*& slot =
            recent[(size * 7u + text.front() * 3u + text.back()) % kRecentSlots];
        if (slot == nullptr || !Same(*slot, text)) {
            slot = copyPadded(text);
        }
        return slot;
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

    static const XmlString kEmptyString;

    const XmlString* copyPadded(std::u16string_view text);
    void* allocateFromNewChunk(std::size_t size);
    unsigned char* addChunk(std::size_t bytes);

    std::size_t references = 0;
    std::vector<std::unique_ptr<unsigned char[]>> chunks;
    unsigned char* cursor = nullptr;
    std::size_t left = 0;
    std::size_t nextChunkBytes = kFirstChunkBytes;
    RecentStrings recentNames{};
    RecentStrings recentValues{};
};
