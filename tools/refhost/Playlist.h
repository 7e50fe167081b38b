// The playlist fixture the reference host answers from: the tracks with their host fields and
// the knobs that make the host misbehave on purpose. Parsed from a small UTF-8 text file.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// Host field name -> value, looked up by view so that answering a field allocates nothing.
using TrackFields = std::map<std::u16string, std::u16string, std::less<>>;

// One playlist entry as the host knows it; AnswerField (tests/portable) answers GetField from it.
struct Track {
    bool hasPath = true;       // false: GetTrackFile fails for this entry
    std::u16string path;       // what GetTrackFile writes
    std::u16string mediaPath;  // what the media object's GetMediaPath gives (default: path)
    bool creatable = true;     // false: CreateMediaInfo gives null
    bool readable = true;      // false: Read fails
    bool unterminated = false; // GetTrackFile fills all kHostPathChars with no terminator
    TrackFields fields;
    std::map<std::u16string, int, std::less<>> reportedLengths; // the length GetField reports
    // GetField repeats these fields' values into every unit of the buffer it is given, with no
    // terminator: a tag that grew after its length was asked.
    std::set<std::u16string, std::less<>> fillsWholeBuffer;
};

struct Playlist {
    std::vector<Track> tracks;
    int current = -1;           // index of the current track; -1: none
    int notReadyAnswers = 0;    // IsPlaylistInfoReady answers 0 this many times; -1: forever
    bool countOverride = false; // when set, GetPlaylistCount answers countValue
    int countValue = 0;
};

// A fixture that cannot be read; what() is "file:line: reason".
class PlaylistError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

Playlist ParsePlaylist(const std::string& text, const std::string& fileName);
Playlist LoadPlaylist(const std::string& fileName);

// UTF-8 to UTF-16; false for malformed input.
bool DecodeUtf8(const std::string& text, std::u16string& out);
