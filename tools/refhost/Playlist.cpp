// Parsing of the playlist fixture. Format (docs/Developing.md, "Playlist fixtures"): sections
// [host] and [track], lines "key = value", '#' comments on lines of their own or after a line's
// text. Any error names the file and the line.
#include "Playlist.h"

#include <fstream>
#include <sstream>

namespace {

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The line up to a comment that follows its text: a '#' with white space on both sides (or
// the line's end after it). A '#' that touches another character is text, as in a path
// "C:\Music\#1\a.mp3" or a title "Vol. #2".
std::string WithoutComment(const std::string& line) {
    for (auto at = line.find('#'); at != std::string::npos; at = line.find('#', at + 1)) {
        const bool blankBefore = at == 0 || IsBlank(line[at - 1]);
        const bool blankAfter = at + 1 == line.size() || IsBlank(line[at + 1]);
        if (blankBefore && blankAfter) {
            return line.substr(0, at);
        }
    }
    return line;
}

class Parser {
  public:
    Parser(const std::string& fileName) : fileName(fileName) {}

    Playlist parse(const std::string& text) {
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            ++lineNumber;
            parseLine(Trim(line));
        }
        return playlist;
    }

  private:
    [[noreturn]] void fail(const std::string& reason) const {
        throw PlaylistError(fileName + ":" + std::to_string(lineNumber) + ": " + reason);
    }

    std::u16string decode(const std::string& value) const {
        std::u16string out;
        if (!DecodeUtf8(value, out)) {
            fail("text is not valid UTF-8");
        }
        return out;
    }

    int number(const std::string& value) const {
        try {
            std::size_t used = 0;
            const int result = std::stoi(value, &used);
            if (used == value.size()) {
                return result;
            }
        } catch (const std::exception&) {
        }
        fail("expected a whole number, got '" + value + "'");
    }

    bool yesNo(const std::string& value) const {
        if (value == "yes") {
            return true;
        }
        if (value == "no") {
            return false;
        }
        fail("expected yes or no, got '" + value + "'");
    }

    void parseLine(const std::string& whole) {
        if (whole.empty() || whole[0] == '#') {
            return;
        }
        const std::string line = Trim(WithoutComment(whole));
        if (line == "[host]") {
            section = Section::Host;
            return;
        }
        if (line == "[track]") {
            section = Section::Track;
            playlist.tracks.emplace_back();
            playlist.tracks.back().hasPath = false;
            return;
        }
        if (line[0] == '[') {
            fail("unknown section " + line);
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos) {
            fail("expected 'key = value'");
        }
        const std::string key = Trim(line.substr(0, equals));
        const std::string value = Trim(line.substr(equals + 1));
        if (key.empty()) {
            fail("missing key before '='");
        }
        switch (section) {
        case Section::None:
            fail("'" + key + "' stands before any [host] or [track] section");
        case Section::Host:
            hostKey(key, value);
            return;
        case Section::Track:
            trackKey(playlist.tracks.back(), key, value);
            return;
        }
    }

    void hostKey(const std::string& key, const std::string& value) {
        if (key == "current") {
            playlist.current = number(value);
        } else if (key == "not-ready-answers") {
            playlist.notReadyAnswers = number(value);
        } else if (key == "count") {
            playlist.countOverride = true;
            playlist.countValue = number(value);
        } else {
            fail("unknown host key '" + key + "'");
        }
    }

    void trackKey(Track& track, const std::string& key, const std::string& value) {
        if (key == "path") {
            track.hasPath = true;
            track.path = decode(value);
            if (track.mediaPath.empty()) {
                track.mediaPath = track.path;
            }
        } else if (key == "media-path") {
            track.mediaPath = decode(value);
        } else if (key == "readable") {
            track.readable = yesNo(value);
        } else if (key == "media-info") {
            track.creatable = yesNo(value);
        } else if (key[0] >= 'A' && key[0] <= 'Z') {
            track.fields[decode(key)] = decode(value);
        } else {
            fail("unknown track key '" + key + "' (host field names start with a capital)");
        }
    }

    enum class Section { None, Host, Track };

    std::string fileName;
    int lineNumber = 0;
    Section section = Section::None;
    Playlist playlist;
};

} // namespace

Playlist ParsePlaylist(const std::string& text, const std::string& fileName) {
    return Parser(fileName).parse(text);
}

Playlist LoadPlaylist(const std::string& fileName) {
    std::ifstream file(fileName, std::ios::binary);
    if (!file) {
        throw PlaylistError(fileName + ":0: cannot open the file");
    }
    std::ostringstream text;
    text << file.rdbuf();
    return ParsePlaylist(text.str(), fileName);
}

bool DecodeUtf8(const std::string& text, std::u16string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int extra = lead < 0x80           ? 0
                          : (lead >> 5) == 0x06 ? 1
                          : (lead >> 4) == 0x0E ? 2
                          : (lead >> 3) == 0x1E ? 3
                                                : -1;
        if (extra < 0 || text.size() - i <= static_cast<std::size_t>(extra)) {
            return false;
        }
        char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next >> 6) != 2) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        i += extra + 1;
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return true;
}
