// The XML kit's fuzz target: builds a tree from the input, saves it to a real file in each layout
// (flat, indented, inline texts), and reads each file back with libxml2. Every file must be
// well-formed and give back the names, attribute values, texts and comments as built, but for the
// characters the kit writes as U+FFFD and the line ends and blanks that XML parsing normalises; an
// element's lone text in the inline layout comes back exactly, with no blanks around it. Runs on
// the fuzzer's thread.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>

#include "files/Utf8.h"
#include "xml/XmlFileSave.h"
#include "xml/XmlNodeHandle.h"

// The input, read front to back; reading past its end gives zeros and empty strings.
//   byte 0   flags: 1 a declaration root (version and encoding, one element below it, comments
//            and a document type beside it), 2 save the innermost open element instead of the
//            root, 4 release the root's handle before the others, 8 hold copies of the handles
//            rather than the handles given, 16 save the first element made below the root (before
//            flag 2)
//   byte 1   the name of the root element (of the element below a declaration root, if no
//            operation adds one)
//   then operations, each chosen by its byte modulo 10 and followed by its operands:
//     0, 1   open a child element: name byte
//     2, 3   close the innermost open element
//     4      attribute: name byte, string
//     5, 6   text: string; so is 8 from any byte but 8 itself
//     7      comment: string, made fit for a comment
//     8      the byte 8 only: a long text or comment, (length byte + 1) * 129 units of a string
//            repeated: length byte, string
//     9      document type, on a declaration before its element: name byte
//   A string is a length byte n, then n UTF-16LE code units.
namespace {

enum class Kind { element, declaration, text, comment, documentType };

// A node or item as it was built, to hold the parsed file against.
struct Built {
    Kind kind;
    std::u16string value; // the name of an element or document type, a text, a comment
    std::vector<std::pair<std::u16string, std::u16string>> attributes;
    std::vector<std::unique_ptr<Built>> items;
};

// Names XML accepts: some outside ASCII, one outside the BMP (a surrogate pair), some longer than
// eight units, and two (track, trick) of one length with the same first and last units.
constexpr std::u16string_view kElementNames[] = {
    u"a",         u"track",        u"title",      u"n-1",       u"_x.y",
    u"\u00FCber", u"\u540D\u524D", u"\U0001D4B3", u"trackList", u"a-rather-long-element-name",
};
constexpr std::u16string_view kAttributeNames[] = {
    u"id", u"b", u"x-y", u"_z.1", u"\u00E9t\u00E9", u"\U0001D4B3a", u"trick", u"timestamp",
};
// libxml2 refuses documents nested deeper than 256 elements.
constexpr std::size_t kMaxDepth = 100;
constexpr std::uint8_t kLongOperation = 8;
constexpr std::size_t kMaxLongItems = 3;
// Long items fill the save's buffer to any point, and the longest (from length byte 254 on) are
// longer than the buffer (32768 units) by themselves.
constexpr std::size_t kLongStep = 129;

class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : at(data), end(data + size) {}

    bool done() const { return at == end; }

    std::uint8_t byte() { return at == end ? 0 : *at++; }

    std::u16string string() {
        const std::size_t count = byte();
        std::u16string units;
        for (std::size_t index = 0; index < count && end - at >= 2; ++index, at += 2) {
            units += static_cast<char16_t>(at[0] | at[1] << 8);
        }
        return units;
    }

  private:
    const std::uint8_t* at;
    const std::uint8_t* end;
};

template <std::size_t count>
std::u16string Pick(const std::u16string_view (&names)[count], std::size_t index) {
    return std::u16string(names[index % count]);
}

