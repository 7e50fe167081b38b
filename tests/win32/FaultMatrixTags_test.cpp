// The fault matrix's tags: characters that XML forbids become U+FFFD, everything else is written
// as it came, in all three outputs. Runs on the test's main thread.
#include <string>

#include <gtest/gtest.h>

#include "FaultMatrixRig_win.h"

namespace {

TEST(FaultMatrix, TagsWithForbiddenCharactersStayWellFormed) {
    const std::u16string high(1, char16_t{0xD800});
    const std::u16string low(1, char16_t{0xDC00});
    const std::u16string mib(1024 * 1024, u'm');
    const struct {
        const char* fault;
        std::u16string tag;     // the title and the comment the host gives
        std::u16string written; // what the files hold instead
    } rows[] = {
        {"unpaired high surrogate", u"a" + high + u"b", u"a\uFFFDb"},
        {"unpaired low surrogate", u"a" + low + u"b", u"a\uFFFDb"},
        {"high surrogate at the end", u"ab" + high, u"ab\uFFFD"},
        {"reversed pair", low + high, u"\uFFFD\uFFFD"},
        {"a proper pair stays", u"\U0001F389", u"\U0001F389"},
        {"C0 controls",
         u"a\x01"
         u"b\x1F"
         u"c\x0B",
         u"a\uFFFDb\uFFFDc\uFFFD"},
        {"U+FFFE and U+FFFF", u"a\uFFFE\uFFFF", u"a\uFFFD\uFFFD"},
        {"1 MiB", mib, mib},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        Rig rig(Playing(TrackOf({kSong.path, row.tag}, row.tag)));
        ASSERT_TRUE(rig.start());
        const Entry written{kSong.path, row.written};
        for (const auto& out : kOutputs) {
            SCOPED_TRACE(out.name);
            ASSERT_TRUE(rig.write(out.output)) << "the write never ended";
            EXPECT_TRUE(Written(out.output, rig.pathOf(out.output)) ==
                        Expected(out.output, {written}, written, row.written));
        }
        EXPECT_EQ(rig.host.boxes().size(), 2u);
    }
}

} // namespace
