// Loading the three output paths from the host's INI file at start and saving them at shutdown.
// User-interface thread only.
#pragma once

// Reads the paths; if any is empty, all three become the defaults in the host's folder.
void LoadSettings();
// Writes the three paths as they are in memory now. A path the file cannot hold leaves its key as
// it was, or, where the key held nothing the load takes, writes the key's default in its place.
void SaveSettings();