bool IsHigh(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLow(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The text as a reader finds it in the file: every code unit XML 1.0 does not allow (C0 controls
// but TAB, LF and CR, U+FFFE, U+FFFF, a surrogate outside a pair) as U+FFFD.
std::u16string Readable(std::u16string_view text) {
    std::u16string result;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char16_t unit = text[at];
        if (IsHigh(unit) && at + 1 < text.size() && IsLow(text[at + 1])) {
            result += unit;
            result += text[++at];
        } else if ((unit < 0x20 && unit != u'\t' && unit != u'\n' && unit != u'\r') ||
                   (unit >= 0xD800 && unit <= 0xDFFF) || unit == 0xFFFE || unit == 0xFFFF) {
            result += u'\uFFFD';
        } else {
            result += unit;
        }
    }
    return result;
}

// A raw tag is written as it is, so a comment's content must already be fit for one: readable,
// no "--" and no "-" last.
std::u16string ForComment(std::u16string_view text) {
    std::u16string result;
    for (const char16_t unit : Readable(text)) {
        result += unit == u'-' && !result.empty() && result.back() == u'-' ? u'_' : unit;
    }
    if (!result.empty() && result.back() == u'-') {
        result.back() = u'_';
    }
    return result;
}

// Line ends as parsing reports them: CR LF and a lone CR become LF.
std::u16string LinesRead(std::u16string_view text) {
    std::u16string result;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != u'\r') {
            result += text[at];
            continue;
        }
        result += u'\n';
        if (at + 1 < text.size() && text[at + 1] == u'\n') {
            ++at;
        }
    }
    return result;
}

// An attribute value as parsing reports it: after the line ends, TAB and LF become blanks.
std::u16string ValueRead(std::u16string_view value) {
    std::u16string result = LinesRead(value);
    for (char16_t& unit : result) {
        if (unit == u'\t' || unit == u'\n') {
            unit = u' ';
        }
    }
    return result;
}

std::string Shown(std::string_view bytes) {
    std::string shown;
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        if (code < 0x20 || code == '\\') {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", code);
            shown += escape;
        } else {
            shown += byte;
        }
    }
    return shown;
}

[[noreturn]] void Fail(const char* what, std::string_view expected, std::string_view found) {
    std::fprintf(stderr, "XML kit fuzz: %s\n  expected \"%s\"\n  found    \"%s\"\n", what,
                 Shown(expected).c_str(), Shown(found).c_str());
    std::abort();
}

std::string Text(const xmlChar* text) {
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
}

void ExpectSame(const char* what, std::u16string_view expected, const xmlChar* found) {
    const std::string expectedBytes = ToUtf8(expected);
    const std::string foundBytes = Text(found);
    if (expectedBytes != foundBytes) {
        Fail(what, expectedBytes, foundBytes);
    }
}

const char* LayoutName(XmlLayout layout) {
    switch (layout) {
    case XmlLayout::flat:
        return "flat";
    case XmlLayout::indented:
        return "indented";
    case XmlLayout::inlineTexts:
        return "inline texts";
    }
    return "?";
}

bool HoldsOnlyText(const Built& element) {
    return element.kind == Kind::element && element.items.size() == 1 &&
           element.items.front()->kind == Kind::text;
}

// One child as the parsed tree should hold it: a text run, or an item as built.
struct Expected {
    Kind kind;
    std::u16string text; // a text run as parsed
    const Built* built;
};

// The children a parser finds in the element: adjacent texts read as one, and the indentation a
// formatted save adds around every item joins the texts beside it. A lone text saved inline is
// read exactly as built (an empty one as no child at all).
std::vector<Expected> ChildrenRead(const Built& element, std::size_t depth, XmlLayout layout) {
    std::vector<Expected> children;
    if (layout == XmlLayout::inlineTexts && HoldsOnlyText(element)) {
        const std::u16string text = LinesRead(Readable(element.items.front()->value));
        if (!text.empty()) {
            children.push_back({Kind::text, text, nullptr});
        }
        return children;
    }
    const bool formatted = layout != XmlLayout::flat;
    std::u16string run;
    const auto flush = [&] {
        if (!run.empty()) {
            children.push_back({Kind::text, LinesRead(run), nullptr});
            run.clear();
        }
    };
    const std::u16string inner(depth + 1, u'\t');
    if (formatted && !element.items.empty()) {
        run += u'\n';
    }
    for (const auto& item : element.items) {
        if (item->kind == Kind::text) {
            if (formatted && !item->value.empty()) {
                run += inner + Readable(item->value) + u'\n';
            } else {
                run += Readable(item->value);
            }
            continue;
        }
        if (formatted) {
            run += inner;
        }
        flush();
        children.push_back({item->kind, {}, item.get()});
        if (formatted) {
            run += u'\n';
        }
    }
    if (formatted && !element.items.empty()) {
        run += std::u16string(depth, u'\t');
    }
    flush();
    return children;
}

