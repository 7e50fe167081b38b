// What a save of a file came to: one word for every caller from the file sink up to the writers.
// The values are the integers the kit's saveToFile hands its callers. Portable.
#pragma once

enum class SaveResult : int {
    Saved = 0,
    CannotOpen = 14,  // the file cannot be opened for writing
    WriteFailed = 15, // a write or the closing failed; the old file is intact
    // Another program holds the target so that it cannot be replaced now, and this was not the
    // last try: nothing was changed and nothing is left behind; a later try may well succeed.
    Busy = 16,
};
