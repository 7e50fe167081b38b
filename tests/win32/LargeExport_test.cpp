// Both exports of a large playlist through the real DLL, read back whole: every entry arrives, in
// order, with its values, and each file ends complete. In the i686 run this happens in a 32-bit
// address space with 32-bit sizes.
#include <gtest/gtest.h>

#include "HostedPlugin_win.h"
#include "LargePlaylist.h"

namespace {

constexpr int kEntries = 50000;

std::size_t Count(const std::u16string& text, const std::u16string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::u16string::npos;
         at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

TEST(LargeExport, EveryEntryReachesBothFilesInOrderAndTheFilesEndWhole) {
    // No INI file: both exports go to their default names in the host's default folder.
    HostedPlugin plugin(LargePlaylist(kEntries));
    RefHost& host = plugin.host;
    const std::wstring xspfPath = plugin.folder.file(L"Playlist.xml");
    const std::wstring xhtmlPath = plugin.folder.file(L"Playlist.xhtml");
    host.answers.recordCalls = false;
    ASSERT_TRUE(plugin.start());
    for (const int command : {kMenuExportXml, kMenuExportHtml}) {
        const std::size_t box = host.boxes().size();
        host.command(command);
        ASSERT_TRUE(host.pumpUntil(
            [&] {
                const auto boxes = host.boxes();
                return boxes.size() > box && boxes[box].answer != 0;
            },
            600000))
            << "export " << command << " never reported";
        EXPECT_EQ(host.boxes()[box].text, kDoneText) << command;
    }
    host.quit();
    EXPECT_EQ(host.mediaInfoCreated(), 2 * kEntries);
    EXPECT_EQ(host.mediaInfoReleased(), host.mediaInfoCreated());

    std::u16string xspf = u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
                          u"<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">\n"
                          u"\t<trackList>\n";
    for (int i = 0; i < kEntries; ++i) {
        xspf += XspfTrack(i);
    }
    xspf += u"\t</trackList>\n</playlist>\n";
    EXPECT_TRUE(ReadUtf16File(xspfPath) == xspf) << "the XSPF file differs";

    const std::u16string xhtml = ReadUtf16File(xhtmlPath);
    EXPECT_EQ(Count(xhtml, u"<tr class=\"Row_odd\">\n"),
              static_cast<std::size_t>(kEntries + 1) / 2);
    EXPECT_EQ(Count(xhtml, u"<tr class=\"Row_even\">\n"), static_cast<std::size_t>(kEntries) / 2);
    std::size_t at = 0;
    for (int i = 0; i < kEntries && at != std::u16string::npos; ++i) {
        at = xhtml.find(u"\t\t\t\t\tSong &amp; Title " + Number(i) + u"\n", at);
        EXPECT_NE(at, std::u16string::npos) << "title " << i << " missing or out of order";
    }
    const std::u16string end = u"\t\t</table>\n\t</body>\n</html>\n";
    ASSERT_GE(xhtml.size(), end.size());
    EXPECT_EQ(xhtml.substr(xhtml.size() - end.size()), end);
}

} // namespace
