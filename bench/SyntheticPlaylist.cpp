// The synthetic playlist: made-up artists, albums and titles drawn by a fixed pseudo-random
// sequence, so that every run and every writer gets the same texts. About 5% of the texts need
// escaping and about 20% hold non-ASCII text, a few of them emoji. Runs on the benchmark's thread.
#include "SyntheticPlaylist.h"

#include <limits>
#include <stdexcept>

#include "files/Utf8.h"

namespace {

// Word pools by kind; each text of album, creator and title is one word of a kind and one plain.
constexpr std::u16string_view kPlain[] = {
    u"Quiet Rooms",   u"Marla Keene", u"Northbound", u"Silver Lake",  u"Ada Frost",
    u"Paper Engines", u"Low Tide",    u"Harbour",    u"Glass Canyon", u"Ember",
    u"Winter Static", u"Long Road",   u"Blue Hour",  u"Copper Field", u"Midnight",
    u"Slow Rivers",   u"Hollow Pine", u"Red Signal", u"Open Water",   u"Last Train"};
constexpr std::u16string_view kEscaped[] = {u"Salt & Pepper",  u"Rock 'n' Roll", u"<Untitled>",
                                            u"\"Live\" Takes", u"Smith & Sons",  u"Don't Stop",
                                            u"A > B",          u"R&B Nights"};
constexpr std::u16string_view kNonAscii[] = {
    u"\u00C9mile Dubois",
    u"Zo\u00EB \u00C5kerlund",
    u"J\u00FCrgen Wei\u00DF",
    u"\u0141ucja Wr\u00F3bel",
    u"\u0421\u0435\u0434\u044C\u043C\u043E\u0439 \u0434\u0435\u043D\u044C",
    u"\u6771\u4EAC\u30CA\u30A4\u30C8",
    u"Ni\u00F1o Azul",
    u"\u00D8rsted Kvartett",
    u"Caf\u00E9 Noir",
    u"\u039E\u03AD\u03BD\u03B9\u03B1"};
constexpr std::u16string_view kEmoji[] = {u"Night Drive \U0001F319", u"\U0001F3B5 Loops",
                                          u"Fire \U0001F525 Dance", u"Heart \U0001F49C Beat"};

// Per thousand, for each of album, creator and title (emoji count as non-ASCII). The path is made
// of all three, so it shares their kinds; the track number and duration are digits only.
constexpr std::uint64_t kEscapedPerMille = 50;
constexpr std::uint64_t kNonAsciiPerMille = 220;
constexpr std::uint64_t kEmojiPerMille = 40;

// SplitMix64: small, fast and the same on every machine.
class Sequence {
  public:
    std::uint64_t next() noexcept {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint64_t below(std::uint64_t bound) noexcept { return next() % bound; }

    template <std::size_t N>
    std::u16string_view pick(const std::u16string_view (&pool)[N]) noexcept {
        return pool[below(N)];
    }

  private:
    std::uint64_t state = 20260101;
};

std::u16string Name(Sequence& sequence) {
    const std::uint64_t kind = sequence.below(1000);
    std::u16string text;
    if (kind < kEscapedPerMille) {
        text = sequence.pick(kEscaped);
    } else if (kind < kEscapedPerMille + kEmojiPerMille) {
        text = sequence.pick(kEmoji);
    } else if (kind < kEscapedPerMille + kNonAsciiPerMille) {
        text = sequence.pick(kNonAscii);
    } else {
        text = sequence.pick(kPlain);
    }
    text += u' ';
    text += sequence.pick(kPlain);
    return text;
}

std::u16string Digits(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

void Count(TextShares& shares, std::u16string_view text) {
    bool escaped = false;
    bool nonAscii = false;
    bool emoji = false;
    for (const char16_t unit : text) {
        escaped = escaped || std::u16string_view(u"&<>\"'").find(unit) != std::u16string_view::npos;
        nonAscii = nonAscii || unit >= 0x80;
        emoji = emoji || (unit >= 0xD800 && unit <= 0xDFFF);
    }
    ++shares.texts;
    shares.escaped += escaped;
    shares.nonAscii += nonAscii;
    shares.emoji += emoji;
}

std::uint32_t Offset(std::size_t size) {
    if (size > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("synthetic playlist too large");
    }
    return static_cast<std::uint32_t>(size);
}

} // namespace

SyntheticPlaylist::SyntheticPlaylist(std::size_t trackCount) : tracks(trackCount) {
    Sequence sequence;
    constexpr std::size_t kRoughUnitsPerTrack = 150;
    chars16.reserve(trackCount * kRoughUnitsPerTrack);
    chars8.reserve(trackCount * (kRoughUnitsPerTrack + kTrackFieldCount));
    starts16.reserve(trackCount * kTrackFieldCount + 1);
    starts8.reserve(trackCount * kTrackFieldCount + 1);

    std::array<std::u16string, kTrackFieldCount> fields;
    for (std::size_t track = 0; track < trackCount; ++track) {
        const std::uint64_t number = 1 + sequence.below(20);
        fields[1] = Name(sequence); // album
        fields[2] = Name(sequence); // creator
        fields[3] = Name(sequence); // title
        fields[4] = Digits(number);
        fields[5] = Digits(60000 + sequence.below(540000)); // milliseconds
        fields[0] = u"C:\\Music\\" + fields[2] + u"\\" + fields[1] + u"\\" +
                    (number < 10 ? u"0" : u"") + fields[4] + u" " + fields[3] + u".mp3";
        for (const std::u16string& field : fields) {
            starts16.push_back(Offset(chars16.size()));
            chars16 += field;
            starts8.push_back(Offset(chars8.size()));
            AppendUtf8(chars8, field);
            chars8 += '\0';
            Count(counted, field);
        }
    }
    starts16.push_back(Offset(chars16.size()));
    starts8.push_back(Offset(chars8.size()));
    chars16.shrink_to_fit();
    chars8.shrink_to_fit();
}
