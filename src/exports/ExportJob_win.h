// One export job: it waits for the player, walks the playlist into its document, saves it and
// reports the outcome in message boxes owned by the player window. The frame makes its stop and
// its start record on the user-interface thread; the job runs on a thread of its own.
#pragma once

#include <atomic>
#include <memory>

#include <windows.h>

#include "base/Handles_win.h"
#include "exports/PlaylistWalk.h"
#include "files/JobPhase.h"
#include "settings/ExportSettings.h"
#include "xml/XmlNodeHandle.h"

// The caption of every box an export shows.
inline constexpr wchar_t kExportCaption[] = L"Brenvo Export";

// The stop of one init's jobs, set by its quit: they see the flag before each host call and
// message box, and the manual-reset event ends their pauses at once. Each job holds its own init's
// stop while it runs, so a job that a quit gave up on still sees its stop once its host call
// returns, and the jobs of a later init in the same process have a stop of their own.
struct JobStop {
    std::atomic<bool> requested{false};
    KernelHandle event;
};

// A stop not yet requested; null when its event cannot be made.
std::shared_ptr<JobStop> MakeJobStop();

// What a job of one kind builds and where it saves it.
struct JobDocument {
    // Walks the playlist into a new document and hands its root over; false when the stop came
    // first.
    bool (*build)(const std::atomic<bool>& stop, XmlNodeHandle& root);
    XmlLayout layout;
    SettingId output;
};

template <typename Document>
bool BuildDocument(const std::atomic<bool>& stop, XmlNodeHandle& root) {
    Document document;
    if (!WalkPlaylist(document, stop)) {
        return false;
    }
    root = document.Root();
    return true;
}

// The job of Document, saved to the path of `output`.
template <typename Document>
constexpr JobDocument DocumentJob(SettingId output) {
    return {BuildDocument<Document>, Document::kLayout, output};
}

// What the frame hands a job's thread, which owns it from then on: the owner of its message
// boxes, what it builds, its init's stop, its phase and its kind's running marker, which the job
// clears as its last act.
struct JobStart {
    HWND window;
    const JobDocument* document;
    std::shared_ptr<JobStop> stop;
    std::shared_ptr<JobPhase> phase;
    std::atomic<bool>* running;
};

// The thread function of every job; `start` is a JobStart made with new. Ends with 0.
DWORD WINAPI RunExportJob(LPVOID start) noexcept;
