// The XML document kit: every tree lives in one document that owns all of its nodes, attributes
// and strings in growing chunks and is freed whole with its last handle; a save streams the tree
// through one fixed buffer into a sink. A tree stays on the thread that builds and saves it.
#include "xml/XmlNode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "xml/FileSink.h"

namespace {

enum class ItemKind : std::uint8_t { element, declaration, text, rawTag };

// One item of a node's items: a node (element or declaration), a text or a raw tag.
struct XmlItem {
    XmlItem* next;
    const char16_t* chars; // a node's name, a text, or a raw tag with its marks
    std::uint32_t size;
    ItemKind kind;

    std::u16string_view view() const noexcept { return {chars, size}; }
    bool isNode() const noexcept {
        return kind == ItemKind::element || kind == ItemKind::declaration;
    }
};

struct XmlAttribute {
    XmlAttribute* next;
    const char16_t* name;
    const char16_t* value;
    std::uint32_t nameSize;
    std::uint32_t valueSize;
};

class XmlDocument;

} // namespace

struct XmlNode : XmlItem {
    XmlDocument* document;
    XmlItem* firstItem;
    XmlItem* lastItem;
    XmlAttribute* firstAttribute;
    XmlAttribute* lastAttribute;
};

namespace {

constexpr std::size_t kFirstChunkBytes = 2048;
constexpr std::size_t kLastChunkBytes = 64 * 1024; // chunks grow no further, so little lies unused
constexpr std::size_t kNameSlots = 32;
constexpr char16_t kEmpty[] = u"";

// Sizes are kept in 32 bits to keep nodes small; a longer string is treated as out of memory.
std::uint32_t CheckedSize(std::size_t size) {
    if (size > std::numeric_limits<std::uint32_t>::max()) {
        throw std::bad_alloc();
    }
    return static_cast<std::uint32_t>(size);
}

// The owner of one tree's memory. Everything is allocated before it is linked in, so running out
// of memory leaves the tree as it was (the unused bytes stay in the chunk).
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
        node->chars = chars;
        node->size = static_cast<std::uint32_t>(name.size());
        node->kind = kind;
        node->document = this;
        return node;
    }

    XmlItem* newItem(ItemKind kind, std::u16string_view first, std::u16string_view second = {},
                     std::u16string_view third = {}) {
        const std::uint32_t size = CheckedSize(first.size() + second.size() + third.size());
        char16_t* const chars = size == 0 ? nullptr : allocateChars(size);
        copyTo(chars, first);
        copyTo(chars + first.size(), second);
        copyTo(chars + first.size() + second.size(), third);
        XmlItem* const item = new (allocate(sizeof(XmlItem), alignof(XmlItem))) XmlItem{};
        item->chars = size == 0 ? kEmpty : chars;
        item->size = size;
        item->kind = kind;
        return item;
    }

    XmlAttribute* newAttribute(std::u16string_view name, std::u16string_view value) {
        const std::uint32_t valueSize = CheckedSize(value.size());
        const char16_t* const nameChars = copyName(name);
        char16_t* const valueChars = valueSize == 0 ? nullptr : allocateChars(valueSize);
        copyTo(valueChars, value);
        XmlAttribute* const attribute =
            new (allocate(sizeof(XmlAttribute), alignof(XmlAttribute))) XmlAttribute{};
        attribute->name = nameChars;
        attribute->nameSize = static_cast<std::uint32_t>(name.size());
        attribute->value = valueSize == 0 ? kEmpty : valueChars;
        attribute->valueSize = valueSize;
        return attribute;
    }

  private:
    static void copyTo(char16_t* target, std::u16string_view text) noexcept {
        if (!text.empty()) {
            std::memcpy(target, text.data(), text.size() * sizeof(char16_t));
        }
    }

    char16_t* allocateChars(std::uint32_t size) {
        return static_cast<char16_t*>(allocate(size * sizeof(char16_t), alignof(char16_t)));
    }

    // Element and attribute names repeat throughout a document (one set per track), so a recent
    // copy of the same name is shared instead of copied again.
    const char16_t* copyName(std::u16string_view name) {
        const std::uint32_t size = CheckedSize(name.size());
        if (size == 0) {
            return kEmpty;
        }
        std::u16string_view& slot =
            recentNames[(size * 7u + name.front() * 3u + name.back()) % kNameSlots];
        if (slot != name) {
            char16_t* const chars = allocateChars(size);
            copyTo(chars, name);
            slot = {chars, size};
        }
        return slot.data();
    }

    void* allocate(std::size_t size, std::size_t alignment) {
        const std::size_t padding =
            (0 - reinterpret_cast<std::uintptr_t>(cursor)) & (alignment - 1);
        if (padding + size <= left) {
            unsigned char* const memory = cursor + padding;
            cursor = memory + size;
            left -= padding + size;
            return memory;
        }
        if (size > kLastChunkBytes / 4) {
            return addChunk(size); // a long string gets a chunk of its own; the current one stays
        }
        const std::size_t chunkBytes = std::max(nextChunkBytes, size);
        unsigned char* const memory = addChunk(chunkBytes);
        nextChunkBytes = std::min(nextChunkBytes * 2, kLastChunkBytes);
        cursor = memory + size;
        left = chunkBytes - size;
        return memory;
    }

    unsigned char* addChunk(std::size_t bytes) {
        // Not value-initialised: the bytes are always written before they are read.
        std::unique_ptr<unsigned char[]> chunk(new unsigned char[bytes]);
        unsigned char* const memory = chunk.get();
        chunks.push_back(std::move(chunk));
        return memory;
    }

    std::size_t references = 0;
    std::vector<std::unique_ptr<unsigned char[]>> chunks;
    unsigned char* cursor = nullptr;
    std::size_t left = 0;
    std::size_t nextChunkBytes = kFirstChunkBytes;
    std::array<std::u16string_view, kNameSlots> recentNames{};
};

