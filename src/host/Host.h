// The plug-in's descriptor, the record the host reads and fills, and the one way the rest of the
// plug-in calls the host through it. Any thread may call the host (the contract allows it).
#pragma once

#include "host/HostContract.h"

// Zero at load; the entry point fills the plug-in's fields, the host fills its service.
extern PluginDescriptor gDescriptor;

// Calls the host's service; 0 when the host has not provided one.
[[nodiscard]] intptr_t CallHost(HostOp op, intptr_t buffer = 0, intptr_t p1 = 0, intptr_t p2 = 0);

// Asks the host to write a path into buffer (kHostPathChars characters, size kHostPathBytes) and
// returns its answer. The buffer always ends within its kHostPathChars characters, even when the
// host fills all of them.
[[nodiscard]] intptr_t CallHostForPath(HostOp op, HostChar (&buffer)[kHostPathChars],
                                       intptr_t p2 = 0);
