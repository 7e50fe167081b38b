// GetField as a host answers it from one playlist entry: shared by the native tests' fake host
// and the reference host, so that both answer alike. Runs on the thread that asks.
#pragma once

#include <string_view>

#include "Playlist.h"
#include "host/HostContract.h"

// With no buffer: the value's length in *length (or the track's reported length for the field),
// nonzero when the field has a value or a reported length. With a buffer of *length units: as
// much of the value as fits before a terminating zero, or every unit filled without one for the
// track's fillsWholeBuffer fields; 0 for a field without value or a length below 1.
int AnswerField(const Track& track, std::u16string_view name, HostChar* buffer, int* length);