void AppendItem(XmlNode& node, XmlItem* item) noexcept {
    if (node.lastItem == nullptr) {
        node.firstItem = item;
    } else {
        node.lastItem->next = item;
    }
    node.lastItem = item;
}

// ---- Saving ----

constexpr std::size_t kBufferUnits = 32 * 1024;
constexpr std::u16string_view kDeclarationLine = u"<?xml version=\"1.0\" encoding=\"utf-16\"?>";
constexpr std::u16string_view kTabs = u"\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";

// The ASCII code units a text or attribute value cannot carry as they are: the five escaped
// characters and the C0 controls that XML 1.0 forbids (all but TAB, LF and CR).
constexpr std::array<bool, 0x80> MakeAsciiCare() {
    std::array<bool, 0x80> care{};
    for (char16_t unit = 0; unit < 0x20; ++unit) {
        care[unit] = unit != u'\t' && unit != u'\n' && unit != u'\r';
    }
    care[u'&'] = care[u'<'] = care[u'>'] = care[u'"'] = care[u'\''] = true;
    return care;
}
constexpr std::array<bool, 0x80> kAsciiCare = MakeAsciiCare();

bool NeedsCare(char16_t unit) noexcept {
    if (unit < 0x80) {
        return kAsciiCare[unit];
    }
    return unit >= 0xD800 && (unit <= 0xDFFF || unit >= 0xFFFE); // surrogates, U+FFFE, U+FFFF
}

