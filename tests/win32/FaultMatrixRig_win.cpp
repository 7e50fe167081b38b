// The fault matrix's rig: the plug-in in a reference host with its own folder, the documents as
// their formats describe them, and what the user sees. Used on the test's main thread.
#include "FaultMatrixRig_win.h"

#include <gtest/gtest.h>

#include "DocumentText_win.h"

using namespace std::literals;

namespace {

// ---------------------------------------------------------------------------------------------
// The documents as their formats describe them, for the one kind of entry these rows use.

constexpr char16_t kDeclaration[] = u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n";

// An element at `depth` TABs: its start line, its text one TAB deeper unless empty, its end line.
std::u16string Item(int depth, const std::u16string& name, const std::u16string& text,
                    const std::u16string& attributes = u"") {
    const std::u16string tabs(depth, u'\t');
    std::u16string out = tabs + u"<" + name + attributes + u">\n";
    if (!text.empty()) {
        out += tabs + u"\t" + text + u"\n";
    }
    return out + tabs + u"</" + name + u">\n";
}

// An element and its text on one line, as the XSPF file writes each value.
std::u16string InlineItem(int depth, const std::u16string& name, const std::u16string& text) {
    return std::u16string(depth, u'\t') + u"<" + name + u">" + text + u"</" + name + u">\n";
}

std::u16string NowPlayingText(const Entry& song, const std::u16string& comment) {
    return kDeclaration + u"<now_playing playing=\"1\" timestamp=\"*\">\n\t<song>\n"s +
           Item(2, u"title", song.title) + Item(2, u"artist", u"") + Item(2, u"album", u"") +
           Item(2, u"genre", u"") + Item(2, u"kind", u"") + Item(2, u"track", u"") +
           Item(2, u"year", u"") + Item(2, u"comments", comment) + Item(2, u"time", u"") +
           Item(2, u"bitrate", u"") + Item(2, u"composer", u"") + Item(2, u"file", song.path) +
           Item(2, u"rating", u"") + u"\t</song>\n</now_playing>\n";
}

std::u16string XspfText(const std::vector<Entry>& entries) {
    std::u16string text =
        kDeclaration + u"<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">\n"s;
    if (entries.empty()) {
        return text + u"\t<trackList/>\n</playlist>\n";
    }
    text += u"\t<trackList>\n";
    for (const Entry& entry : entries) {
        text += u"\t\t<track>\n" + InlineItem(3, u"location", entry.path);
        if (entry.readable) {
            text += InlineItem(3, u"album", u"") + InlineItem(3, u"creator", u"") +
                    InlineItem(3, u"title", entry.title) + InlineItem(3, u"trackNum", u"") +
                    InlineItem(3, u"duration", u"");
        }
        text += u"\t\t</track>\n";
    }
    return text + u"\t</trackList>\n</playlist>\n";
}

// Only the entry at index 0 is ever readable in these rows, so a row is always "Row_odd".
std::u16string XhtmlText(const std::vector<Entry>& entries) {
    std::u16string rows;
    for (const Entry& entry : entries) {
        if (!entry.readable) {
            continue;
        }
        rows += u"\t\t\t<tr class=\"Row_odd\">\n" + Item(4, u"td", u"", u" class=\"TrackNumber\"") +
                Item(4, u"td", entry.title, u" class=\"Title\"") +
                Item(4, u"td", u"", u" class=\"Artist\"") +
                Item(4, u"td", u"", u" class=\"Album\"") +
                Item(4, u"td", u"", u" class=\"Length\"") +
                Item(4, u"td", entry.path, u" class=\"FilePath\"") + u"\t\t\t</tr>\n";
    }
    const std::u16string table =
        rows.empty() ? u"\t\t<table class=\"Playlist\"/>\n"s
                     : u"\t\t<table class=\"Playlist\">\n" + rows + u"\t\t</table>\n";
    return kDeclaration +
           u"\t<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
           u"\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">\n"
           u"<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\">\n"
           u"\t<head>\n\t\t<title>\n\t\t\tBrenvo Exported playlist\n\t\t</title>\n"
           u"\t\t<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"/>\n"
           u"\t</head>\n\t<body>\n"s +
           table + u"\t</body>\n</html>\n";
}

// ---------------------------------------------------------------------------------------------
// What the user sees.

constexpr UINT kFailure = MB_ICONERROR | MB_OK;

} // namespace

Track TrackOf(const Entry& entry, const std::u16string& comment) {
    return TrackOf(entry.path, {{u"TitleTrack", entry.title}, {u"Comment", comment}});
}

const Entry kSong{u"C:\\Music\\a.mp3", u"Title"};

bool Rig::start() {
    writeIni(nowPlaying, xml, html);
    return HostedPlugin::start();
}

bool Rig::write(Output output) {
    if (output == Output::NowPlaying) {
        const std::size_t tries = currentTrackLookups();
        host.send(kMsgTrackStarted, 0, 0);
        // The timer runs each try, its box included, on this thread; a file that another program
        // holds is tried again until the patience runs out. The write is over once no timer of
        // the plug-in is left set.
        return awaitNowPlaying() && currentTrackLookups() > tries;
    }
    const std::size_t before = host.boxes().size();
    host.command(ExportCommand(output));
    return awaitExport(before);
}

void ExpectOnlyBox(const Rig& rig, Output output, const wchar_t* text) {
    const auto boxes = rig.host.boxes();
    if (text == nullptr) {
        EXPECT_TRUE(boxes.empty()) << Narrow(boxes.empty() ? L"" : boxes[0].text);
        return;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text);
    EXPECT_EQ(boxes[0].caption, kBoxCaption);
    if (output == Output::NowPlaying) {
        EXPECT_EQ(boxes[0].owner, nullptr);
        EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK));
    } else {
        EXPECT_EQ(boxes[0].owner, rig.host.window());
        EXPECT_EQ(boxes[0].type, text == kDoneText ? static_cast<UINT>(MB_YESNO) : kFailure);
    }
}

std::string Written(Output output, const std::wstring& path) {
    const std::string bytes = ReadBytes(path);
    if (output != Output::NowPlaying || bytes.rfind("\xFF\xFE", 0) != 0) {
        return bytes;
    }
    return Utf16File(WithoutStamp(ReadUtf16File(path)));
}

std::string Expected(Output output, const std::vector<Entry>& entries, const Entry& current,
                     const std::u16string& comment) {
    switch (output) {
    case Output::NowPlaying:
        return Utf16File(NowPlayingText(current, comment));
    case Output::Xspf:
        return Utf16File(XspfText(entries));
    case Output::Xhtml:
        break;
    }
    return Utf16File(XhtmlText(entries));
}
