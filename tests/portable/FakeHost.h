// A host for the native tests in the contract's own form: it answers HostService from the tracks
// that the test fills and hands out MediaInfo objects whose table has the real slot layout.
// One lives at a time, on the test's thread; it is the descriptor's host service while it lives.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/HostContract.h"

// Looked up by view, so that answering a field allocates nothing.
using FakeFields = std::map<std::u16string, std::u16string, std::less<>>;

// One playlist entry as the host knows it.
struct FakeTrack {
    FakeTrack(std::u16string path = {}, FakeFields fields = {})
        : path(std::move(path)), fields(std::move(fields)) {}

    std::u16string path;
    FakeFields fields;     // host field name -> value
    bool hasPath = true;   // false: GetTrackFile answers 0
    bool creatable = true; // false: CreateMediaInfo answers null
    bool readable = true;  // false: Read answers 0
    std::map<std::u16string, int, std::less<>> reportedLengths; // GetField's length with no buffer
    bool fillsWholeBuffer = false; // GetField repeats the value into every unit it is offered,
                                   // with no terminator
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
