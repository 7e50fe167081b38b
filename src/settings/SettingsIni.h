// Loading the three output paths from the host's INI file at start and saving them at shutdown.
// User-interface thread only.
#pragma once

// Reads the paths; each key that is missing or names no file takes its default in the host's
// folder, and the others keep what they hold.
void LoadSettings();
// Writes the three paths as they are in memory now. A path the file cannot hold leaves its key as
// it was, or, where the key held nothing the load takes, writes the key's default in its place.
void SaveSettings();
