// Saving a tree: its text in the chosen layout, escaped where it must be, put into a write buffer
// that hands it to the sink. Runs on the thread that saves the tree.
#include "xml/XmlWriter.h"

#include <array>
#include <vector>

#include "xml/XmlWriteBuffer.h"

namespace {

constexpr std::u16string_view kDeclarationLine = u"<?xml version=\"1.0\" encoding=\"utf-16\"?>";

bool NeedsCare(char16_t unit) noexcept {
    if (unit < 0x100) {
        return kByteCare[unit];
    }
    return unit >= 0xD800 && (unit <= 0xDFFF || unit >= 0xFFFE); // surrogates, U+FFFE, U+FFFF
}

// Every code unit that may need care in a text, looked up so that a scan takes one test per unit.
// Units above the surrogates are among them, though only U+FFFE and U+FFFF need care: the caller
// checks the units it stops at.
constexpr std::array<bool, 0x10000> MakeMayNeedCare() {
    std::array<bool, 0x10000> care{};
    for (std::size_t unit = 0; unit < care.size(); ++unit) {
        care[unit] = unit < 0x100 ? kByteCare[unit] : unit >= 0xD800;
    }
    return care;
}
constexpr std::array<bool, 0x10000> kMayNeedCare = MakeMayNeedCare();

bool MayNeedCare(char16_t unit) noexcept {
    return kMayNeedCare[unit];
}
bool MayNeedCare(unsigned char unit) noexcept {
    return kByteCare[unit];
}

// The first unit from at on that may need care, or end. Four units share one count and test.
template <typename Unit>
const Unit* FindCare(const Unit* at, const Unit* end) noexcept {
    for (; end - at >= 4; at += 4) {
        if (MayNeedCare(at[0]) || MayNeedCare(at[1]) || MayNeedCare(at[2]) || MayNeedCare(at[3])) {
            break;
        }
    }
    while (at != end && !MayNeedCare(*at)) {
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

// Puts units as a text or an attribute value holds them: the runs between the units that need care
// in one piece each, and in place of each of those its reference or U+FFFD. A narrow text's units
// are all below the surrogates, so each one found needs care.
template <typename Unit>
void PutEscaped(XmlWriteBuffer& out, const Unit* run, std::size_t size) {
    const Unit* const end = run + size;
    for (const Unit* at = FindCare(run, end); at != end; at = FindCare(at, end)) {
        if constexpr (sizeof(Unit) == sizeof(char16_t)) {
            if (!NeedsCare(*at)) {
                ++at; // above the surrogates, where only U+FFFE and U+FFFF need care
                continue;
            }
            if (IsHighSurrogate(*at) && at + 1 != end && IsLowSurrogate(at[1])) {
                at += 2; // a proper pair stays as it is
                continue;
            }
        }
        out.put(run, static_cast<std::size_t>(at - run));
        out.put(Replacement(*at));
        run = ++at;
    }
    out.put(run, static_cast<std::size_t>(end - run));
}

void PutEscaped(XmlWriteBuffer& out, std::u16string_view units) {
    PutEscaped(out, units.data(), units.size());
}

void PutEscaped(XmlWriteBuffer& out, const KeptUnits& units) {
    if (units.narrow) {
        PutEscaped(out, units.bytes(), units.size);
    } else {
        PutEscaped(out, units.wide(), units.size);
    }
}

// Pieces of one line between room tests: tabs, "<?", a short name and "?>\n" at most, or before
// an attribute's value the '"' that ended the one before, a space, a short name and "=\"".
static_assert(16 + 2 * kLongestMark + kShortName <= kLineRoom, "a line's fixed pieces must fit");
static_assert(kLongestMark + 1 + kShortName <= kLineRoom, "an attribute's fixed pieces must fit");

// The start tag; lineEnd is false where a text follows on the same line.
inline void WriteStart(XmlWriteBuffer& out, const XmlNode& node, std::size_t depth, bool formatted,
                       bool lineEnd) {
    const bool declaration = node.kind() == ItemKind::declaration;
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
    out.putName(*node.name);
    if (node.lastAttribute != nullptr) {
        const XmlAttribute* attribute = node.lastAttribute;
        do {
            attribute = attribute->next; // the first time round, the first attribute
            out.startLine();
            out.putMark(u' ');
            out.putName(*attribute->name);
            out.putMark(u"=\"");
            PutEscaped(out, attribute->value->view());
            out.putMark(u'"');
        } while (attribute != node.lastAttribute);
    }
    if (declaration) {
        out.putEnding(u"?>\n", formatted);
    } else if (node.hasItems()) {
        out.putEnding(u">\n", lineEnd);
    } else {
        out.putEnding(u"/>\n", formatted);
    }
}

// The end tag; indent is false where it ends the line its start tag began.
inline void WriteEnd(XmlWriteBuffer& out, const XmlNode& node, std::size_t depth, bool formatted,
                     bool indent) {
    if (node.kind() == ItemKind::declaration) {
        return; // a declaration has no end tag
    }
    out.startLine();
    if (indent) {
        out.putTabs(depth);
    }
    out.putMark(u"</");
    out.putName(*node.name);
    out.putEnding(u">\n", formatted);
}

inline void WriteLeaf(XmlWriteBuffer& out, const XmlItem& item, std::size_t depth, bool formatted) {
    const KeptUnits units = item.leafUnits();
    if (units.size == 0 && item.kind() == ItemKind::text) {
        return; // an empty text still makes its element one with items, but writes nothing
    }
    out.startLine();
    if (formatted) {
        out.putTabs(depth);
    }
    if (item.kind() == ItemKind::text && !item.clean()) {
        PutEscaped(out, units);
    } else {
        out.put(units);
    }
    out.putEnding(u"\n", formatted);
}

inline bool HoldsOnlyText(const XmlNode& node) noexcept {
    const XmlItem* const last = node.lastItem;
    return node.kind() == ItemKind::element && last != nullptr && last->next == last &&
           last->kind() == ItemKind::text;
}

// An element and its one text on one line, so that a reader who takes the element's text as it
// stands gets exactly the text: <title>Morning Light</title>
inline void WriteWithInlineText(XmlWriteBuffer& out, const XmlNode& node, std::size_t depth) {
    WriteStart(out, node, depth, true, false);
    const XmlItem& text = *node.lastItem;
    if (text.clean()) {
        out.put(text.leafUnits());
    } else {
        PutEscaped(out, text.leafUnits());
    }
    WriteEnd(out, node, depth, true, false);
}

// Depth first without recursion, so that no depth of tree can run out of stack. The root's own
// siblings are not part of its tree.
void WriteNodes(XmlWriteBuffer& out, const XmlNode& root, XmlLayout layout) {
    const bool formatted = layout != XmlLayout::flat;
    const bool inlineTexts = layout == XmlLayout::inlineTexts;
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
                depth = holder.depth + (holder.node->kind() == ItemKind::element ? 1 : 0);
            }
            if (inlineTexts && HoldsOnlyText(node)) {
                WriteWithInlineText(out, node, depth);
            } else {
                WriteStart(out, node, depth, formatted, formatted);
                if (node.hasItems()) {
                    holders.push_back({&node, depth});
                    item = node.lastItem->next; // the first of the ring
                    continue;
                }
            }
        } else {
            WriteLeaf(out, *item, holders.back().depth + 1, formatted);
        }
        while (!holders.empty() && item == holders.back().node->lastItem) {
            const Holder done = holders.back();
            holders.pop_back();
            WriteEnd(out, *done.node, done.depth, formatted, formatted);
            item = done.node;
        }
        if (holders.empty()) {
            return;
        }
        item = item->next;
    }
}

} // namespace

bool WriteTree(const XmlNode& root, XmlSink& sink, XmlLayout layout, bool byteOrderMark) {
    XmlWriteBuffer out(sink);
    if (byteOrderMark) {
        out.putMark(u'\uFEFF'); // the buffer is empty
    }
    if (root.kind() != ItemKind::declaration) {
        out.put(kDeclarationLine);
        if (layout != XmlLayout::flat) {
            out.putMark(u'\n');
        }
    }
    WriteNodes(out, root, layout);
    return out.finish();
}
