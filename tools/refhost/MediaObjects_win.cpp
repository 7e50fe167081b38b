// The media objects the host hands out for CreateMediaInfo: their table of functions, what each
// slot answers from the track, and the count of creations and releases that the tests compare.
// Called from the plug-in's job threads and its user-interface thread, so the counts are kept
// under the lock.
#include "AnswerField.h"
#include "RefHost_win.h"

namespace {

void BRENVO_CALL MediaRelease(MediaInfo* self) {
    gHost->releaseMedia(reinterpret_cast<RefHost::MediaObject*>(self));
}

const HostChar* BRENVO_CALL MediaPath(MediaInfo* self) {
    return reinterpret_cast<RefHost::MediaObject*>(self)->track->mediaPath.c_str();
}

int BRENVO_CALL MediaRead(MediaInfo* self) {
    return reinterpret_cast<RefHost::MediaObject*>(self)->track->readable ? 1 : 0;
}

int BRENVO_CALL MediaField(MediaInfo* self, const HostChar* name, HostChar* buffer, int* length) {
    return gHost->getField(reinterpret_cast<RefHost::MediaObject*>(self), name, buffer, length);
}

const MediaInfoTable kMediaTable = {MediaRelease, MediaPath, {}, MediaRead, {}, MediaField};

} // namespace

intptr_t RefHost::createMediaInfo(const HostChar* path) {
    const auto found = trackByPath.find(path != nullptr ? path : u"");
    if (found == trackByPath.end() || !playlist.tracks[found->second].creatable) {
        return 0;
    }
    const Track* const track = &playlist.tracks[found->second];
    auto object = std::make_unique<MediaObject>(MediaObject{{&kMediaTable}, track, false});
    MediaInfo* const handed = &object->base;
    std::lock_guard<std::mutex> guard(lock);
    media.push_back(std::move(object));
    return reinterpret_cast<intptr_t>(handed);
}

void RefHost::releaseMedia(MediaObject* object) {
    std::lock_guard<std::mutex> guard(lock);
    if (quitDone) {
        lateCall = true;
    }
    if (object->released) {
        ++releasedTwice;
        return;
    }
    object->released = true;
    ++released;
}

int RefHost::getField(MediaObject* object, const HostChar* name, HostChar* buffer, int* length) {
    const std::u16string key = name != nullptr ? name : u"";
    {
        std::lock_guard<std::mutex> guard(lock);
        if (quitDone) {
            lateCall = true;
        }
        if (answers.recordCalls) {
            fieldLog.push_back({key, buffer != nullptr, *length});
        }
    }
    return AnswerField(*object->track, key, buffer, length);
}

int RefHost::mediaInfoCreated() const {
    std::lock_guard<std::mutex> guard(lock);
    return static_cast<int>(media.size());
}

int RefHost::mediaInfoReleased() const {
    std::lock_guard<std::mutex> guard(lock);
    return released;
}

int RefHost::mediaInfoReleasedTwice() const {
    std::lock_guard<std::mutex> guard(lock);
    return releasedTwice;
}
