// A host for the native tests in the contract's own form: it answers HostService from the tracks
// that the test fills and hands out MediaInfo objects whose table has the real slot layout.
// One lives at a time, on the test's thread; it is the descriptor's host service while it lives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Playlist.h"
#include "host/HostContract.h"

// One playlist entry as the host knows it, made from its path and fields; GetField answers
// from it as the reference host does (AnswerField).
struct FakeTrack : Track {
    FakeTrack(std::u16string path = {}, TrackFields fields = {}) {
        this->path = std::move(path);
        this->fields = std::move(fields);
    }
};

struct FakeHostCall {
    intptr_t op;
    intptr_t p1;
    intptr_t p2;
};

struct FakeFieldCall {
    std::u16string name;
    bool withBuffer;
    int length; // as passed in
};

struct FakeMedia;

class FakeHost {
  public:
    FakeHost();  // installs itself as gDescriptor.hostService
    ~FakeHost(); // puts the previous service back
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    // What HostService answers: GetTrackFile, GetPlaylistCount, IsPlaylistInfoReady (always
    // ready) and CreateMediaInfo, which finds the first entry with a path equal to the one given
    // and answers null for an unknown path. Every other op answers 0.
    intptr_t serve(intptr_t op, intptr_t buffer, intptr_t p1, intptr_t p2);

    // What the host answers from; tests set these freely.
    std::vector<FakeTrack> tracks; // the playlist's entries, in order
    int current = -1;              // index of the current track; -1: none
    bool mediaPathNull = false;    // GetMediaPath answers null
    bool recordFieldCalls = true;  // false: GetField keeps no log (and so allocates nothing)

    // What the plug-in asked.
    std::vector<FakeHostCall> calls;         // every HostService call, in order
    std::vector<std::u16string> createPaths; // the path given to each CreateMediaInfo
    std::vector<FakeFieldCall> fieldCalls;
    int created = 0;           // MediaInfo objects handed out
    int released = 0;          // Release calls, a second one on the same object included
    int callsAfterRelease = 0; // calls of any slot on an object already released

  private:
    std::vector<std::unique_ptr<FakeMedia>> media; // kept to the end: late calls are counted
    HostServiceFn previousService;
    FakeHost* previousHost;
};
