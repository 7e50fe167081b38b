// The user-interface thread's wait for one of the plug-in's worker threads at quit: the boxes the
// worker shows are closed with their own way out, and the messages other threads send to this
// thread's windows are served meanwhile, so that neither thread waits for the other.
// User-interface thread only.
#pragma once

#include <windows.h>

// Answers each message box of the thread with its own way out: No for a question, OK for a
// notice. A box gone by then takes nothing, which is what was wanted.
void CloseWorkerBoxes(DWORD threadId) noexcept;
// Waits up to ms for object, serving only sent messages; posted ones stay queued for the host's
// own loop. Whatever ended the wait, the caller looks again.
void AwaitServingSentMessages(HANDLE object, DWORD ms) noexcept;
