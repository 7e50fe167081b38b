// The owner of one tree's memory: all of its nodes, attributes and strings live in growing chunks
// and are freed whole with the document's last reference. Everything is allocated before it is
// linked in, so running out of memory leaves the tree as it was. Used on the tree's one thread.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "xml/UnitWidth.h"
#include "xml/XmlTree.h"

class XmlDocument {
  public:
    XmlDocument() = default;
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    static void hold(XmlDocument* document) noexcept { ++document->references; }
    static void drop(XmlDocument* document) noexcept {
        if (--document->references == 0) {
            destroy(document);
        }
    }

    XmlNode* newNode(std::u16string_view name, ItemKind kind) {
        return newNode(share(recentNames, name), kind);
    }

    XmlNode* newNode(const XmlString* name, ItemKind kind) {
        XmlNode* const node = new (allocate(sizeof(XmlNode), alignof(XmlNode))) XmlNode{};
        node->word = XmlItem::Word(kind, 0, false, false);
        node->name = name;
        return node;
    }

    // An element holding one text: the element, the text's item and its units in one piece, as
    // newItem lays an item out.
    XmlNode* newTextElement(const XmlString* name, std::u16string_view text) {
        static_assert(sizeof(XmlNode) % alignof(XmlItem) == 0, "the text's item follows its node");
        const std::size_t size = checkedSize(text.size());
        const std::size_t fixedBytes = sizeof(XmlNode) + sizeof(XmlItem);
        const std::size_t wideBytes = fixedBytes + size * sizeof(char16_t);
        unsigned char* const memory =
            static_cast<unsigned char*>(allocate(wideBytes, alignof(XmlNode)));
        XmlNode* const node = new (memory) XmlNode{};
        XmlItem* const item = new (memory + sizeof(XmlNode)) XmlItem{};
        unsigned char* const bytes = memory + fixedBytes;
        bool care = false;
        const bool narrow = NarrowTo(bytes, text, care);
        if (narrow) {
            giveBack(memory, wideBytes, fixedBytes + size);
        } else {
            CopyTo(reinterpret_cast<char16_t*>(bytes), text);
        }
        item->word = XmlItem::Word(ItemKind::text, size, narrow, !care);
        item->next = item; // the one item of its ring
        node->word = XmlItem::Word(ItemKind::element, 0, false, false);
        node->name = name;
        node->lastItem = item;
        return node;
    }

    // A name's copy that lives as long as the document, for a name the document's builder keeps.
    const XmlString* keep(std::u16string_view name) {
        if (name.empty()) {
            return &kEmptyString;
        }
        (void)checkedSize(name.size()); // throws for a name too long to keep
        return copyPadded(name);
    }

    // The recent copy of a name, or a new one.
    const XmlString* shareName(std::u16string_view name) { return share(recentNames, name); }

    // The item and its units, which follow it, in one piece. Room is taken for two bytes a unit,
    // and the half a narrow text leaves is given back.
    XmlItem* newItem(ItemKind kind, std::u16string_view first, std::u16string_view second = {},
                     std::u16string_view third = {}) {
        const std::size_t size = checkedSize(first.size() + second.size() + third.size());
        const std::size_t wideBytes = sizeof(XmlItem) + size * sizeof(char16_t);
        void* const memory = allocate(wideBytes, alignof(XmlItem));
        XmlItem* const item = new (memory) XmlItem{};
        unsigned char* const bytes = reinterpret_cast<unsigned char*>(item + 1);
        // Every part is looked at, even after one that does not fit, so that care covers them all.
        bool care = false;
        bool narrow = NarrowTo(bytes, first, care);
        narrow = NarrowTo(bytes + first.size(), second, care) && narrow;
        narrow = NarrowTo(bytes + first.size() + second.size(), third, care) && narrow;
        if (narrow) {
            giveBack(memory, wideBytes, sizeof(XmlItem) + size);
        } else {
            char16_t* const units = reinterpret_cast<char16_t*>(bytes);
            CopyTo(units, first);
            CopyTo(units + first.size(), second);
            CopyTo(units + first.size() + second.size(), third);
        }
        item->word = XmlItem::Word(kind, size, narrow, !care);
        return item;
    }

    XmlAttribute* newAttribute(std::u16string_view name, std::u16string_view value) {
        return newAttribute(share(recentNames, name), value);
    }

    XmlAttribute* newAttribute(const XmlString* keptName, std::u16string_view value) {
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

    // Copies text one byte a unit, noting in `care` whether a unit may need care in a save (erring
    // towards care for two-byte units); false when a unit does not fit.
    static bool NarrowTo(unsigned char* target, std::u16string_view text, bool& care) noexcept {
        return NarrowUnits(target, text.data(), text.size(), care);
    }

    static void CopyTo(char16_t* target, std::u16string_view text) noexcept {
        if (!text.empty()) {
            std::memcpy(target, text.data(), text.size() * sizeof(char16_t));
        }
    }

    // A recent copy of the same string, or a new one that takes its slot.
    const XmlString* share(RecentStrings& recent, std::u16string_view text) {
        if (text.empty()) {
            return &kEmptyString;
        }
        const std::size_t size = checkedSize(text.size());
        // Picked so that the names of an XSPF track, and the names and the values of an XHTML
        // row, each take a slot of their own.
        const XmlString*& slot =
            recent[(size + text.front() * 5u + text.back() * 7u) % kRecentSlots];
        if (slot == nullptr || !Holds(*slot, text)) {
            slot = copyPadded(text);
        }
        return slot;
    }

    // Whether a kept string has exactly these units. From four to eight units, as most names are,
    // the first four and the last four are compared, each four as one 64-bit word.
    static bool Holds(const XmlString& kept, std::u16string_view text) noexcept {
        const std::size_t size = text.size();
        if (kept.size != size) {
            return false;
        }
        const char16_t* const units = kept.view().data();
        if (size >= 4 && size <= 8) {
            return FourUnits(units) == FourUnits(text.data()) &&
                   FourUnits(units + size - 4) == FourUnits(text.data() + size - 4);
        }
        return std::memcmp(units, text.data(), size * sizeof(char16_t)) == 0;
    }

    static std::uint64_t FourUnits(const char16_t* units) noexcept {
        std::uint64_t word;
        std::memcpy(&word, units, sizeof word);
        return word;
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

    // Gives the end of the newest piece back, from `bytes` down to `kept`.
    void giveBack(void* memory, std::size_t bytes, std::size_t kept) noexcept {
        if (static_cast<unsigned char*>(memory) + bytes == cursor) {
            cursor -= bytes - kept;
            left += bytes - kept;
        }
    }

    static const XmlString kEmptyString;

    // Out of line, so that the many drops that are not the last stay small where they are inlined.
    static void destroy(XmlDocument* document) noexcept;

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
