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

} // namespace

// Its document is not kept here but in each handle: the tree holds many nodes, and few handles
// live at once.
struct XmlNode : XmlItem {
    const char16_t* name;
    XmlItem* lastItem;
    XmlAttribute* lastAttribute;

    std::u16string_view nameView() const noexcept { return {name, size}; }
    bool hasItems() const noexcept { return lastItem != nullptr; }
};

namespace {

constexpr std::size_t kFirstChunkBytes = 2048;
// Chunks grow no further, so little lies unused. Chunks this large are mapped for themselves by
// the allocators rather than cut from their free lists, which a large tree would otherwise fill
// with thousands of freed chunks that every later search walks.
constexpr std::size_t kLastChunkBytes = 1024 * 1024;
constexpr std::size_t kNameSlots = 32;
// Names are kept padded to whole blocks of this many units, so that a save copies a name in
// fixed-size pieces instead of calling for a copy of its exact length.
constexpr std::size_t kNameBlock = 8;
constexpr char16_t kEmpty[] = u"";

// Appends to a ring kept by its last element.
template <typename Link>
void AppendToRing(Link*& last, Link* link) noexcept {
    if (last == nullptr) {
        link->next = link;
    } else {
        link->next = last->next;
        last->next = link;
    }
    last = link;
}

std::size_t PaddedUnits(std::size_t size) noexcept {
    return (size + kNameBlock - 1) / kNameBlock * kNameBlock;
}

// Sizes are kept in 32 bits to keep nodes small; a longer string is treated as out of memory.
std::uint32_t CheckedSize(std::size_t size) {
    if (size > std::numeric_limits<std::uint32_t>::max()) {
        throw std::bad_alloc();
    }
    return static_cast<std::uint32_t>(size);
}

} // namespace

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
        node->name = chars;
        node->size = static_cast<std::uint32_t>(name.size());
        node->kind = kind;
        return node;
    }

    // The item and its characters, which follow it, in one piece.
    XmlItem* newItem(ItemKind kind, std::u16string_view first, std::u16string_view second = {},
                     std::u16string_view third = {}) {
        const std::uint32_t size = CheckedSize(first.size() + second.size() + third.size());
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
        const std::uint32_t valueSize = CheckedSize(value.size());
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
    static void copyTo(char16_t* target, std::u16string_view text) noexcept {
        if (!text.empty()) {
            std::memcpy(target, text.data(), text.size() * sizeof(char16_t));
        }
    }

    char16_t* allocateChars(std::size_t size) {
        return static_cast<char16_t*>(allocate(size * sizeof(char16_t), alignof(char16_t)));
    }

    // Element and attribute names repeat throughout a document (one set per track), so a recent
    // copy of the same name is shared instead of copied again. Copies are padded with zeros to
    // whole blocks (kNameBlock).
    const char16_t* copyName(std::u16string_view name) {
        const std::uint32_t size = CheckedSize(name.size());
        if (size == 0) {
            return kEmpty;
        }
        std::u16string_view& slot =
            recentNames[(size * 7u + name.front() * 3u + name.back()) % kNameSlots];
        if (slot.size() != size ||
            std::memcmp(slot.data(), name.data(), size * sizeof(char16_t)) != 0) {
            const std::size_t padded = PaddedUnits(size);
            char16_t* const chars = allocateChars(padded);
            copyTo(chars, name);
            std::fill(chars + size, chars + padded, u'\0');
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

namespace {

// ---- Saving ----

constexpr std::size_t kBufferUnits = 32 * 1024;
// The most a line puts between two room tests: tabs, two marks and a short name.
constexpr std::size_t kLongestMark = 3;
constexpr std::size_t kShortName = 64; // units, padding included
constexpr std::size_t kLineRoom = 128;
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

// Every code unit that may need care in a text, looked up so that a scan takes one test per unit.
// Units above the surrogates are among them, though only U+FFFE and U+FFFF need care: the caller
// checks the units it stops at.
constexpr std::array<bool, 0x10000> MakeMayNeedCare() {
    std::array<bool, 0x10000> care{};
    for (std::size_t unit = 0; unit < care.size(); ++unit) {
        care[unit] = unit < 0x80 ? kAsciiCare[unit] : unit >= 0xD800;
    }
    return care;
}
constexpr std::array<bool, 0x10000> kMayNeedCare = MakeMayNeedCare();

// The first unit from at on that may need care, or end. Four units share one count and test.
const char16_t* FindCare(const char16_t* at, const char16_t* end) noexcept {
    for (; end - at >= 4; at += 4) {
        if (kMayNeedCare[at[0]] || kMayNeedCare[at[1]] || kMayNeedCare[at[2]] ||
            kMayNeedCare[at[3]]) {
            break;
        }
    }
    while (at != end && !kMayNeedCare[*at]) {
        ++at;
    }
    return at;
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
//
// The buffer has kLineRoom units of room beyond its usual fill, so that the fixed pieces of a line
// (tabs, marks, short names) are copied without testing the room for each: startLine() and every
// put of a run leave at least kLineRoom units free, and between two of those calls the fixed
// pieces put come to fewer units than that.
class XmlWriter {
  public:
    explicit XmlWriter(XmlSink& sink)
        : sink(sink), buffer(new char16_t[kBufferUnits + kLineRoom]), cursor(buffer.get()),
          bufferEnd(buffer.get() + kBufferUnits + kLineRoom) {}

    bool failed() const noexcept { return sinkFailed; }

    bool finish() {
        flush();
        return !sinkFailed;
    }

    void startLine() {
        if (room() < kLineRoom) {
            flush();
        }
    }

    // ---- Fixed pieces: no room test of their own ----

    void putMark(char16_t unit) noexcept { *cursor++ = unit; }

    // A literal: its length is known here, so its copy becomes a few moves.
    template <std::size_t N>
    void putMark(const char16_t (&units)[N]) noexcept {
        static_assert(N - 1 <= kLongestMark, "the line room counts on short marks");
        std::memcpy(cursor, units, (N - 1) * sizeof(char16_t));
        cursor += N - 1;
    }

    // A closing mark and the line end that ends the literal, which is kept only when lineEnd is
    // set: the whole literal is copied either way, so the copy has one fixed length.
    template <std::size_t N>
    void putEnding(const char16_t (&units)[N], bool lineEnd) noexcept {
        static_assert(N - 1 <= kLongestMark, "the line room counts on short marks");
        std::memcpy(cursor, units, (N - 1) * sizeof(char16_t));
        cursor += lineEnd ? N - 1 : N - 2;
    }

    // Copies all of kTabs and keeps the count wanted: one fixed-size copy instead of a loop or a
    // call. A deeper line takes its tabs as runs.
    void putTabs(std::size_t count) {
        if (count > kTabs.size()) {
            for (; count > kTabs.size(); count -= kTabs.size()) {
                put(kTabs);
            }
            put(kTabs.data(), count);
            return;
        }
        std::memcpy(cursor, kTabs.data(), kTabs.size() * sizeof(char16_t));
        cursor += count;
    }

    // A name kept by the document, padded to whole blocks: copied block by block; a long name
    // is put as a run.
    void putName(std::u16string_view name) {
        const std::size_t padded = PaddedUnits(name.size());
        if (padded > kShortName) {
            put(name);
            return;
        }
        for (std::size_t at = 0; at < padded; at += kNameBlock) {
            std::memcpy(cursor + at, name.data() + at, kNameBlock * sizeof(char16_t));
        }
        cursor += name.size();
    }

    // ---- Runs: each leaves kLineRoom units free ----

    void put(std::u16string_view units) { put(units.data(), units.size()); }

    void put(const char16_t* units, std::size_t count) {
        if (count + kLineRoom > room()) {
            flush();
            if (count >= kBufferUnits) {
                pass(units, count); // a run this long goes to the sink from where it lies
                return;
            }
        }
        if (count != 0) {
            std::memcpy(cursor, units, count * sizeof(char16_t));
            cursor += count;
        }
    }

    // Copies the runs between the units that need care in one piece each.
    void putEscaped(std::u16string_view text) {
        const char16_t* run = text.data();
        const char16_t* const end = run + text.size();
        for (const char16_t* at = FindCare(run, end); at != end; at = FindCare(at, end)) {
            if (!NeedsCare(*at)) {
                ++at; // above the surrogates, where only U+FFFE and U+FFFF need care
                continue;
            }
            if (IsHighSurrogate(*at) && at + 1 != end && IsLowSurrogate(at[1])) {
                at += 2; // a proper pair stays as it is
                continue;
            }
            put(run, static_cast<std::size_t>(at - run));
            put(Replacement(*at));
            run = ++at;
        }
        put(run, static_cast<std::size_t>(end - run));
    }

  private:
    std::size_t room() const noexcept { return static_cast<std::size_t>(bufferEnd - cursor); }

    void flush() {
        pass(buffer.get(), static_cast<std::size_t>(cursor - buffer.get()));
        cursor = buffer.get();
    }

    void pass(const char16_t* units, std::size_t count) {
        if (!sinkFailed && count != 0 && !sink.write(units, count)) {
            sinkFailed = true;
        }
    }

    XmlSink& sink;
    std::unique_ptr<char16_t[]> buffer;
    char16_t* cursor;
    char16_t* const bufferEnd;
    bool sinkFailed = false;
};

// Pieces of one line between room tests: tabs, "<?", a short name and "?>\n" at most, or before
// an attribute's value the '"' that ended the one before, a space, a short name and "=\"".
static_assert(16 + 2 * kLongestMark + kShortName <= kLineRoom, "a line's fixed pieces must fit");
static_assert(kLongestMark + 1 + kShortName <= kLineRoom, "an attribute's fixed pieces must fit");

void WriteStart(XmlWriter& out, const XmlNode& node, std::size_t depth, bool formatted) {
    const bool declaration = node.kind == ItemKind::declaration;
    out.startLine();
    if (formatted) {
        out.putTabs(depth);
    }
    // Each mark is put on its own, so that its length is known where it is copied.
    if (declaration) {
        out.putMark(u"<?");
    } else {
        out.putMark(u'<');
    }
    out.putName(node.nameView());
    if (node.lastAttribute != nullptr) {
        const XmlAttribute* attribute = node.lastAttribute;
        do {
            attribute = attribute->next; // the first time round, the first attribute
            out.startLine();
            out.putMark(u' ');
            out.putName(attribute->nameView());
            out.putMark(u"=\"");
            out.putEscaped(attribute->valueView());
            out.putMark(u'"');
        } while (attribute != node.lastAttribute);
    }
    if (declaration) {
        out.putEnding(u"?>\n", formatted);
    } else if (node.hasItems()) {
        out.putEnding(u">\n", formatted);
    } else {
        out.putEnding(u"/>\n", formatted);
    }
}

void WriteEnd(XmlWriter& out, const XmlNode& node, std::size_t depth, bool formatted) {
    if (node.kind == ItemKind::declaration) {
        return; // a declaration has no end tag
    }
    out.startLine();
    if (formatted) {
        out.putTabs(depth);
    }
    out.putMark(u"</");
    out.putName(node.nameView());
    out.putEnding(u">\n", formatted);
}

void WriteLeaf(XmlWriter& out, const XmlItem& item, std::size_t depth, bool formatted) {
    if (item.size == 0 && item.kind == ItemKind::text) {
        return; // an empty text still makes its element one with items, but writes nothing
    }
    out.startLine();
    if (formatted) {
        out.putTabs(depth);
    }
    if (item.kind == ItemKind::text) {
        out.putEscaped(item.leafView());
    } else {
        out.put(item.leafView());
    }
    out.putEnding(u"\n", formatted);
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
            if (node.hasItems()) {
                holders.push_back({&node, depth});
                item = node.lastItem->next; // the first of the ring
                continue;
            }
        } else {
            WriteLeaf(out, *item, holders.back().depth + 1, formatted);
        }
        while (!holders.empty() && item == holders.back().node->lastItem) {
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
        out.putMark(u'\uFEFF'); // the buffer is empty
    }
    if (root.kind != ItemKind::declaration) {
        out.put(kDeclarationLine);
        if (formatted) {
            out.putMark(u'\n');
        }
    }
    WriteTree(out, root, formatted);
    return out.finish();
}

} // namespace

// ---- Handles ----

XmlNodeHandle::XmlNodeHandle(XmlNode* shared, XmlDocument* owner) noexcept
    : node(shared), document(owner) {
    XmlDocument::hold(document);
}

XmlNodeHandle::XmlNodeHandle(const XmlNodeHandle& other) noexcept
    : node(other.node), document(other.document) {
    if (document != nullptr) {
        XmlDocument::hold(document);
    }
}

XmlNodeHandle::XmlNodeHandle(XmlNodeHandle&& other) noexcept
    : node(std::exchange(other.node, nullptr)), document(std::exchange(other.document, nullptr)) {}

XmlNodeHandle& XmlNodeHandle::operator=(const XmlNodeHandle& other) noexcept {
    // Read first: other may be this very handle.
    XmlNode* const shared = other.node;
    XmlDocument* const owner = other.document;
    if (owner != nullptr) {
        XmlDocument::hold(owner); // before the release, which could free it
    }
    release();
    node = shared;
    document = owner;
    return *this;
}

XmlNodeHandle& XmlNodeHandle::operator=(XmlNodeHandle&& other) noexcept {
    if (this != &other) {
        release();
        node = std::exchange(other.node, nullptr);
        document = std::exchange(other.document, nullptr);
    }
    return *this;
}

XmlNodeHandle::~XmlNodeHandle() {
    release();
}

void XmlNodeHandle::release() noexcept {
    node = nullptr;
    if (document != nullptr) {
        XmlDocument::drop(std::exchange(document, nullptr));
    }
}

XmlNodeHandle XmlNodeHandle::appendElement(std::u16string_view name) {
    if (node == nullptr) {
        return {};
    }
    XmlNode* const child = document->newNode(name, ItemKind::element);
    AppendToRing(node->lastItem, static_cast<XmlItem*>(child));
    return XmlNodeHandle(child, document);
}

void XmlNodeHandle::appendAttribute(std::u16string_view name, std::u16string_view value) {
    if (node == nullptr) {
        return;
    }
    AppendToRing(node->lastAttribute, document->newAttribute(name, value));
}

void XmlNodeHandle::appendText(std::u16string_view text) {
    if (node != nullptr) {
        AppendToRing(node->lastItem, document->newItem(ItemKind::text, text));
    }
}

void XmlNodeHandle::appendRawTag(std::u16string_view value, std::u16string_view openMark,
                                 std::u16string_view closeMark) {
    if (node != nullptr) {
        AppendToRing(node->lastItem,
                     document->newItem(ItemKind::rawTag, openMark, value, closeMark));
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
    return XmlNodeHandle(root, document.release()); // from here the handles own it
}