bool IsHighSurrogate(char16_t unit) noexcept {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) noexcept {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

std::u16string_view Replacement(char16_t unit) noexcept {
    switch (unit) {
    case u'&':
        return u"&amp;";
    case u'<':
        return u"&lt;";
    case u'>':
        return u"&gt;";
    case u'"':
        return u"&quot;";
    case u'\'':
        return u"&apos;";
    default:
        return u"\uFFFD"; // a character XML 1.0 forbids would make the whole file unreadable
    }
}

// Collects code units in one buffer and hands them to the sink whenever it fills. Once the sink
// has failed nothing more goes to it.
class XmlWriter {
  public:
    explicit XmlWriter(XmlSink& sink) : sink(sink), buffer(new char16_t[kBufferUnits]) {}

    bool failed() const noexcept { return sinkFailed; }

    bool finish() {
        flush();
        return !sinkFailed;
    }

    void put(char16_t unit) {
        if (used == kBufferUnits) {
            flush();
        }
        buffer[used++] = unit;
    }

    void put(std::u16string_view units) { put(units.data(), units.size()); }

    void put(const char16_t* units, std::size_t count) {
        if (count > kBufferUnits - used) {
            flush();
            if (count >= kBufferUnits) {
                pass(units, count); // a run this long goes to the sink from where it lies
                return;
            }
        }
        if (count != 0) {
            std::memcpy(buffer.get() + used, units, count * sizeof(char16_t));
            used += count;
        }
    }

    void putTabs(std::size_t count) {
        for (; count > kTabs.size(); count -= kTabs.size()) {
            put(kTabs);
        }
        put(kTabs.substr(0, count));
    }

    // Copies the runs between the units that need care in one piece each.
    void putEscaped(std::u16string_view text) {
        const char16_t* run = text.data();
        const char16_t* const end = run + text.size();
        for (const char16_t* at = run; at != end; ++at) {
            if (!NeedsCare(*at)) {
                continue;
            }
            if (IsHighSurrogate(*at) && at + 1 != end && IsLowSurrogate(at[1])) {
                ++at; // a proper pair stays as it is
                continue;
            }
            put(run, static_cast<std::size_t>(at - run));
            put(Replacement(*at));
            run = at + 1;
        }
        put(run, static_cast<std::size_t>(end - run));
    }

  private:
    void flush() {
        pass(buffer.get(), used);
        used = 0;
    }

    void pass(const char16_t* units, std::size_t count) {
        if (!sinkFailed && count != 0 && !sink.write(units, count)) {
            sinkFailed = true;
        }
    }

    XmlSink& sink;
    std::unique_ptr<char16_t[]> buffer;
    std::size_t used = 0;
    bool sinkFailed = false;
};

void WriteStart(XmlWriter& out, const XmlNode& node, std::size_t depth, bool formatted) {
    const bool declaration = node.kind == ItemKind::declaration;
    if (formatted) {
        out.putTabs(depth);
    }
    out.put(declaration ? u"<?" : u"<");
    out.put(node.view());
    for (const XmlAttribute* attribute = node.firstAttribute; attribute != nullptr;
         attribute = attribute->next) {
        out.put(u' ');
        out.put(attribute->name, attribute->nameSize);
        out.put(u"=\"");
        out.putEscaped({attribute->value, attribute->valueSize});
        out.put(u'"');
    }
    out.put(declaration ? u"?>" : node.firstItem != nullptr ? u">" : u"/>");
    if (formatted) {
        out.put(u'\n');
    }
}

void WriteEnd(XmlWriter& out, const XmlNode& node, std::size_t depth, bool formatted) {
    if (node.kind == ItemKind::declaration) {
        return; // a declaration has no end tag
    }
    if (formatted) {
        out.putTabs(depth);
    }
    out.put(u"</");
    out.put(node.view());
    out.put(u'>');
    if (formatted) {
        out.put(u'\n');
    }
}

void WriteLeaf(XmlWriter& out, const XmlItem& item, std::size_t depth, bool formatted) {
    if (item.size == 0 && item.kind == ItemKind::text) {
        return; // an empty text still makes its element one with items, but writes nothing
    }
    if (formatted) {
        out.putTabs(depth);
    }
    if (item.kind == ItemKind::text) {
        out.putEscaped(item.view());
    } else {
        out.put(item.view());
    }
    if (formatted) {
        out.put(u'\n');
    }
}

// Depth first without recursion, so that no depth of tree can run out of stack. The root's own
// siblings are not part of its tree.
void WriteTree(XmlWriter& out, const XmlNode& root, bool formatted) {
    struct Holder {
        const XmlNode* node;
        std::size_t depth;
    };
    std::vector<Holder> holders; // the nodes whose items are being written, innermost last
    const XmlItem* item = &root;
    while (!out.failed()) {
        if (item->isNode()) {
            const XmlNode& node = static_cast<const XmlNode&>(*item);
            std::size_t depth = 0;
            if (!holders.empty()) {
                const Holder& holder = holders.back();
                // children of an element stand one deeper, children of a declaration at its depth
                depth = holder.depth + (holder.node->kind == ItemKind::element ? 1 : 0);
            }
            WriteStart(out, node, depth, formatted);
            if (node.firstItem != nullptr) {
                holders.push_back({&node, depth});
                item = node.firstItem;
                continue;
            }
        } else {
            WriteLeaf(out, *item, holders.back().depth + 1, formatted);
        }
        while (!holders.empty() && item->next == nullptr) {
            const Holder done = holders.back();
            holders.pop_back();
            WriteEnd(out, *done.node, done.depth, formatted);
            item = done.node;
        }
        if (holders.empty()) {
            return;
        }
        item = item->next;
    }
}

bool SaveTree(const XmlNode& root, XmlSink& sink, bool formatted, bool byteOrderMark) {
    XmlWriter out(sink);
    if (byteOrderMark) {
        out.put(u'\uFEFF');
    }
    if (root.kind != ItemKind::declaration) {
        out.put(kDeclarationLine);
        if (formatted) {
            out.put(u'\n');
        }
    }
    WriteTree(out, root, formatted);
    return out.finish();
}

} // namespace

