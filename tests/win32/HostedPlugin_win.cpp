// The shared set-up of the plug-in inside a reference host and the waits for its own work. Used
// on the test's main thread.
#include "HostedPlugin_win.h"

#include <utility>

#include "CallIn_win.h"
#include "DocumentText_win.h"

std::string IniSection(const std::string& nowPlaying, const std::string& xml,
                       const std::string& html) {
    return "[BrenvoExport]\r\nNowPlayingPath=" + nowPlaying + "\r\nXmlExportPath=" + xml +
           "\r\nHtmlExportPath=" + html + "\r\n";
}

// The test folders' paths are ASCII, so a plain narrowing is enough for INI values.
std::string IniSection(const std::wstring& nowPlaying, const std::wstring& xml,
                       const std::wstring& html) {
    return IniSection(Narrow(nowPlaying), Narrow(xml), Narrow(html));
}

Track TrackOf(std::u16string path, TrackFields fields) {
    Track track;
    track.path = path;
    track.mediaPath = std::move(path);
    track.fields = std::move(fields);
    return track;
}

Playlist Playing(Track track) {
    Playlist playlist;
    playlist.tracks = {std::move(track)};
    playlist.current = 0;
    return playlist;
}

void UseFolder(RefHost& host, const TestFolder& folder) {
    host.answers.defaultFolder = folder.path16();
    host.answers.iniPath = folder.file16(L"plugin.ini");
}

bool LoadPlugin(RefHost& host) {
    return host.load() && host.describe() != nullptr;
}

bool StartPlugin(RefHost& host) {
    return LoadPlugin(host) && host.init() == 1;
}

bool AwaitPluginTimer(MSG& timer) {
    const ULONGLONG deadline = GetTickCount64() + kSafetyNetMs;
    while (GetTickCount64() < deadline) {
        while (PeekMessageW(&timer, nullptr, 0, 0, PM_REMOVE)) {
            if (timer.message == WM_TIMER && timer.lParam != 0) {
                return true;
            }
            (void)TranslateMessage(&timer);
            (void)CallIn(&DispatchMessageW, &timer);
        }
        (void)MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    return false;
}

bool AwaitNowPlaying(RefHost& host) {
    return host.pumpUntil([&] { return host.timersSet() == 0 && host.workersIdle(); });
}

bool AwaitAnswered(RefHost& host, std::size_t index) {
    return host.pumpUntil([&] {
        const auto boxes = host.boxes();
        return boxes.size() > index && boxes[index].answer != 0;
    });
}

bool AwaitExport(RefHost& host, std::size_t boxesBefore) {
    std::size_t last = 0;
    const auto lastAnswered = [&] {
        const auto boxes = host.boxes();
        for (std::size_t i = boxesBefore; i < boxes.size(); ++i) {
            if (boxes[i].answer != 0 && boxes[i].text != kNotReadyText) {
                last = i;
                return true;
            }
        }
        return false;
    };
    if (!host.pumpUntil(lastAnswered)) {
        return false;
    }
    const ThreadWatch job(host.boxes()[last].thread);
    return job.opened() && host.pumpUntil([&] { return job.ended(); });
}

std::size_t CurrentTrackLookups(const RefHost& host) {
    std::size_t count = 0;
    for (const HostCall& call : host.calls()) {
        count += call.op == static_cast<intptr_t>(HostOp::GetTrackFile) && call.p2 == -1 ? 1 : 0;
    }
    return count;
}

std::vector<HostCall> CallsOf(const RefHost& host, HostOp op) {
    std::vector<HostCall> found;
    for (const HostCall& call : host.calls()) {
        if (call.op == static_cast<intptr_t>(op)) {
            found.push_back(call);
        }
    }
    return found;
}

HostedPlugin::HostedPlugin(Playlist playlist) : host(std::move(playlist)) {
    UseFolder(host, folder);
}

void HostedPlugin::writeIni(const std::wstring& nowPlaying, const std::wstring& xml,
                            const std::wstring& html) const {
    writeIni(IniSection(nowPlaying, xml, html));
}

void HostedPlugin::writeIni(const std::string& bytes) const {
    WriteBytes(iniFile(), bytes);
}
