// How the plug-in's save-file dialogs are answered: the request is recorded and the test's
// answerer chooses a path or cancels; no dialog is shown. Runs on the thread that asked.
#include <algorithm>

#include "RefHost_win.h"

BOOL WINAPI RefHost::GetSaveFileNameEntry(OPENFILENAMEW* request) {
    return gHost->getSaveFileName(request);
}

void RefHost::answerSaveDialogsWith(SaveAnswerer answerer) {
    std::lock_guard<std::mutex> guard(lock);
    saveAnswerer = std::move(answerer);
}

BOOL RefHost::getSaveFileName(OPENFILENAMEW* request) {
    SaveDialogCall call;
    call.request = *request;
    if (request->lpstrFilter != nullptr) {
        const wchar_t* end = request->lpstrFilter;
        while (end[0] != 0 || end[1] != 0) {
            ++end;
        }
        call.filter.assign(request->lpstrFilter, end + 2);
    }
    if (request->lpstrFile != nullptr) {
        call.initialFile = request->lpstrFile;
    }
    if (request->lpstrDefExt != nullptr) {
        call.defaultExtension = request->lpstrDefExt;
    }
    SaveAnswerer answerer;
    {
        std::lock_guard<std::mutex> guard(lock);
        saveLog.push_back(call);
        answerer = saveAnswerer;
    }
    if (answers.systemSaveDialogs) {
        using Real = BOOL(WINAPI*)(OPENFILENAMEW*);
        return reinterpret_cast<Real>(realGetSaveFileName)(request);
    }
    std::wstring chosen;
    if (!answerer || !answerer(call, chosen) || chosen.size() >= request->nMaxFile) {
        return FALSE;
    }
    std::copy(chosen.begin(), chosen.end(), request->lpstrFile);
    request->lpstrFile[chosen.size()] = 0;
    return TRUE;
}
