// Counts the heap bytes in use and their peak, for the benchmark's memory mode: the program's
// global operator new and delete count while counting is on, and pugixml and libxml2 are given
// counting allocation functions. Single-threaded: every writer runs on the main thread.
#pragma once

#include <cstddef>

// Turns counting on for the rest of the process; call before pugixml or libxml2 allocate.
void StartHeapCounting();
// Starts a new peak from the bytes in use now.
void ResetHeapPeak() noexcept;
// The most bytes in use at once since the reset, above those in use at the reset.
std::size_t HeapPeakSinceReset() noexcept;
