// The UTF-8 converter: each length of encoding at its edges, surrogate pairs, and a surrogate
// outside a pair as U+FFFD, the bytes written out by hand. Runs on the test's own thread.
#include <string>

#include <gtest/gtest.h>

#include "files/Utf8.h"

namespace {

using namespace std::literals;

// A text and its UTF-8 form.
struct Encoding {
    const char* what;
    std::u16string_view text;
    std::string_view bytes;
};

TEST(Utf8, EncodesEveryUnitAndPair) {
    const Encoding cases[] = {
        {"nothing", u""sv, ""sv},
        {"ASCII", u"Intro.mp3"sv, "Intro.mp3"sv},
        {"NUL", u"a\0b"sv, "a\0b"sv},
        {"last one-byte unit", u"\u007F"sv, "\x7F"sv},
        {"first two-byte unit", u"\u0080"sv, "\xC2\x80"sv},
        {"two bytes", u"M\u00FCsik"sv, "M\xC3\xBCsik"sv},
        {"last two-byte unit", u"\u07FF"sv, "\xDF\xBF"sv},
        {"first three-byte unit", u"\u0800"sv, "\xE0\xA0\x80"sv},
        {"three bytes", u"\u540D\u524D"sv, "\xE5\x90\x8D\xE5\x89\x8D"sv},
        {"last unit below the surrogates", u"\uD7FF"sv, "\xED\x9F\xBF"sv},
        {"first unit above the surrogates", u"\uE000"sv, "\xEE\x80\x80"sv},
        {"the replacement character", u"\uFFFD"sv, "\xEF\xBF\xBD"sv},
        {"last unit", u"\uFFFF"sv, "\xEF\xBF\xBF"sv},
        {"first pair", u"\U00010000"sv, "\xF0\x90\x80\x80"sv},
        {"a pair", u"\U0001F3B5"sv, "\xF0\x9F\x8E\xB5"sv},
        {"last pair", u"\U0010FFFF"sv, "\xF4\x8F\xBF\xBF"sv},
        {"high surrogate at the end", u"a\xD83D"sv, "a\xEF\xBF\xBD"sv},
        {"high surrogate before another unit", u"\xD83Dz"sv, "\xEF\xBF\xBDz"sv},
        {"low surrogate alone", u"z\xDE00"sv, "z\xEF\xBF\xBD"sv},
        {"low surrogate before a high one", u"\xDE00\xD83D"sv, "\xEF\xBF\xBD\xEF\xBF\xBD"sv},
        {"high surrogate before a pair", u"\xD83D\xD83D\xDE00"sv, "\xEF\xBF\xBD\xF0\x9F\x98\x80"sv},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ToUtf8(c.text), c.bytes);
    }
}

TEST(Utf8, AppendsToWhatIsThere) {
    std::string bytes = "C:/";
    AppendUtf8(bytes, u"\u00E9");
    AppendUtf8(bytes, u"");
    AppendUtf8(bytes, u"\xDC00.xml");
    EXPECT_EQ(bytes, "C:/\xC3\xA9\xEF\xBF\xBD.xml");
}

} // namespace
