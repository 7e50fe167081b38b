// How the host answers HostService: each operation is recorded, may be held on request, and is
// answered from the playlist fixture and the host's other answers. The plug-in calls it from
// its user-interface thread and from its job threads, so what it shares is taken under the lock.
#include <algorithm>

#include "RefHost_win.h"

namespace {

std::u16string TextAt(intptr_t address) {
    const auto* text = reinterpret_cast<const HostChar*>(address);
    return text != nullptr ? std::u16string(text) : std::u16string();
}

// Copies text into a host-style buffer of byteSize bytes, cut to fit with its terminator.
void CopyOut(intptr_t buffer, intptr_t byteSize, const std::u16string& text) {
    const auto capacity = static_cast<std::size_t>(byteSize / 2);
    if (buffer == 0 || capacity == 0) {
        return;
    }
    auto* out = reinterpret_cast<HostChar*>(buffer);
    const std::size_t count = std::min(text.size(), capacity - 1);
    std::copy_n(text.data(), count, out);
    out[count] = 0;
}

bool AllZero(intptr_t buffer, intptr_t byteSize) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer);
    return buffer != 0 &&
           std::all_of(bytes, bytes + byteSize, [](unsigned char b) { return b == 0; });
}

} // namespace

intptr_t BRENVO_CALL RefHost::HostServiceEntry(intptr_t op, intptr_t buffer, intptr_t p1,
                                               intptr_t p2) {
    return gHost->service(op, buffer, p1, p2);
}

void RefHost::holdCalls(HostOp op) {
    std::lock_guard<std::mutex> guard(lock);
    heldOp = static_cast<intptr_t>(op);
}

void RefHost::releaseHeldCalls() {
    {
        std::lock_guard<std::mutex> guard(lock);
        heldOp = 0;
    }
    heldRelease.notify_all();
}

int RefHost::heldCalls() const {
    std::lock_guard<std::mutex> guard(lock);
    return held;
}

intptr_t RefHost::service(intptr_t op, intptr_t buffer, intptr_t p1, intptr_t p2) {
    HostCall call{op,
                  buffer,
                  p1,
                  p2,
                  {},
                  p1 == kHostPathBytes && AllZero(buffer, p1),
                  GetCurrentThreadId(),
                  0,
                  GetTickCount()};
    // Asked only where a job starts: under Wine each answer is a round trip to the server.
    if (op == static_cast<intptr_t>(HostOp::IsPlaylistInfoReady) ||
        op == static_cast<intptr_t>(HostOp::GetPlaylistCount)) {
        call.threadPriority = GetThreadPriority(GetCurrentThread());
    }
    switch (static_cast<HostOp>(op)) {
    case HostOp::AddPluginMenuItem:
    case HostOp::SetPluginMenuItemFlags:
        call.bufferZeroed = false;
        if (p2 > 0xFFFF) {
            call.text = TextAt(p2);
        }
        break;
    case HostOp::CreateMediaInfo:
        call.text = TextAt(buffer);
        break;
    default:
        break;
    }
    record(call);
    if (answers.failAllocationAfter != 0 && op == answers.failAllocationAfter) {
        FailNextAllocationIfInInit();
    }
    {
        std::unique_lock<std::mutex> guard(lock);
        if (heldOp != 0 && op == heldOp) {
            ++held;
            heldRelease.wait(guard, [this] { return heldOp == 0; });
            --held;
        }
    }

    switch (static_cast<HostOp>(op)) {
    case HostOp::GetPlayerWindow:
        return answers.givePlayerWindow ? reinterpret_cast<intptr_t>(playerWindow) : 0;
    case HostOp::GetPlaylistCount:
        return playlist.countOverride ? playlist.countValue
                                      : static_cast<intptr_t>(playlist.tracks.size());
    case HostOp::GetPreferencesWindow:
        return reinterpret_cast<intptr_t>(answers.preferencesWindow);
    case HostOp::IsPlaylistInfoReady: {
        std::lock_guard<std::mutex> guard(lock);
        if (notReadyLeft == 0) {
            return 1;
        }
        if (notReadyLeft > 0) {
            --notReadyLeft;
        }
        return 0;
    }
    case HostOp::GetTrackFile: {
        const int index = p2 == -1 ? playlist.current : static_cast<int>(p2);
        if (index < 0 || index >= static_cast<int>(playlist.tracks.size())) {
            return 0;
        }
        const Track& track = playlist.tracks[index];
        if (!track.hasPath) {
            return 0;
        }
        if (track.unterminated) {
            auto* out = reinterpret_cast<HostChar*>(buffer);
            for (intptr_t i = 0; i < p1 / 2; ++i) {
                out[i] = track.path.empty() ? u'x' : track.path[i % track.path.size()];
            }
            return 1;
        }
        CopyOut(buffer, p1, track.path);
        return 1;
    }
    case HostOp::GetIniFilePath:
        if (answers.giveIniPath) {
            CopyOut(buffer, p1, answers.iniPath);
        }
        return 1;
    case HostOp::GetDefaultFolder:
        if (answers.giveDefaultFolder) {
            CopyOut(buffer, p1, answers.defaultFolder);
        }
        return 1;
    case HostOp::GetLegacyDefaultFolder:
        if (answers.giveDefaultFolder) {
            CopyOut(buffer, p1, answers.legacyFolder);
        }
        return 1;
    case HostOp::CreateMediaInfo:
        return createMediaInfo(reinterpret_cast<const HostChar*>(buffer));
    default:
        return 0;
    }
}
