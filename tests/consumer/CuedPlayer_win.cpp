// A player that acts on cues, for tests that watch the now-playing file from another program:
// the reference host runs the real DLL on a playlist fixture, takes a cue a line from standard
// input ("play N" from 0, "stop", "quit") and answers each once the file is replaced. All of it
// runs on the main thread, which owns the player window. Usage: cued_player PLAYLIST FOLDER
#include <cstdio>
#include <cstdlib>
#include <string>

#include "RefHost_win.h"
#include "TestFolder_win.h"
#include "files/Utf8.h"

namespace {

void Say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Runs the player window's messages until the file's bytes are no longer `before`.
bool WaitForNewFile(RefHost& host, const std::wstring& path, const std::string& before) {
    return host.pumpUntil([&] {
        const std::string now = ReadBytes(path);
        return !now.empty() && now != before;
    });
}

// Acts on one cue; false when it cannot be carried out.
bool Act(RefHost& host, const std::string& cue, const std::wstring& nowPlaying) {
    const std::string before = ReadBytes(nowPlaying);
    if (cue == "stop") {
        host.send(kMsgStopped, 0, 0); // handed to the plug-in's writer before the message returns
        return WaitForNewFile(host, nowPlaying, before);
    }
    if (cue.rfind("play ", 0) != 0) {
        return false;
    }
    const int index = std::atoi(cue.c_str() + 5);
    if (index < 0 || index >= static_cast<int>(host.playlist.tracks.size())) {
        return false;
    }
    host.playlist.current = index;
    host.send(kMsgTrackChanged, 0, 0);
    return WaitForNewFile(host, nowPlaying, before);
}

int Run(const std::wstring& playlistFile, const std::wstring& outFolder) {
    RefHost host;
    try {
        host.playlist =
            LoadPlaylist(ToUtf8(std::u16string(playlistFile.begin(), playlistFile.end())));
    } catch (const PlaylistError& error) {
        std::fprintf(stderr, "cued_player: %s\n", error.what());
        return 2;
    }
    const std::u16string out(outFolder.begin(), outFolder.end());
    host.answers.defaultFolder = out;
    host.answers.legacyFolder = out;
    host.answers.iniPath = out + u"\\BrenvoExport.ini";
    host.answerBoxesWith([](const MessageBoxCall& box) {
        Say("message box: " + ToUtf8(std::u16string(box.text.begin(), box.text.end())));
        return IDOK;
    });

    // Under Wine an IANA TZ reaches the Windows environment, where the run-time misreads it;
    // without it the run-time asks Windows, which follows the zone Wine was started in.
    (void)_putenv("TZ=");
    if (!host.load() || host.describe() == nullptr || host.init() != 1) {
        std::fprintf(stderr, "cued_player: cannot start BrenvoExport.dll beside this program\n");
        return 1;
    }
    Say("ready");

    const std::wstring nowPlaying = outFolder + L"\\nowplaying.xml";
    char line[256];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        std::string cue = line;
        while (!cue.empty() && (cue.back() == '\n' || cue.back() == '\r')) {
            cue.pop_back();
        }
        if (cue == "quit") {
            break;
        }
        if (!Act(host, cue, nowPlaying)) {
            Say("failed: " + cue);
            return 1;
        }
        Say("done: " + cue);
    }
    host.quit(); // writes the not-playing form once more
    Say("done: quit");
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: cued_player PLAYLIST FOLDER\n");
        return 2;
    }
    return Run(argv[1], argv[2]);
}