void CompareElement(const xmlNode* node, const Built& element, std::size_t depth, XmlLayout layout);

void CompareItem(const xmlNode* node, const Expected& expected, std::size_t depth,
                 XmlLayout layout) {
    switch (expected.kind) {
    case Kind::text:
        if (node->type != XML_TEXT_NODE) {
            Fail("not a text", ToUtf8(expected.text), Text(node->name));
        }
        ExpectSame("text", expected.text, node->content);
        return;
    case Kind::comment:
        if (node->type != XML_COMMENT_NODE) {
            Fail("not a comment", ToUtf8(expected.built->value), Text(node->name));
        }
        ExpectSame("comment", LinesRead(expected.built->value), node->content);
        return;
    case Kind::documentType:
        if (node->type != XML_DTD_NODE) {
            Fail("not a document type", ToUtf8(expected.built->value), Text(node->name));
        }
        ExpectSame("document type", expected.built->value, node->name);
        return;
    case Kind::element:
        if (node->type != XML_ELEMENT_NODE) {
            Fail("not an element", ToUtf8(expected.built->value), Text(node->name));
        }
        CompareElement(node, *expected.built, depth, layout);
        return;
    case Kind::declaration:
        break;
    }
    std::abort(); // a declaration is never a child
}

void CompareElement(const xmlNode* node, const Built& element, std::size_t depth,
                    XmlLayout layout) {
    ExpectSame("element name", element.value, node->name);

    const xmlAttr* attribute = node->properties;
    for (const auto& [name, value] : element.attributes) {
        if (attribute == nullptr) {
            Fail("attribute missing", ToUtf8(name), "");
        }
        ExpectSame("attribute name", name, attribute->name);
        xmlChar* const found = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(attribute));
        ExpectSame("attribute value", ValueRead(Readable(value)), found);
        xmlFree(found);
        attribute = attribute->next;
    }
    if (attribute != nullptr) {
        Fail("attribute not built", "", Text(attribute->name));
    }

    const xmlNode* child = node->children;
    for (const Expected& expected : ChildrenRead(element, depth, layout)) {
        if (child == nullptr) {
            Fail("child missing", ToUtf8(expected.built ? expected.built->value : expected.text),
                 "");
        }
        CompareItem(child, expected, depth + 1, layout);
        child = child->next;
    }
    if (child != nullptr) {
        Fail("child not built", "",
             Text(child->type == XML_TEXT_NODE ? child->content : child->name));
    }
}

// Below a declaration stand only comments, a document type and one element; the blanks between
// them are no part of the parsed document.
void CompareDocument(const xmlDoc* document, const Built& saved, XmlLayout layout) {
    const xmlNode* child = document->children;
    if (saved.kind == Kind::element) {
        if (child == nullptr || child->next != nullptr) {
            Fail("not one element in the document", ToUtf8(saved.value), "");
        }
        CompareItem(child, {Kind::element, {}, &saved}, 0, layout);
        return;
    }
    for (const auto& item : saved.items) {
        if (child == nullptr) {
            Fail("document item missing", ToUtf8(item->value), "");
        }
        CompareItem(child, {item->kind, {}, item.get()}, 0, layout);
        child = child->next;
    }
    if (child != nullptr) {
        Fail("document item not built", "", Text(child->name));
    }
}

std::string gFolder;
std::string gPath;

void RemoveFolder() {
    (void)::rmdir(gFolder.c_str()); // empty by now; nothing to do if it cannot go
}

