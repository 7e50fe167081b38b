// GetField answered from a track's fields and its knobs: the reported length, the whole buffer
// filled. Portable; runs on the thread that asks.
#include "AnswerField.h"

#include <algorithm>
#include <cstddef>

int AnswerField(const Track& track, std::u16string_view name, HostChar* buffer, int* length) {
    const auto value = track.fields.find(name);
    const bool found = value != track.fields.end();
    if (buffer == nullptr) {
        const auto forced = track.reportedLengths.find(name);
        if (forced != track.reportedLengths.end()) {
            *length = forced->second;
            return 1;
        }
        *length = found ? static_cast<int>(value->second.size()) : 0;
        return found ? 1 : 0;
    }
    if (!found || *length < 1) {
        return 0;
    }
    if (track.fillsWholeBuffer.find(name) != track.fillsWholeBuffer.end() &&
        !value->second.empty()) {
        for (int i = 0; i < *length; ++i) {
            buffer[i] = value->second[i % value->second.size()];
        }
        return 1;
    }
    const std::size_t count = std::min<std::size_t>(value->second.size(), *length - 1);
    std::copy_n(value->second.data(), count, buffer);
    buffer[count] = 0;
    return 1;
}
