// The demo: the reference host plays the sample playlist through the plug-in, headless, prints
// every message box with the answer it gave, and leaves the three output files in a folder.
// Usage: refhost --playlist FILE --out FOLDER
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "RefHost_win.h"
#include "files/Utf8.h"

namespace {

void Print(const std::u16string& text) {
    const std::string utf8 = ToUtf8(text);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}

void Print(const std::wstring& text) {
    Print(std::u16string(text.begin(), text.end()));
}

std::wstring ButtonsOf(UINT type) {
    std::wstring buttons = (type & MB_TYPEMASK) == MB_YESNO ? L"Yes/No" : L"OK";
    switch (type & MB_ICONMASK) {
    case MB_ICONINFORMATION:
        return buttons + L", information icon";
    case MB_ICONWARNING:
        return buttons + L", warning icon";
    case MB_ICONERROR:
        return buttons + L", error icon";
    default:
        return buttons + L", no icon";
    }
}

std::wstring AnswerName(int answer) {
    switch (answer) {
    case IDYES:
        return L"Yes";
    case IDNO:
        return L"No";
    default:
        return L"OK";
    }
}

// Prints an output file as text (UTF-16 with its byte-order mark).
void PrintFile(const std::wstring& path) {
    std::ifstream file(path.c_str(), std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    const std::string data = bytes.str();
    std::u16string text;
    for (std::size_t i = 2; i + 1 < data.size(); i += 2) {
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                             static_cast<unsigned char>(data[i + 1]) << 8));
    }
    Print(text);
}

// A box that ends an export: the question after a save, or a failure.
bool EndsExport(const MessageBoxCall& box) {
    return (box.type & MB_TYPEMASK) == MB_YESNO || (box.type & MB_ICONMASK) == MB_ICONERROR;
}

// Chooses an export's menu command and waits for the box that ends it. Returns why its file may
// be missing, or nothing once the export has ended (its own box then says how).
std::wstring RunExport(RefHost& host, int command, const std::wstring& label) {
    Print(L"\n-- the user chooses \"" + label + L"\"\n");
    const std::size_t before = host.boxes().size();
    host.command(command);
    const auto ended = [&] {
        const auto boxes = host.boxes();
        for (std::size_t i = before; i < boxes.size(); ++i) {
            if (EndsExport(boxes[i]) && boxes[i].answer != 0) {
                return true;
            }
        }
        return false;
    };
    if (host.playlist.notReadyAnswers < 0) {
        // The player never says its playlist is ready: the export waits until the player closes.
        (void)host.pumpUntil([&] {
            const auto boxes = host.boxes();
            return boxes.size() > before && boxes[before].answer != 0;
        });
        Print(L"(the player never reports its playlist ready: the export keeps waiting)\n");
        return L"the export still waited for the player when the demo closed it";
    }
    if (!host.pumpUntil(ended)) {
        return L"the export had not ended when the demo closed the player";
    }
    return L"";
}

// Plays the first tracks of the playlist (at most three) and prints the file after each.
void PlayTracks(RefHost& host, const std::wstring& nowPlaying) {
    const int count = static_cast<int>(std::min<std::size_t>(host.playlist.tracks.size(), 3));
    if (count == 0) {
        Print(L"\n-- the playlist holds no track: nothing plays\n");
    }
    for (int index = 0; index < count; ++index) {
        const UINT notification = index == 0 ? kMsgTrackStarted : kMsgTrackChanged;
        host.playlist.current = index;
        Print(L"\n-- the player starts track " + std::to_wstring(index + 1) + L" of " +
              std::to_wstring(host.playlist.tracks.size()) + L" (message " +
              std::to_wstring(notification) + L")\n");
        host.send(notification, 0, 0);
        host.pump(250);
        PrintFile(nowPlaying);
    }
}

int Run(const std::wstring& playlistFile, const std::wstring& outFolder) {
    Playlist playlist;
    try {
        playlist = LoadPlaylist(ToUtf8(std::u16string(playlistFile.begin(), playlistFile.end())));
    } catch (const PlaylistError& error) {
        std::fprintf(stderr, "refhost: %s\n", error.what());
        return 2;
    }

    wchar_t folder[MAX_PATH] = {};
    // Not examined: a folder that cannot be named or made shows as outputs missing at the end.
    (void)GetFullPathNameW(outFolder.c_str(), MAX_PATH, folder, nullptr);
    (void)CreateDirectoryW(folder, nullptr);
    const std::wstring out = folder;
    const std::u16string out16(out.begin(), out.end());

    RefHost host(playlist);
    host.answers.defaultFolder = out16;
    host.answers.legacyFolder = out16;
    host.answers.iniPath = out16 + u"\\BrenvoExport.ini";
    host.answerBoxesWith([](const MessageBoxCall& box) {
        const int answer = (box.type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
        Print(L"[message box] \"" + box.caption + L"\": \"" + box.text + L"\" (" +
              ButtonsOf(box.type) + L") -> answered " + AnswerName(answer) + L"\n");
        return answer;
    });

    // Under Wine an IANA TZ reaches the Windows environment, where the run-time misreads it;
    // without it the run-time asks Windows, which follows the zone Wine was started in.
    (void)_putenv("TZ=");
    if (!host.load() || host.describe() == nullptr) {
        std::fprintf(stderr, "refhost: cannot load BrenvoExport.dll beside refhost.exe\n");
        return 1;
    }
    const int ready = host.init();
    Print(u"Loaded \"" + std::u16string(host.displayName() ? host.displayName() : u"") +
          u"\"; PluginInit returned " + std::u16string(ready ? u"1" : u"0") + u"\n");
    if (!ready) {
        return 1;
    }

    Print(L"\n-- the user opens the About box\n");
    host.about();

    const std::wstring nowPlaying = out + L"\\nowplaying.xml";
    PlayTracks(host, nowPlaying);

    const std::wstring xmlWhy = RunExport(host, kMenuExportXml, L"Export XML");
    const std::wstring htmlWhy = RunExport(host, kMenuExportHtml, L"Export HTML");

    Print(L"\n-- the player closes\n");
    host.quit();
    Print(L"Left in " + out + L":\n");
    const struct {
        const wchar_t* name;
        std::wstring whyMissing;
    } outputs[] = {
        {L"nowplaying.xml", L"the now-playing file could not be written"},
        {L"Playlist.xml", xmlWhy.empty() ? L"the export failed (its box above)" : xmlWhy},
        {L"Playlist.xhtml", htmlWhy.empty() ? L"the export failed (its box above)" : htmlWhy},
        {L"BrenvoExport.ini", L"the settings could not be saved at quit"},
    };
    for (const auto& output : outputs) {
        const bool present =
            GetFileAttributesW((out + L"\\" + output.name).c_str()) != INVALID_FILE_ATTRIBUTES;
        Print(std::wstring(L"  ") + output.name +
              (present ? L"\n" : L" (missing: " + output.whyMissing + L")\n"));
    }
    Print(L"\nnowplaying.xml after shutdown:\n");
    PrintFile(nowPlaying);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring playlistFile;
    std::wstring outFolder = L"out";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::wstring option = argv[i];
        if (option == L"--playlist") {
            playlistFile = argv[i + 1];
        } else if (option == L"--out") {
            outFolder = argv[i + 1];
        }
    }
    if (playlistFile.empty()) {
        std::fprintf(stderr, "usage: refhost --playlist FILE [--out FOLDER]\n");
        return 2;
    }
    return Run(playlistFile, outFolder);
}
