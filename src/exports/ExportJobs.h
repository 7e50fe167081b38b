// The two playlist exports, each on a worker thread of its own, at most one per kind at a time.
// The starters and StopExportJobs run on the user-interface thread.
#pragma once

// Start a job unless one of the same kind is running; return at once.
void StartXmlExport();
void StartHtmlExport();
// Ends the jobs still running (their waits end, their message boxes close) and waits for them. A
// job that writes, flushes or replaces its file is waited for until that ends, however long; one
// stuck elsewhere (inside a host call) is given up on after 5 s and keeps its stop, and ends
// without touching a file once its call returns; the jobs of a later init have their own.
void StopExportJobs();
