// The fault matrix's rig: each row a fault of the disk, the host, the tags or the timing, staged
// for the real DLL inside the reference host, and what the user sees (the message box, or none)
// and keeps (every earlier file byte for byte, no temporary file). Shared by the matrix's parts,
// one per kind of fault; used on the test's main thread.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "HostedPlugin_win.h"

// The one kind of entry these rows use: a path and a title, every other field empty.
struct Entry {
    std::u16string path;
    std::u16string title;
    bool readable = true;
};

// The entry as the host's playlist holds it, with `comment` as its Comment field.
Track TrackOf(const Entry& entry, const std::u16string& comment = u"");

// The song most rows play.
extern const Entry kSong;

// One plug-in inside one reference host, with its own folder and INI file.
class Rig : public HostedPlugin {
  public:
    explicit Rig(Playlist playlist) : HostedPlugin(std::move(playlist)) {}

    std::wstring& pathOf(Output output) {
        return output == Output::NowPlaying ? nowPlaying : output == Output::Xspf ? xml : html;
    }

    // Writes the INI file with the three paths, then loads and starts the plug-in.
    bool start();

    // Runs one write of the output, up to its last message box answered (and, for an export,
    // the job ended); false when it never got there.
    bool write(Output output);

    std::wstring nowPlaying = folder.file(L"nowplaying.xml");
    std::wstring xml = folder.file(L"list.xml");
    std::wstring html = folder.file(L"page.xhtml");
};

// The one box a write shows, as the output shows it; `text` null: no box at all.
void ExpectOnlyBox(const Rig& rig, Output output, const wchar_t* text);

// The output's file as the user reads it: the now-playing file with its time stamp masked.
std::string Written(Output output, const std::wstring& path);

// The output's whole file as its format describes it, for these entries (the exports) or the
// current one with `comment` (the now-playing file), its time stamp masked.
std::string Expected(Output output, const std::vector<Entry>& entries, const Entry& current,
                     const std::u16string& comment = u"");
