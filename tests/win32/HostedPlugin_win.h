// The plug-in inside a reference host, set up the one way every Win32 test file shares: a fresh
// test folder that is the host's default folder and holds its INI file (plugin.ini), the host's
// tracks, the DLL loaded, described and started on request; its menu commands and the three
// outputs they and the track changes write; the texts of the plug-in's boxes; the host calls it
// made; and the waits for what the plug-in does on its own (a now-playing write, an export job),
// each ended by the event itself and by a generous time-out only as a safety net. Used on the
// test's main thread.
//
// A new test file adopts it in one of three ways:
//   TEST(Kind, Case) {                           // a plug-in per case, or per row of a table
//       HostedPlugin plugin(playlist);           // the host's playlist, if the case needs one
//       plugin.writeIni(np, xml, html);          // only where the case names the three paths
//       ASSERT_TRUE(plugin.start());             // load, describe, init() == 1
//       plugin.host.command(kMenuExportXml);
//       ASSERT_TRUE(plugin.awaitExport(0)) << "the export never ended";
//       EXPECT_EQ(plugin.host.boxes()[0].text, kDoneText);
//   }
//   class Kind : public PluginTest {};           // or a fixture holding one, as `folder`, `host`
//   RefHost host; UseFolder(host, folder);       // or hosts one after another on one folder,
//   ASSERT_TRUE(StartPlugin(host));              // with the free functions below
// One plug-in per process at a time: a second loaded copy would patch the host's imports twice.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RefHost_win.h"
#include "TestFolder_win.h"

// The three outputs, each written on its own trigger: a track change, or its export command.
enum class Output { NowPlaying, Xspf, Xhtml };
struct OutputCase {
    const char* name;
    Output output;
    const char16_t* lastLine; // how the whole document ends
};
inline constexpr OutputCase kOutputs[] = {
    {"now-playing", Output::NowPlaying, u"</now_playing>\n"},
    {"XSPF", Output::Xspf, u"</playlist>\n"},
    {"XHTML", Output::Xhtml, u"</html>\n"},
};
// The menu command that writes one of the two exports.
inline constexpr int ExportCommand(Output output) {
    return output == Output::Xspf ? kMenuExportXml : kMenuExportHtml;
}

// The plug-in's boxes as the user reads them.
inline constexpr wchar_t kBoxCaption[] = L"Brenvo Export";
inline constexpr wchar_t kDoneText[] = L"Done creating file.\n\nDo you want to open the file?";
inline constexpr wchar_t kNotReadyText[] =
    L"The player is not done querying information from all songs.\nPlease wait...";
inline constexpr wchar_t kCannotOpenNowPlayingText[] = L"Failed to open file";
inline constexpr wchar_t kCannotOpenExportText[] = L"Failed to open file for writing.";
inline constexpr wchar_t kFailedExportText[] = L"Failed export.";
inline constexpr wchar_t kCannotSubclassText[] = L"Failed to subclass player!";

// The plug-in's INI section with its three paths, as the profile functions write it.
std::string IniSection(const std::string& nowPlaying, const std::string& xml,
                       const std::string& html);
std::string IniSection(const std::wstring& nowPlaying, const std::wstring& xml,
                       const std::wstring& html);

// A track the host gives whole: its path, the same path from its media object, and these fields.
Track TrackOf(std::u16string path, TrackFields fields);
// A playlist of this one track, the current one.
Playlist Playing(Track track);

// The host's answers for a plug-in whose INI file and default folder are in `folder`.
void UseFolder(RefHost& host, const TestFolder& folder);
bool LoadPlugin(RefHost& host);  // the DLL loaded and its descriptor asked for
bool StartPlugin(RefHost& host); // loaded, then initialised with success

// Runs the player's loop until no timer of the plug-in is left set and its now-playing writer
// waits for work with nothing handed to it: the now-playing writes that notifications started,
// and their tries again at a held file, are over and the file has settled.
bool AwaitNowPlaying(RefHost& host);
// Runs the player's loop until a timer of the plug-in is due and gives its message back
// undispatched, so that a case can act just before the plug-in's timer procedure runs; false when
// none came.
bool AwaitPluginTimer(MSG& timer);
// Runs the player's loop until box `index` has been answered.
bool AwaitAnswered(RefHost& host, std::size_t index);
// Runs the player's loop until an export job ended that showed its last box (any but the
// not-ready notice) after the first `boxesBefore`.
bool AwaitExport(RefHost& host, std::size_t boxesBefore);
// How often the plug-in asked the host for the current track's file: once per playing write.
std::size_t CurrentTrackLookups(const RefHost& host);
// The plug-in's calls of the host service for one operation, in order.
std::vector<HostCall> CallsOf(const RefHost& host, HostOp op);

class HostedPlugin {
  public:
    explicit HostedPlugin(Playlist playlist = {});
    HostedPlugin(const HostedPlugin&) = delete;
    HostedPlugin& operator=(const HostedPlugin&) = delete;

    std::wstring iniFile() const { return folder.file(L"plugin.ini"); }
    // Writes the INI file whole: the plug-in's section naming the three paths, or these bytes.
    void writeIni(const std::wstring& nowPlaying, const std::wstring& xml,
                  const std::wstring& html) const;
    void writeIni(const std::string& bytes) const;

    bool load() { return LoadPlugin(host); }
    bool start() { return StartPlugin(host); }
    bool awaitNowPlaying() { return AwaitNowPlaying(host); }
    bool awaitAnswered(std::size_t index) { return AwaitAnswered(host, index); }
    bool awaitExport(std::size_t boxesBefore) { return AwaitExport(host, boxesBefore); }
    std::size_t currentTrackLookups() const { return CurrentTrackLookups(host); }

    TestFolder folder;
    RefHost host;
};

// A gtest fixture around one HostedPlugin, for test files whose cases share one set-up.
class PluginTest : public ::testing::Test, public HostedPlugin {};
