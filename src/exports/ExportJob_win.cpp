// One export job from its readiness wait to its report, on the job's own thread: the wait for the
// player, the walk, the save under the busy policy and the boxes that tell the user how it went.
// Only the stop's making runs on the user-interface thread.
#include "exports/ExportJob_win.h"

#include <cstdint>
#include <string>

#include <objbase.h>
#include <shellapi.h>

#include "base/WideText_win.h"
#include "files/BusyPolicy.h"
#include "host/Host.h"
#include "xml/XmlFileSave.h"

namespace {

constexpr wchar_t kNotReadyText[] =
    L"The player is not done querying information from all songs.\nPlease wait...";
constexpr wchar_t kDoneText[] = L"Done creating file.\n\nDo you want to open the file?";
constexpr wchar_t kCannotOpenText[] = L"Failed to open file for writing.";
constexpr wchar_t kFailedText[] = L"Failed export.";

constexpr DWORD kReadyPollMs = 500;

// COM on the calling thread while this lives, as the shell asks of its callers: it may hand a
// file to a handler that COM activates. Apartment-threaded, without the old OLE1 DDE window.
class ComApartment {
  public:
    ComApartment() noexcept
        : initialised(SUCCEEDED(
              CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() {
        if (initialised) {
            CoUninitialize();
        }
    }

  private:
    bool initialised; // false (refused, or another apartment already here): the shell goes on
};

bool StopRequested(const JobStop& stop) noexcept {
    return stop.requested.load();
}

// The readiness wait: true once the player has read the information of every entry, false when
// the job is being stopped. One notice, then a question every kReadyPollMs for as long as it takes.
bool WaitUntilReady(HWND window, const JobStop& stop) noexcept {
    if (StopRequested(stop)) {
        return false;
    }
    if (CallHost(HostOp::IsPlaylistInfoReady) != 0) {
        return true;
    }
    if (StopRequested(stop)) {
        return false;
    }
    // The notice only waits for the user; OK is its one answer.
    (void)MessageBoxW(window, kNotReadyText, kExportCaption, MB_ICONINFORMATION | MB_OK);
    while (!StopRequested(stop) && CallHost(HostOp::IsPlaylistInfoReady) == 0) {
        // Times out in the normal case; the stop event only cuts the pause short.
        (void)WaitForSingleObject(stop.event.get(), kReadyPollMs);
    }
    return !StopRequested(stop);
}

// Saves the document, waiting on this job's thread while another program holds the file
// (the busy policy: a new try every kRetryMs, and the last one writes the file in place). A stop
// ends the wait at once, and a save still on its temporary file at its next buffer; a save that
// writes the target itself runs to its end, so that the file is never left cut off.
SaveResult SaveExport(const XmlNodeHandle& root, const std::u16string& path, XmlLayout layout,
                      const JobStop& stop) {
    FileSaveOptions options;
    options.stop = &stop.requested;
    return SaveUntilNotBusy(
        BusyPolicy(),
        [&](bool lastTry) {
            options.lastTry = lastTry;
            return SaveTreeToFile(root, path, layout, options);
        },
        // A stop ends the pause at once; the Busy left then is not reported.
        [&](std::uint32_t ms) {
            return WaitForSingleObject(stop.event.get(), ms) == WAIT_TIMEOUT &&
                   !StopRequested(stop);
        },
        GetTickCount);
}

// Tells the user how the save went and, on Yes, opens what was written.
void Report(HWND window, SaveResult result, const std::u16string& path,
            const JobStop& stop) noexcept {
    if (StopRequested(stop)) {
        return;
    }
    if (result == SaveResult::Saved) {
        const int answer = MessageBoxW(window, kDoneText, kExportCaption, MB_YESNO);
        // A question closed by the shutdown reads as No; the file is not opened then.
        if (answer == IDYES && !StopRequested(stop)) {
            const ComApartment com;
            // Not examined: nothing is shown when the shell cannot open the file.
            (void)ShellExecuteW(nullptr, L"open", AsWide(path.c_str()), nullptr, nullptr,
                                SW_SHOWDEFAULT);
        }
        return;
    }
    const wchar_t* const text = result == SaveResult::CannotOpen ? kCannotOpenText : kFailedText;
    // The failure box only waits for the user; OK is its one answer.
    (void)MessageBoxW(window, text, kExportCaption, MB_ICONERROR | MB_OK);
}

// The job from its readiness wait to its report. The tree is freed before the report, so a
// question left open does not hold the whole playlist in memory.
void RunJob(const JobStart& start) noexcept {
    const JobStop& stop = *start.stop;
    JobPhase& phase = *start.phase;
    if (!WaitUntilReady(start.window, stop)) {
        return;
    }
    std::u16string path;
    SaveResult result = SaveResult::WriteFailed;
    try {
        XmlNodeHandle root;
        if (!start.document->build(stop.requested, root) || StopRequested(stop)) {
            return;
        }
        // The one copy: the file written is the one offered.
        path = gExportSettings.copy(start.document->output);
        if (!phase.enterFileWork()) {
            return; // the stop gave this job up: no file is touched any more
        }
        result = SaveExport(root, path, start.document->layout, stop);
        phase.leaveFileWork();
    } catch (...) {
        phase.leaveFileWork();            // the sink's owner has deleted its temporary file by now
        result = SaveResult::WriteFailed; // the document did not fit in memory: a failed export
    }
    Report(start.window, result, path, stop);
}

} // namespace

std::shared_ptr<JobStop> MakeJobStop() {
    auto stop = std::make_shared<JobStop>();
    stop->event.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stop->event.valid()) {
        return nullptr;
    }
    return stop;
}

DWORD WINAPI RunExportJob(LPVOID handedOver) noexcept {
    std::unique_ptr<JobStart> start(static_cast<JobStart*>(handedOver));
    std::atomic<bool>& running = *start->running;
    RunJob(*start);
    start.reset();
    running.store(false); // after the last box and the shell call
    return 0;
}
