// Keeping the plug-in's code in memory after the host would unload it, for code that may still
// run then: a job stuck inside a host call, a window hook left in another program's chain.
// Any thread.
#pragma once

// Keeps this module mapped for as long as the process lives; it cannot be undone.
void PinModule() noexcept;
