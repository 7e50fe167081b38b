// The demo: the reference host plays the sample playlist through the plug-in, headless, prints
// every message box with the answer it gave, and leaves the three output files in a folder.
// Usage: refhost --playlist FILE --out FOLDER
#include "RefHost_win.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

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

bool WaitForAnsweredBoxes(RefHost& host, std::size_t count) {
    return host.pumpUntil([&] {
        const auto boxes = host.boxes();
        return boxes.size() >= count && boxes[count - 1].answer != 0;
    });
}

void PlayTrack(RefHost& host, int index, UINT notification, const std::wstring& nowPlaying) {
    host.playlist.current = index;
    Print(L"\n-- the player starts track " + std::to_wstring(index + 1) + L" (message " +
          std::to_wstring(notification) + L")\n");
    host.send(notification, 0, 0);
    host.pump(250);
    PrintFile(nowPlaying);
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
    PlayTrack(host, 0, kMsgTrackStarted, nowPlaying);
    PlayTrack(host, 1, kMsgTrackChanged, nowPlaying);
    PlayTrack(host, 2, kMsgTrackChanged, nowPlaying);

    std::size_t expectedBoxes = host.boxes().size();
    Print(L"\n-- the user chooses \"Export XML\"\n");
    host.command(kMenuExportXml);
    // Not examined: the boxes are printed as they are answered, and a missing one shows there.
    (void)WaitForAnsweredBoxes(host, ++expectedBoxes);
    Print(L"\n-- the user chooses \"Export HTML\"\n");
    host.command(kMenuExportHtml);
    (void)WaitForAnsweredBoxes(host, ++expectedBoxes);

    Print(L"\n-- the player closes\n");
    host.quit();
    Print(L"Left in " + out + L":\n");
    for (const wchar_t* name :
         {L"nowplaying.xml", L"Playlist.xml", L"Playlist.xhtml", L"BrenvoExport.ini"}) {
        const bool present =
            GetFileAttributesW((out + L"\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES;
        Print(std::wstring(L"  ") + name + (present ? L"\n" : L" (missing)\n"));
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
