// The native tests' host: HostService and the MediaInfo slots answered from the test's tracks,
// with a log of what was asked. Runs on the test's thread.
#include "FakeHost.h"

#include <algorithm>
#include <string_view>

#include "AnswerField.h"
#include "host/Host.h"

struct FakeMedia : MediaInfo {
    FakeHost* host;
    std::size_t entry; // index in the host's tracks
    std::u16string path;
    bool released;
};

namespace {

FakeHost* gFakeHost = nullptr;

intptr_t BRENVO_CALL FakeService(intptr_t op, intptr_t buffer, intptr_t p1, intptr_t p2) {
    return gFakeHost != nullptr ? gFakeHost->serve(op, buffer, p1, p2) : 0;
}

// The object's entry; null once the test has shortened the playlist under it.
const FakeTrack* TrackOf(MediaInfo* self) {
    FakeMedia* const media = static_cast<FakeMedia*>(self);
    if (media->released) {
        ++media->host->callsAfterRelease;
    }
    const std::vector<FakeTrack>& tracks = media->host->tracks;
    return media->entry < tracks.size() ? &tracks[media->entry] : nullptr;
}

void BRENVO_CALL Release(MediaInfo* self) {
    FakeMedia* const media = static_cast<FakeMedia*>(self);
    (void)TrackOf(self); // only to count a call after the release
    media->released = true;
    ++media->host->released;
}

const HostChar* BRENVO_CALL GetMediaPath(MediaInfo* self) {
    (void)TrackOf(self); // only to count a call after the release
    FakeMedia* const media = static_cast<FakeMedia*>(self);
    return media->host->mediaPathNull ? nullptr : media->path.c_str();
}

int BRENVO_CALL Read(MediaInfo* self) {
    const FakeTrack* const track = TrackOf(self);
    return track != nullptr && track->readable ? 1 : 0;
}

// As the reference host does it (AnswerField), from the object's entry; 0 for an entry the
// test has taken away.
int BRENVO_CALL GetField(MediaInfo* self, const HostChar* name, HostChar* buffer, int* length) {
    const FakeTrack* const track = TrackOf(self);
    FakeHost& host = *static_cast<FakeMedia*>(self)->host;
    const std::u16string_view key = name != nullptr ? name : u"";
    if (host.recordFieldCalls) {
        host.fieldCalls.push_back({std::u16string(key), buffer != nullptr, *length});
    }
    if (track == nullptr) {
        if (buffer == nullptr) {
            *length = 0;
        }
        return 0;
    }
    return AnswerField(*track, key, buffer, length);
}

const MediaInfoTable kFakeTable = {Release, GetMediaPath, {}, Read, {}, GetField};

} // namespace

FakeHost::FakeHost() : previousService(gDescriptor.hostService), previousHost(gFakeHost) {
    gFakeHost = this;
    gDescriptor.hostService = FakeService;
}

FakeHost::~FakeHost() {
    gDescriptor.hostService = previousService;
    gFakeHost = previousHost;
}

intptr_t FakeHost::serve(intptr_t op, intptr_t buffer, intptr_t p1, intptr_t p2) {
    calls.push_back({op, p1, p2});
    switch (static_cast<HostOp>(op)) {
    case HostOp::GetPlaylistCount:
        return static_cast<intptr_t>(tracks.size());
    case HostOp::IsPlaylistInfoReady:
        return 1;
    case HostOp::GetTrackFile: {
        const intptr_t index = p2 == -1 ? current : p2;
        const std::size_t room = p1 > 0 ? static_cast<std::size_t>(p1) / sizeof(HostChar) : 0;
        if (index < 0 || static_cast<std::size_t>(index) >= tracks.size() ||
            !tracks[index].hasPath || buffer == 0 || room == 0) {
            return 0;
        }
        const std::u16string& path = tracks[index].path;
        HostChar* const out = reinterpret_cast<HostChar*>(buffer);
        const std::size_t count = std::min(path.size(), room - 1);
        std::copy_n(path.data(), count, out);
        out[count] = 0;
        return 1;
    }
    case HostOp::CreateMediaInfo: {
        const HostChar* const given = reinterpret_cast<const HostChar*>(buffer);
        createPaths.emplace_back(given != nullptr ? given : u"");
        const auto track = std::find_if(tracks.begin(), tracks.end(), [&](const FakeTrack& t) {
            return t.hasPath && t.path == createPaths.back();
        });
        if (track == tracks.end() || !track->creatable) {
            return 0;
        }
        const std::size_t entry = static_cast<std::size_t>(track - tracks.begin());
        media.push_back(std::make_unique<FakeMedia>(
            FakeMedia{{&kFakeTable}, this, entry, createPaths.back(), false}));
        ++created;
        return reinterpret_cast<intptr_t>(static_cast<MediaInfo*>(media.back().get()));
    }
    default:
        return 0;
    }
}
