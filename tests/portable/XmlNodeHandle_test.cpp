// The XML kit's trees and the exact text they save, compared whole against the form written out
// by hand; also handle lifetimes (under the sanitizers) and sinks that fail.
// Runs on the test's own thread.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "StringSink.h"
#include "files/SaveResult.h"
#include "xml/XmlNodeHandle.h"
#include "xml/XmlStringSink.h"

namespace {

using namespace std::literals;

constexpr std::u16string_view kLine = u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n";

// The text a save writes, which must be the same when the sink lends the writer its memory.
std::u16string Saved(const XmlNodeHandle& node, XmlLayout layout) {
    XmlStringSink sink;
    EXPECT_TRUE(node.save(sink, layout));
    LendingSink lending;
    EXPECT_TRUE(node.save(lending, layout));
    EXPECT_FALSE(lending.overfilled);
    EXPECT_TRUE(lending.text == sink.text) << "lent " << lending.lends << " times";
    return sink.text;
}

std::u16string Saved(const XmlNodeHandle& node, bool formatted = true) {
    return Saved(node, formatted ? XmlLayout::indented : XmlLayout::flat);
}

std::u16string Number(int value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

TEST(XmlNodeSave, ElementsWithAndWithoutItems) {
    XmlNodeHandle root = createRootNode(u"playlist", false);
    root.appendAttribute(u"version", u"1");
    root.appendAttribute(u"xmlns", u"urn:list");
    XmlNodeHandle track = root.appendElement(u"trackList").appendElement(u"track");
    track.appendElement(u"title").appendText(u"One");
    track.appendElement(u"image");
    root.appendElement(u"empty").appendAttribute(u"a", u"b");
    root.appendText(u"tail");
    root.appendElement(u"last");

    EXPECT_EQ(Saved(root), u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
                           u"<playlist version=\"1\" xmlns=\"urn:list\">\n"
                           u"\t<trackList>\n"
                           u"\t\t<track>\n"
                           u"\t\t\t<title>\n"
                           u"\t\t\t\tOne\n"
                           u"\t\t\t</title>\n"
                           u"\t\t\t<image/>\n"
                           u"\t\t</track>\n"
                           u"\t</trackList>\n"
                           u"\t<empty a=\"b\"/>\n"
                           u"\ttail\n"
                           u"\t<last/>\n"
                           u"</playlist>\n");
}

TEST(XmlNodeSave, DeclarationRootHoldsItsItemsAtItsDepth) {
    XmlNodeHandle declaration = createRootNode(u"xml", true);
    declaration.appendAttribute(u"version", u"1.0");
    declaration.appendAttribute(u"encoding", u"utf-16");
    declaration.appendRawTag(u"html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\"", u"<!DOCTYPE ", u">");
    XmlNodeHandle html = declaration.appendElement(u"html");
    html.appendAttribute(u"xmlns", u"http://www.w3.org/1999/xhtml");
    html.appendElement(u"head").appendElement(u"title").appendText(u"Songs");
    html.appendRawTag(u" made here ", u"<!--", u"-->");
    declaration.appendText(u"after");

    EXPECT_EQ(Saved(declaration), u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
                                  u"\t<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\">\n"
                                  u"<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"
                                  u"\t<head>\n"
                                  u"\t\t<title>\n"
                                  u"\t\t\tSongs\n"
                                  u"\t\t</title>\n"
                                  u"\t</head>\n"
                                  u"\t<!-- made here -->\n"
                                  u"</html>\n"
                                  u"\tafter\n");
}

TEST(XmlNodeSave, DeclarationLineOnlyBeforeAnElementRoot) {
    XmlNodeHandle element = createRootNode(u"a", false);
    XmlNodeHandle bare = createRootNode(u"xml", true);
    XmlNodeHandle other = createRootNode(u"other", true);
    other.appendAttribute(u"k", u"v");
    XmlNodeHandle holder = createRootNode(u"xml", true);
    XmlNodeHandle inner = holder.appendElement(u"inner");
    inner.appendElement(u"b");
    holder.appendElement(u"sibling"); // not part of the inner element's tree

    const struct {
        const char* what;
        const XmlNodeHandle& node;
        std::u16string_view expected;
    } cases[] = {
        {"element root", element, u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<a/>\n"},
        {"declaration root", bare, u"<?xml?>\n"},
        {"other declaration", other, u"<?other k=\"v\"?>\n"},
        {"element below a declaration", inner,
         u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<inner>\n\t<b/>\n</inner>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Saved(c.node), c.expected);
    }
}

TEST(XmlNodeSave, EmptyTextCountsAsAnItemButWritesNothing) {
    XmlNodeHandle root = createRootNode(u"a", false);
    root.appendElement(u"b").appendText(u"");
    root.appendText(u"");
    root.appendElement(u"c");

    EXPECT_EQ(Saved(root), u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
                           u"<a>\n"
                           u"\t<b>\n"
                           u"\t</b>\n"
                           u"\t<c/>\n"
                           u"</a>\n");
}

TEST(XmlNodeSave, EscapesTextsAndValuesButNotNamesOrRawTags) {
    XmlNodeHandle root = createRootNode(u"a&b", false);
    root.appendAttribute(u"k<'>", u"&<>\"'x");
    root.appendText(u"say \"hi\" & 'bye' <now>");
    root.appendRawTag(u"&<>\"'", u"<!--", u"-->");
    root.appendText(u"\u00E9\u00A9 ]]> = ;");

    EXPECT_EQ(Saved(root), u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
                           u"<a&b k<'>=\"&amp;&lt;&gt;&quot;&apos;x\">\n"
                           u"\tsay &quot;hi&quot; &amp; &apos;bye&apos; &lt;now&gt;\n"
                           u"\t<!--&<>\"'-->\n"
                           u"\t\u00E9\u00A9 ]]&gt; = ;\n"
                           u"</a&b>\n");
}

TEST(XmlNodeSave, ForbiddenCharactersBecomeReplacementCharacter) {
    const struct {
        const char* what;
        std::u16string_view input;
        std::u16string_view expected;
    } cases[] = {
        {"NUL", u"a\0b"sv, u"a\uFFFDb"sv},
        {"other C0 controls", u"\x01\x08\x0B\x0C\x0E\x1F"sv,
         u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"sv},
        {"TAB, LF and CR kept", u"\t\n\r"sv, u"\t\n\r"sv},
        {"DEL and C1 kept", u"\x7F\x80\x9F"sv, u"\x7F\x80\x9F"sv},
        {"U+FFFE and U+FFFF", u"\xFFFE-\xFFFF"sv, u"\uFFFD-\uFFFD"sv},
        {"neighbours kept", u"\uD7FF\uE000\uFFFD"sv, u"\uD7FF\uE000\uFFFD"sv},
        {"surrogate pair kept", u"\U0001F600"sv, u"\U0001F600"sv},
        {"pair, then more to escape", u"\U0001F600&\xD83D"sv, u"\U0001F600&amp;\uFFFD"sv},
        {"high surrogate at the end", u"a\xD83D"sv, u"a\uFFFD"sv},
        {"high surrogate before another unit", u"\xD83Dz"sv, u"\uFFFDz"sv},
        {"low surrogate alone", u"z\xDE00"sv, u"z\uFFFD"sv},
        {"pair in reverse order", u"\xDE00\xD83D"sv, u"\uFFFD\uFFFD"sv},
        {"high surrogate before a pair", u"\xD83D\xD83D\xDE00"sv, u"\uFFFD\U0001F600"sv},
        {"beside escapes", u"&\x01<"sv, u"&amp;\uFFFD&lt;"sv},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        XmlNodeHandle root = createRootNode(u"a", false);
        root.appendAttribute(u"v", c.input);
        root.appendText(c.input);
        const std::u16string expected = std::u16string(kLine) + u"<a v=\"" +
                                        std::u16string(c.expected) + u"\">\n\t" +
                                        std::u16string(c.expected) + u"\n</a>\n";
        EXPECT_EQ(Saved(root), expected);
    }
}

TEST(XmlNodeSave, UnformattedHasNoIndentationOrLineEnds) {
    XmlNodeHandle root = createRootNode(u"a", false);
    root.appendAttribute(u"k", u"v");
    root.appendElement(u"b");
    root.appendText(u"x&");
    root.appendElement(u"c").appendText(u"y");
    root.appendElement(u"d").appendText(u"");
    EXPECT_EQ(Saved(root, false), u"<?xml version=\"1.0\" encoding=\"utf-16\"?>"
                                  u"<a k=\"v\"><b/>x&amp;<c>y</c><d></d></a>");

    XmlNodeHandle declaration = createRootNode(u"xml", true);
    declaration.appendRawTag(u"x", u"<!DOCTYPE ", u">");
    declaration.appendElement(u"x");
    EXPECT_EQ(Saved(declaration, false), u"<?xml?><!DOCTYPE x><x/>");
}

TEST(XmlNodeSave, CopiesEverythingAtTheCall) {
    std::u16string buffer = u"name";
    XmlNodeHandle root = createRootNode(buffer, false);
    buffer = u"attr";
    root.appendAttribute(buffer, buffer);
    buffer = u"item";
    XmlNodeHandle item = root.appendElement(buffer);
    buffer = u"text";
    item.appendText(buffer);
    buffer = u"raw";
    item.appendRawTag(buffer, u"<", u">");
    buffer = u"XXXX";

    EXPECT_EQ(Saved(root), u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
                           u"<name attr=\"attr\">\n"
                           u"\t<item>\n"
                           u"\t\ttext\n"
                           u"\t\t<raw>\n"
                           u"\t</item>\n"
                           u"</name>\n");
}

// A tree keeps a text one byte a unit when every unit is below U+0100 and copies it sixteen units
// at a time where it can, noting whether it needs care in a save: every length up to a few blocks,
// with one unit of each kind at every place, comes out as it went in (escaped where it must be),
// in texts and in attribute values. Two-byte units whose low byte needs care, and units from
// U+8000 on, are taken the careful way and still come out unchanged.
TEST(XmlNodeSave, TextsOfEveryLengthKeepEveryUnit) {
    const struct {
        const char* what;
        std::u16string_view unit;
        std::u16string_view saved;
    } kinds[] = {
        {"highest one-byte unit", u"\u00FF", u"\u00FF"},
        {"lowest two-byte unit", u"\u0100", u"\u0100"},
        {"ampersand", u"&", u"&amp;"},
        {"less-than", u"<", u"&lt;"},
        {"greater-than", u">", u"&gt;"},
        {"quote", u"\"", u"&quot;"},
        {"apostrophe", u"'", u"&apos;"},
        {"kept control", u"\t", u"\t"},
        {"forbidden control", u"\x01", u"\uFFFD"},
        {"lone surrogate", u"\xD800"sv, u"\uFFFD"},
        {"unit above the surrogates", u"\uE000", u"\uE000"},
        {"two-byte unit", u"\u4E2D", u"\u4E2D"},
        {"two-byte unit with an ampersand's low byte", u"\u0126", u"\u0126"},
        {"two-byte unit with a control's low byte", u"\u0410", u"\u0410"},
        {"surrogate pair", u"\U0001F600", u"\U0001F600"},
        {"forbidden unit above the surrogates", u"\uFFFE", u"\uFFFD"},
    };
    for (const auto& kind : kinds) {
        for (std::size_t length = 1; length <= 49; ++length) {
            for (std::size_t at = 0; at < length; ++at) {
                SCOPED_TRACE(std::string(kind.what) + " at " + std::to_string(at) + " of " +
                             std::to_string(length));
                const std::u16string before(at, u'a');
                const std::u16string after(length - at - 1, u'z');
                const std::u16string text = before + std::u16string(kind.unit) + after;
                const std::u16string saved = before + std::u16string(kind.saved) + after;
                XmlNodeHandle root = createRootNode(u"r", false);
                root.appendAttribute(u"v", text);
                root.appendElement(u"t").appendText(text);
                EXPECT_EQ(Saved(root, XmlLayout::inlineTexts), std::u16string(kLine) + u"<r v=\"" +
                                                                   saved + u"\">\n\t<t>" + saved +
                                                                   u"</t>\n</r>\n");
            }
        }
    }
}

// One-byte texts longer than the save's buffer, with nothing to escape and with an escape at
// the end, go to the sink whole.
TEST(XmlNodeSave, LongOneByteTextsComeOutWhole) {
    XmlNodeHandle root = createRootNode(u"r", false);
    const std::u16string plain = std::u16string(70001, u'p') + u"\u00E9";
    root.appendText(plain);
    root.appendText(std::u16string(90003, u'q') + u"<");
    EXPECT_EQ(Saved(root), std::u16string(kLine) + u"<r>\n\t" + plain + u"\n\t" +
                               std::u16string(90003, u'q') + u"&lt;\n</r>\n");
}

// Enough nodes for many chunks, many names sharing the name cache, more text than the save's
// buffer, and one text longer than the buffer by itself.
TEST(XmlNodeSave, LargeTreeComesOutWhole) {
    XmlNodeHandle root = createRootNode(u"list", false);
    std::u16string expected = std::u16string(kLine) + u"<list>\n";
    for (int index = 0; index < 5000; ++index) {
        const std::u16string name = u"n" + Number(index % 700);
        XmlNodeHandle node = root.appendElement(name);
        node.appendAttribute(u"id" + Number(index % 300), Number(index) + u"&");
        node.appendText(u"t<\U0001F600" + Number(index));
        expected += u"\t<" + name + u" id" + Number(index % 300) + u"=\"" + Number(index) +
                    u"&amp;\">\n\t\tt&lt;\U0001F600" + Number(index) + u"\n\t</" + name + u">\n";
    }
    const std::u16string longText =
        std::u16string(70000, u'x') + u"'" + std::u16string(40000, u'y');
    root.appendText(longText);
    expected += u"\t" + std::u16string(70000, u'x') + u"&apos;" + std::u16string(40000, u'y') +
                u"\n</list>\n";

    EXPECT_EQ(Saved(root), expected);
}

// A tree keeps one copy of a name or value it saw lately and compares each new one with it. Names
// and values of one length with the same first and last units, told apart by one unit anywhere
// between, each keep their own units, whatever their length.
TEST(XmlNodeSave, NamesAndValuesDifferingInOneUnitStayApart) {
    XmlNodeHandle root = createRootNode(u"r", false);
    std::u16string expected = std::u16string(kLine) + u"<r>\n";
    for (std::size_t length = 3; length <= 12; ++length) {
        for (std::size_t at = 1; at + 1 < length; ++at) {
            const std::u16string plain = u"a" + std::u16string(length - 2, u'm') + u"z";
            std::u16string other = plain;
            other[at] = u'n';
            for (const std::u16string& name : {plain, other, plain}) {
                root.appendElement(name).appendAttribute(u"v", name);
                expected += u"\t<" + name + u" v=\"" + name + u"\"/>\n";
            }
        }
    }
    EXPECT_EQ(Saved(root), expected + u"</r>\n");
}

// Lines of many shapes, many times over, so that each kind meets the end of the save's buffer
// somewhere: names of 1 to 300 units, nesting 40 deep (more tabs than one piece holds) and
// attributes with long names; in both line layouts, the innermost element's text on its own line
// or on the element's.
TEST(XmlNodeSave, LinesOfEveryLengthCrossTheBufferEnd) {
    for (const XmlLayout layout : {XmlLayout::indented, XmlLayout::inlineTexts}) {
        SCOPED_TRACE(layout == XmlLayout::indented ? "indented" : "inline texts");
        XmlNodeHandle root = createRootNode(u"r", false);
        std::u16string expected = std::u16string(kLine) + u"<r>\n";
        for (int round = 0; round < 60; ++round) {
            XmlNodeHandle parent = root;
            std::u16string closing; // the end lines, but the innermost element's
            std::u16string innermostStart;
            std::u16string innermostEnd;
            for (int depth = 1; depth <= 40; ++depth) {
                const std::u16string name(1 + (round * 7 + depth * 13) % 300,
                                          static_cast<char16_t>(u'a' + depth % 26));
                const std::u16string attribute(1 + (round + depth * 5) % 200, u'b');
                parent = parent.appendElement(name);
                parent.appendAttribute(attribute, u"v&");
                const std::u16string tabs(depth, u'\t');
                if (depth > 1) {
                    expected += innermostStart + u"\n";
                    closing = innermostEnd + closing;
                }
                innermostStart = tabs + u"<" + name + u" " + attribute + u"=\"v&amp;\">";
                innermostEnd = tabs + u"</" + name + u">\n";
            }
            parent.appendText(u"x");
            if (layout == XmlLayout::indented) {
                expected += innermostStart + u"\n" + std::u16string(41, u'\t') + u"x\n" +
                            innermostEnd + closing;
            } else {
                expected += innermostStart + u"x" + innermostEnd.substr(40) + closing;
            }
        }
        expected += u"</r>\n";

        EXPECT_EQ(Saved(root, layout), expected);
    }
}

// Only an element whose one item is a text takes it onto its line; every other item keeps the
// indented form, and the text is escaped as ever.
TEST(XmlNodeSave, InlineTextsJoinOnlyALoneTextToItsElement) {
    XmlNodeHandle root = createRootNode(u"playlist", false);
    root.appendAttribute(u"version", u"1");
    XmlNodeHandle track = root.appendElement(u"trackList").appendElement(u"track");
    track.appendElement(u"location").appendText(u"C:\\Tom & Jerry\\<1>.mp3");
    track.appendElement(u"album").appendText(u"");
    XmlNodeHandle title = track.appendElement(u"title");
    title.appendAttribute(u"lang", u"\"en\"");
    title.appendText(u"Caf\u00E9 \U0001F3B5\x01");
    track.appendElement(u"image");
    XmlNodeHandle twoTexts = track.appendElement(u"note");
    twoTexts.appendText(u"one");
    twoTexts.appendText(u"two");
    XmlNodeHandle mixed = track.appendElement(u"extension");
    mixed.appendText(u"before");
    mixed.appendElement(u"meta").appendText(u"inside");
    track.appendElement(u"raw").appendRawTag(u" kept ", u"<!--", u"-->");
    root.appendText(u"tail");

    EXPECT_EQ(Saved(root, XmlLayout::inlineTexts),
              u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
              u"<playlist version=\"1\">\n"
              u"\t<trackList>\n"
              u"\t\t<track>\n"
              u"\t\t\t<location>C:\\Tom &amp; Jerry\\&lt;1&gt;.mp3</location>\n"
              u"\t\t\t<album></album>\n"
              u"\t\t\t<title lang=\"&quot;en&quot;\">Caf\u00E9 \U0001F3B5\uFFFD</title>\n"
              u"\t\t\t<image/>\n"
              u"\t\t\t<note>\n"
              u"\t\t\t\tone\n"
              u"\t\t\t\ttwo\n"
              u"\t\t\t</note>\n"
              u"\t\t\t<extension>\n"
              u"\t\t\t\tbefore\n"
              u"\t\t\t\t<meta>inside</meta>\n"
              u"\t\t\t</extension>\n"
              u"\t\t\t<raw>\n"
              u"\t\t\t\t<!-- kept -->\n"
              u"\t\t\t</raw>\n"
              u"\t\t</track>\n"
              u"\t</trackList>\n"
              u"\ttail\n"
              u"</playlist>\n");
}

// A declaration is no element: its one text keeps a line of its own. A text longer than the save's
// buffer still shares its element's line.
TEST(XmlNodeSave, InlineTextsLeaveDeclarationsAndTakeLongTexts) {
    XmlNodeHandle declaration = createRootNode(u"xml", true);
    declaration.appendText(u"alone");
    EXPECT_EQ(Saved(declaration, XmlLayout::inlineTexts), u"<?xml?>\n\talone\n");

    const std::u16string longText(70000, u'x');
    XmlNodeHandle root = createRootNode(u"a", false);
    root.appendText(longText + u"&");
    EXPECT_EQ(Saved(root, XmlLayout::inlineTexts),
              std::u16string(kLine) + u"<a>" + longText + u"&amp;</a>\n");
}

// An element and its text made in one call, with names the document keeps, saves exactly as the
// same tree made element by element, in every layout and for every kind of text; a name kept by
// another document, or by none, counts as its text.
TEST(XmlNodeSave, TextElementsAndKeptNamesSaveAsTheLongForm) {
    const std::u16string texts[] = {u"", u"plain", u"Tom & Jerry <1>", u"Caf\u00E9 \U0001F3B5\x01",
                                    std::u16string(70000, u'x') + u"\u4E2D"};
    XmlNodeHandle longForm = createRootNode(u"list", false);
    XmlNodeHandle oneCall = createRootNode(u"list", false);
    const XmlNodeHandle elsewhere = createRootNode(u"elsewhere", false);
    const XmlName item = oneCall.keepName(u"item");
    const XmlName kind = oneCall.keepName(u"kind");
    const XmlName foreign = elsewhere.keepName(u"foreign");
    const XmlName none = XmlNodeHandle().keepName(u"none");
    for (const std::u16string& text : texts) {
        longForm.appendElement(u"item").appendText(text);
        oneCall.appendTextElement(item, text);
        XmlNodeHandle element = longForm.appendElement(u"item");
        element.appendAttribute(u"kind", text);
        element.appendText(text);
        oneCall.appendTextElement(item, kind, text, text);
        longForm.appendElement(u"foreign").appendText(text);
        oneCall.appendTextElement(foreign, text);
        longForm.appendElement(u"").appendText(text);
        oneCall.appendTextElement(none, text);
        longForm.appendElement(u"named").appendText(text);
        oneCall.appendTextElement(u"named", text);
        longForm.appendElement(u"item").appendAttribute(u"kind", text);
        oneCall.appendElement(item).appendAttribute(kind, text);
    }
    EXPECT_EQ(item.text(), u"item");
    EXPECT_EQ(none.text(), u"");
    for (const XmlLayout layout : {XmlLayout::flat, XmlLayout::indented, XmlLayout::inlineTexts}) {
        EXPECT_EQ(Saved(oneCall, layout), Saved(longForm, layout));
    }
    EXPECT_EQ(Saved(oneCall.appendElement(item), XmlLayout::flat),
              std::u16string(kLine.substr(0, kLine.size() - 1)) + u"<item/>");
}

// A kept name holds its document: it may outlive every handle, and its copies may go in any order.
TEST(XmlNodeHandle, KeptNamesOutliveTheirTree) {
    XmlName name;
    {
        XmlNodeHandle root = createRootNode(u"root", false);
        name = root.keepName(u"kept");
        root.appendTextElement(name, u"text");
    }
    XmlName copy = name;
    name = XmlName();
    copy = copy;
    EXPECT_EQ(copy.text(), u"kept");
    XmlNodeHandle other = createRootNode(u"other", false);
    other.appendTextElement(copy, u"again");
    EXPECT_EQ(Saved(other, XmlLayout::flat), std::u16string(kLine.substr(0, kLine.size() - 1)) +
                                                 u"<other><kept>again</kept></other>");
} // the name's last copy frees its tree: the leak check sees no loss

TEST(XmlNodeSave, StopsWritingOnceTheSinkFails) {
    XmlNodeHandle root = createRootNode(u"list", false);
    for (int index = 0; index < 20000; ++index) {
        root.appendElement(u"item").appendText(u"some text");
    }
    for (const std::size_t room : {std::size_t{0}, std::size_t{100}, std::size_t{100000}}) {
        SCOPED_TRACE(room);
        FailingSink sink(room);
        EXPECT_FALSE(root.save(sink, XmlLayout::indented));
        const int writesToFailure = sink.writes;
        EXPECT_FALSE(
            root.save(sink, XmlLayout::indented)); // a second save meets the failed sink at once
        EXPECT_EQ(sink.writes, writesToFailure + 1);
    }
}

TEST(XmlNodeHandle, EmptyHandleDoesNothing) {
    XmlNodeHandle empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_TRUE(empty.appendElement(u"a").empty());
    empty.appendAttribute(u"a", u"b");
    empty.appendText(u"t");
    empty.appendRawTag(u"v", u"<", u">");
    const XmlName name = empty.keepName(u"n");
    EXPECT_TRUE(empty.appendElement(name).empty());
    empty.appendAttribute(name, u"b");
    empty.appendTextElement(u"a", u"t");
    empty.appendTextElement(name, u"t");
    empty.appendTextElement(name, name, u"v", u"t");

    XmlStringSink sink;
    EXPECT_TRUE(empty.save(sink, XmlLayout::indented));
    EXPECT_EQ(sink.text, u"");
    // Nothing is opened, so even a path that cannot be written gives success.
    EXPECT_EQ(SaveResult{empty.saveToFile(u"no/such/folder/out.xml", true)}, SaveResult::Saved);
    EXPECT_EQ(SaveResult{empty.saveToFile(u"", true)}, SaveResult::Saved);
}

TEST(XmlNodeHandle, HandlesMayGoInAnyOrder) {
    XmlNodeHandle child;
    XmlNodeHandle grandchild;
    {
        XmlNodeHandle root = createRootNode(u"root", false);
        child = root.appendElement(u"child");
        grandchild = child.appendElement(u"grandchild");
    } // the root's handle goes first
    child.appendText(u"still here");
    EXPECT_EQ(Saved(child), u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
                            u"<child>\n"
                            u"\t<grandchild/>\n"
                            u"\tstill here\n"
                            u"</child>\n");

    XmlNodeHandle copy = child;
    child = XmlNodeHandle(); // released before its copy
    EXPECT_TRUE(child.empty());
    EXPECT_FALSE(copy.empty());
    copy = copy; // self-assignment keeps the node
    EXPECT_FALSE(copy.empty());
    XmlNodeHandle moved = std::move(copy);
    EXPECT_TRUE(copy.empty());
    moved = std::move(moved);
    EXPECT_FALSE(moved.empty());

    XmlNodeHandle other = createRootNode(u"other", false);
    other = grandchild; // the other tree's last handle goes here
    grandchild = XmlNodeHandle();
    moved = XmlNodeHandle();
    EXPECT_EQ(Saved(other), u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<grandchild/>\n");
} // the last handle, on the innermost node, frees the tree: the leak check sees no loss

} // namespace