// ---- Handles ----

XmlNodeHandle::XmlNodeHandle(XmlNode* shared) noexcept : node(shared) {
    XmlDocument::hold(node->document);
}

XmlNodeHandle::XmlNodeHandle(const XmlNodeHandle& other) noexcept : node(other.node) {
    if (node != nullptr) {
        XmlDocument::hold(node->document);
    }
}

XmlNodeHandle::XmlNodeHandle(XmlNodeHandle&& other) noexcept
    : node(std::exchange(other.node, nullptr)) {}

XmlNodeHandle& XmlNodeHandle::operator=(const XmlNodeHandle& other) noexcept {
    XmlNode* const shared = other.node; // read first: other may be this very handle
    if (shared != nullptr) {
        XmlDocument::hold(shared->document); // before the release, which could free it
    }
    release();
    node = shared;
    return *this;
}

XmlNodeHandle& XmlNodeHandle::operator=(XmlNodeHandle&& other) noexcept {
    if (this != &other) {
        release();
        node = std::exchange(other.node, nullptr);
    }
    return *this;
}

XmlNodeHandle::~XmlNodeHandle() {
    release();
}

void XmlNodeHandle::release() noexcept {
    if (node != nullptr) {
        XmlDocument::drop(std::exchange(node, nullptr)->document);
    }
}

XmlNodeHandle XmlNodeHandle::appendElement(std::u16string_view name) {
    if (node == nullptr) {
        return {};
    }
    XmlNode* const child = node->document->newNode(name, ItemKind::element);
    AppendItem(*node, child);
    return XmlNodeHandle(child);
}

void XmlNodeHandle::appendAttribute(std::u16string_view name, std::u16string_view value) {
    if (node == nullptr) {
        return;
    }
    XmlAttribute* const attribute = node->document->newAttribute(name, value);
    if (node->lastAttribute == nullptr) {
        node->firstAttribute = attribute;
    } else {
        node->lastAttribute->next = attribute;
    }
    node->lastAttribute = attribute;
}

void XmlNodeHandle::appendText(std::u16string_view text) {
    if (node != nullptr) {
        AppendItem(*node, node->document->newItem(ItemKind::text, text));
    }
}

void XmlNodeHandle::appendRawTag(std::u16string_view value, std::u16string_view openMark,
                                 std::u16string_view closeMark) {
    if (node != nullptr) {
        AppendItem(*node, node->document->newItem(ItemKind::rawTag, openMark, value, closeMark));
    }
}

int XmlNodeHandle::saveToFile(const std::u16string& path, bool formatted) const {
    if (node == nullptr) {
        return kXmlSaved;
    }
    FileSink file;
    if (file.open(path) != kXmlSaved) {
        return kXmlCannotOpen;
    }
    if (!SaveTree(*node, file, formatted, true)) {
        return kXmlWriteFailed; // the sink deletes its temporary file; the old file stays
    }
    return file.commit() == kXmlSaved ? kXmlSaved : kXmlWriteFailed;
}

bool XmlNodeHandle::save(XmlSink& sink, bool formatted) const {
    return node == nullptr || SaveTree(*node, sink, formatted, false);
}

XmlNodeHandle createRootNode(std::u16string_view name, bool isDeclaration) {
    auto document = std::make_unique<XmlDocument>();
    XmlNode* const root =
        document->newNode(name, isDeclaration ? ItemKind::declaration : ItemKind::element);
    document.release(); // from here the handles own it
    return XmlNodeHandle(root);
}