// Every save is flushed to disk before it replaces the file, so the file lives in memory when it
// can: on disk that flush would take most of the fuzzer's time.
std::string ScratchBase() {
    if (::access("/dev/shm", W_OK) == 0) {
        return "/dev/shm";
    }
    const char* const temporary = std::getenv("TMPDIR");
    return temporary != nullptr ? temporary : "/tmp";
}

void MakeFolder() {
    std::string folder = ScratchBase() + "/xml-kit-fuzz.XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        std::perror("XML kit fuzz: cannot make a folder");
        std::exit(1);
    }
    gFolder = folder;
    gPath = folder + "/saved.xml";
    std::atexit(RemoveFolder);
}

void SaveAndRead(const XmlNodeHandle& node, const Built& saved, XmlLayout layout) {
    const std::u16string path(gPath.begin(), gPath.end()); // the folder's name is ASCII
    const SaveResult result = SaveTreeToFile(node, path, layout);
    if (result != SaveResult::Saved) {
        Fail("the save failed", "0", std::to_string(static_cast<int>(result)));
    }

    unsigned char mark[2] = {};
    std::FILE* const file = std::fopen(gPath.c_str(), "rb");
    const bool marked =
        file != nullptr && std::fread(mark, 1, 2, file) == 2 && mark[0] == 0xFF && mark[1] == 0xFE;
    if (file != nullptr) {
        (void)std::fclose(file); // only read
    }
    if (!marked) {
        Fail("no byte-order mark", "\xFF\xFE", std::string(mark, mark + 2));
    }

    // No network, no external subset, no entities of a document type: what is read is the file.
    const xmlParserCtxtPtr context = xmlNewParserCtxt();
    const xmlDocPtr document = xmlCtxtReadFile(
        context, gPath.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (document == nullptr || !context->wellFormed || !context->nsWellFormed) {
        const xmlError* const error = xmlCtxtGetLastError(context);
        std::fprintf(stderr, "XML kit fuzz: not well-formed (%s): line %d: %s", LayoutName(layout),
                     error ? error->line : 0, error && error->message ? error->message : "?\n");
        std::abort();
    }
    CompareDocument(document, saved, layout);
    xmlFreeDoc(document);
    xmlFreeParserCtxt(context);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    xmlInitParser();
    MakeFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    const std::uint8_t flags = input.byte();
    const bool declarationRoot = (flags & 1) != 0;
    const std::u16string rootName = Pick(kElementNames, input.byte());

    Built root{declarationRoot ? Kind::declaration : Kind::element,
               declarationRoot ? u"xml" : rootName,
               {},
               {}};
    std::vector<std::pair<XmlNodeHandle, Built*>> open;
    open.emplace_back(createRootNode(root.value, declarationRoot), &root);
    if (declarationRoot) {
        for (const auto& [name, value] :
             {std::pair(u"version", u"1.0"), std::pair(u"encoding", u"utf-16")}) {
            open.back().first.appendAttribute(name, value);
            root.attributes.emplace_back(name, value);
        }
    }
    const auto onDeclaration = [&] { return open.back().second->kind == Kind::declaration; };
    const auto holdsElement = [](const Built& built) {
        for (const auto& item : built.items) {
            if (item->kind == Kind::element) {
                return true;
            }
        }
        return false;
    };
    const auto add = [&](Kind kind, std::u16string value) -> Built& {
        auto item = std::make_unique<Built>(Built{kind, std::move(value), {}, {}});
        Built& added = *item;
        open.back().second->items.push_back(std::move(item));
        return added;
    };
    const auto addComment = [&](const std::u16string& value) {
        open.back().first.appendRawTag(value, u"<!--", u"-->");
        add(Kind::comment, value);
    };
    std::pair<XmlNodeHandle, Built*> first{}; // the first element made below the root
    const auto addElement = [&](const std::u16string& name) {
        XmlNodeHandle child = open.back().first.appendElement(name);
        Built& added = add(Kind::element, name);
        if (first.second == nullptr) {
            first = {child, &added};
        }
        if ((flags & 8) != 0) {
            const XmlNodeHandle copy(child);
            child = XmlNodeHandle();
            open.emplace_back(copy, &added);
        } else {
            open.emplace_back(std::move(child), &added);
        }
    };

    std::size_t longItems = 0;
    while (!input.done()) {
        const std::uint8_t operation = input.byte();
        // Long items are slow to save and read, so only the one byte value makes them.
        switch (operation == kLongOperation || operation % 10 != 8 ? operation % 10 : 5) {
        case 0:
        case 1: {
            const std::u16string name = Pick(kElementNames, input.byte());
            if (open.size() <= kMaxDepth && !(onDeclaration() && holdsElement(root))) {
                addElement(name);
            }
            break;
        }
        case 2:
        case 3:
            if (open.size() > 1) {
                open.pop_back();
            }
            break;
        case 4: {
            const std::uint8_t index = input.byte();
            const std::u16string value = input.string();
            Built& holder = *open.back().second;
            if (onDeclaration()) {
                break;
            }
            // Each name once per element: the first free one from the chosen name on.
            for (std::size_t step = 0; step < std::size(kAttributeNames); ++step) {
                const std::u16string name = Pick(kAttributeNames, index + step);
                bool taken = false;
                for (const auto& attribute : holder.attributes) {
                    taken = taken || attribute.first == name;
                }
                if (!taken) {
                    open.back().first.appendAttribute(name, value);
                    holder.attributes.emplace_back(name, value);
                    break;
                }
            }
            break;
        }
        case 5:
        case 6: {
            const std::u16string text = input.string();
            if (!onDeclaration()) {
                open.back().first.appendText(text);
                add(Kind::text, text);
            }
            break;
        }
        case 7:
            addComment(ForComment(input.string()));
            break;
        case 8: {
            const std::size_t length = (input.byte() + 1u) * kLongStep;
            std::u16string piece = input.string();
            if (piece.empty()) {
                piece = u"x";
            }
            if (++longItems > kMaxLongItems) {
                break;
            }
            std::u16string text;
            while (text.size() < length) {
                text += piece;
            }
            text.resize(length);
            if (onDeclaration() || (length & 1) != 0) {
                addComment(ForComment(text));
            } else {
                open.back().first.appendText(text);
                add(Kind::text, text);
            }
            break;
        }
        case 9: {
            const std::u16string name = Pick(kElementNames, input.byte());
            bool typed = false;
            for (const auto& item : root.items) {
                typed = typed || item->kind == Kind::documentType;
            }
            if (onDeclaration() && !typed && !holdsElement(root)) {
                open.back().first.appendRawTag(u" " + name, u"<!DOCTYPE", u">");
                add(Kind::documentType, name);
            }
            break;
        }
        }
    }
    if (declarationRoot && !holdsElement(root)) {
        open.resize(1);
        addElement(rootName);
    }

    // A node below the root, if chosen, is saved as a document of its own: the items after it
    // (its parent's, or a declaration's comments) are no part of it.
    const std::pair<XmlNodeHandle, Built*>* chosen = &open.front();
    if ((flags & 16) != 0 && first.second != nullptr) {
        chosen = &first;
    } else if ((flags & 2) != 0 && open.size() > 1) {
        chosen = &open.back();
    }
    const auto& [saved, built] = *chosen;
    // The first save makes the file, the others replace it; none is left for the next input.
    for (const XmlLayout layout : {XmlLayout::flat, XmlLayout::indented, XmlLayout::inlineTexts}) {
        SaveAndRead(saved, *built, layout);
    }
    (void)::unlink(gPath.c_str());

    if ((flags & 8) != 0) {
        for (std::size_t at = 0; at + 1 < open.size(); ++at) {
            open[at].first = open[at + 1].first; // each handle moves to the node below its own
        }
    }
    if ((flags & 4) != 0) {
        for (auto& entry : open) {
            entry.first = XmlNodeHandle(); // the root's handle first; the tree must outlive it
        }
    }
    return 0;
}
