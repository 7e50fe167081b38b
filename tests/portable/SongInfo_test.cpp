// The song information record against the fake host: which field each accessor asks for, the
// empty-string rules, the growth and reuse of the one buffer (allocations counted here by
// replacing the global allocation functions) and the release of the host object.
#include <array>
#include <climits>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "FakeSongs.h"
#include "track/SongInfo.h"

namespace {

int gAllocations = 0;              // every global operator new so far
bool gRefuseNothrowArrays = false; // the nothrow array form answers null while set

void* Allocate(std::size_t size) noexcept {
    ++gAllocations;
    return std::malloc(size != 0 ? size : 1);
}

void* AllocateOrThrow(std::size_t size) {
    void* const block = Allocate(size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

} // namespace

void* operator new(std::size_t size) {
    return AllocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return gRefuseNothrowArrays ? nullptr : Allocate(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}

namespace {

using Accessor = const HostChar* (SongInfo::*)() noexcept;

// A text that may be null, as a string that can be compared and printed.
std::u16string Text(const HostChar* text) {
    return text != nullptr ? text : u"(null)";
}

std::string Ascii(std::u16string_view text) {
    return std::string(text.begin(), text.end());
}

// Every accessor, the host field it asks for (none for the path) and its answer for FullSong.
const struct {
    const char* label;
    Accessor accessor;
    const char16_t* field;
    const char16_t* expected;
} kAccessors[] = {
    {"GetArtist", &SongInfo::GetArtist, u"ArtistTrack", u"The Artist"},
    {"GetAlbum", &SongInfo::GetAlbum, u"TitleAlbum", u"Blue Album"},
    {"GetBitrate", &SongInfo::GetBitrate, u"Bitrate", u"320"},
    {"GetComment", &SongInfo::GetComment, u"Comment", u"Live take"},
    {"GetComposer", &SongInfo::GetComposer, u"Composer", u"A. Composer"},
    {"GetFilePath", &SongInfo::GetFilePath, nullptr, kSongPath},
    {"GetContentType", &SongInfo::GetContentType, u"ContentType", u"audio/mpeg"},
    {"GetGenre", &SongInfo::GetGenre, u"GenreTrack", u"Jazz"},
    {"GetDurationSeconds", &SongInfo::GetDurationSeconds, u"DurationMS", u"215"},
    {"GetDurationMs", &SongInfo::GetDurationMs, u"DurationMS", u"215733"},
    {"GetRating", &SongInfo::GetRating, u"Rating", u"4"},
    {"GetTitle", &SongInfo::GetTitle, u"TitleTrack", u"Intro"},
    {"GetTrackNumber", &SongInfo::GetTrackNumber, u"TrackNumber", u"1"},
    {"GetYear", &SongInfo::GetYear, u"YearTrack", u"1999"},
};

TEST(SongInfoFields, EachAccessorAsksForItsFieldTwice) {
    FakeHost host;
    host.tracks = {FullSong()};
    SongInfo song(kSongPath);
    ASSERT_TRUE(song.IsValid());
    for (const auto& c : kAccessors) {
        SCOPED_TRACE(c.label);
        host.fieldCalls.clear();
        EXPECT_EQ(Text((song.*c.accessor)()), c.expected);
        if (c.field == nullptr) {
            EXPECT_TRUE(host.fieldCalls.empty());
            continue;
        }
        ASSERT_EQ(host.fieldCalls.size(), 2u);
        EXPECT_EQ(host.fieldCalls[0].name, c.field);
        EXPECT_FALSE(host.fieldCalls[0].withBuffer);
        EXPECT_EQ(host.fieldCalls[0].length, 0);
        EXPECT_EQ(host.fieldCalls[1].name, c.field);
        EXPECT_TRUE(host.fieldCalls[1].withBuffer);
        EXPECT_EQ(host.fieldCalls[1].length, 4096);
    }
}

TEST(SongInfoFields, FieldWithoutValueAfterAnotherReadsEmpty) {
    const struct {
        const char* label;
        bool hasValue;
        int reportedLength; // 0: the value's own
    } cases[] = {
        {"no such field", false, 0},
        {"empty value", true, 0},
        {"length reported, value not given", false, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FakeHost host;
        host.tracks = {{kSongPath, {{u"TitleAlbum", u"Blue Album"}}}};
        if (c.hasValue) {
            host.tracks[0].fields[u"Comment"] = u"";
        }
        if (c.reportedLength != 0) {
            host.tracks[0].reportedLengths[u"Comment"] = c.reportedLength;
        }
        SongInfo song(kSongPath);
        EXPECT_EQ(Text(song.GetAlbum()), u"Blue Album");
        EXPECT_EQ(Text(song.GetComment()), u"");
        EXPECT_EQ(Text(song.GetAlbum()), u"Blue Album");
    }
}

TEST(SongInfoFields, FirstQueryWithoutValueMakesNoBuffer) {
    const struct {
        const char* label;
        bool forced;
        int reportedLength;
    } cases[] = {
        {"no such field", false, 0}, {"0", true, 0}, {"-1", true, -1}, {"-5", true, -5},
        {"INT_MIN", true, INT_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FakeHost host;
        host.tracks = {{kSongPath, {}}};
        if (c.forced) {
            host.tracks[0].reportedLengths[u"Comment"] = c.reportedLength;
        }
        SongInfo song(kSongPath);
        EXPECT_EQ(Text(song.GetComment()), u"");
        EXPECT_EQ(song.Capacity(), 0u);
        ASSERT_EQ(host.fieldCalls.size(), 1u);
        EXPECT_FALSE(host.fieldCalls[0].withBuffer);
        EXPECT_EQ(host.fieldCalls[0].length, 0);
    }
}

TEST(SongInfoFields, DurationSecondsCutsTheLastThreeCharacters) {
    const struct {
        const char16_t* milliseconds;
        const char16_t* seconds;
    } cases[] = {
        {u"1000", u"1"}, {u"999", u""},     {u"0", u""},         {u"", u""},
        {u"1999", u"1"}, {u"59999", u"59"}, {u"123456", u"123"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Ascii(c.milliseconds));
        FakeHost host;
        host.tracks = {{kSongPath, {{u"DurationMS", c.milliseconds}}}};
        SongInfo song(kSongPath);
        EXPECT_EQ(Text(song.GetDurationSeconds()), c.seconds);
        EXPECT_EQ(Text(song.GetDurationMs()), c.milliseconds); // asked anew, not the cut text
    }
}

TEST(SongInfoFields, FilePathComesFromTheObjectNotTheBuffer) {
    FakeHost host;
    host.tracks = {FullSong()};
    SongInfo song(kSongPath);
    EXPECT_EQ(Text(song.GetFilePath()), kSongPath);
    EXPECT_EQ(song.Capacity(), 0u);
    EXPECT_TRUE(host.fieldCalls.empty());
    host.mediaPathNull = true;
    EXPECT_EQ(Text(song.GetFilePath()), u"");
}

TEST(SongInfoBuffer, GrowsInStepsOf4096AboveTheLength) {
    const struct {
        int length;
        std::uint32_t capacity;
    } cases[] = {{1, 4096}, {4095, 4096}, {4096, 8192}, {8191, 8192}, {8192, 12288}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        FakeHost host;
        const std::u16string value(c.length, u'c');
        host.tracks = {{kSongPath, {{u"Comment", value}}}};
        SongInfo song(kSongPath);
        EXPECT_EQ(Text(song.GetComment()), value);
        EXPECT_EQ(song.Capacity(), c.capacity);
        ASSERT_EQ(host.fieldCalls.size(), 2u);
        EXPECT_EQ(host.fieldCalls[1].length, static_cast<int>(c.capacity));
    }
}

// A buffer made for a shorter value is grown for a later one whose length equals its capacity:
// offered only as many characters as the value has, the host could not add the terminator.
TEST(SongInfoBuffer, ValueAsLongAsTheBufferGrowsItFirst) {
    const struct {
        int first;
        int second;
        std::uint32_t capacity;
    } cases[] = {{100, 4096, 8192}, {5000, 8192, 12288}, {4095, 4095, 4096}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        FakeHost host;
        const std::u16string album(c.first, u'a');
        const std::u16string comment(c.second, u'c');
        host.tracks = {{kSongPath, {{u"TitleAlbum", album}, {u"Comment", comment}}}};
        SongInfo song(kSongPath);
        EXPECT_EQ(Text(song.GetAlbum()), album);
        EXPECT_EQ(Text(song.GetComment()), comment);
        EXPECT_EQ(song.Capacity(), c.capacity);
        ASSERT_EQ(host.fieldCalls.size(), 4u);
        EXPECT_GT(host.fieldCalls[3].length, c.second);
    }
}

TEST(SongInfoBuffer, HostFillingTheWholeBufferGivesAValueEndingAtItsLastUnit) {
    const struct {
        const char* label;
        int reported; // the length the host gives before the fill
    } cases[] = {
        {"value grew after its length was asked", 5},
        {"length as the value, filled to the end", 4},
        {"length one step up", 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FakeHost host;
        host.tracks = {{kSongPath, {{u"TitleTrack", u"Grow"}}}};
        host.tracks[0].reportedLengths[u"TitleTrack"] = c.reported;
        host.tracks[0].fillsWholeBuffer = {u"TitleTrack"};
        SongInfo song(kSongPath);
        const std::u16string title = Text(song.GetTitle());
        const std::size_t capacity = song.Capacity();
        ASSERT_GE(capacity, 4096u);
        ASSERT_EQ(title.size(), capacity - 1);
        EXPECT_EQ(title.substr(0, 9), u"GrowGrowG");
        EXPECT_EQ(title.substr(title.size() - 3), u"Gro"); // 4095 and 8191 are 3 past a whole cycle
    }
}

TEST(SongInfoBuffer, GrownBufferServesShorterValuesAndNeverShrinks) {
    FakeHost host;
    host.recordFieldCalls = false; // so that only the record allocates
    const std::u16string comment(4096, u'c');
    const std::u16string album(100, u'a');
    const std::u16string composer(9000, u'm');
    host.tracks = {
        {kSongPath, {{u"Comment", comment}, {u"TitleAlbum", album}, {u"Composer", composer}}}};
    SongInfo song(kSongPath);
    EXPECT_EQ(Text(song.GetComment()), comment);
    EXPECT_EQ(song.Capacity(), 8192u);

    const int before = gAllocations;
    const bool albumRead = song.GetAlbum() == std::u16string_view(album);
    const bool commentRead = song.GetComment() == std::u16string_view(comment);
    const int made = gAllocations - before;
    EXPECT_EQ(made, 0);
    EXPECT_TRUE(albumRead);
    EXPECT_TRUE(commentRead);
    EXPECT_EQ(song.Capacity(), 8192u);

    EXPECT_EQ(Text(song.GetComposer()), composer);
    EXPECT_EQ(song.Capacity(), 12288u);
    EXPECT_EQ(Text(song.GetAlbum()), album);
    EXPECT_EQ(song.Capacity(), 12288u);
}

TEST(SongInfoBuffer, ReadingEverySongFieldAllocatesOnce) {
    FakeHost host;
    host.recordFieldCalls = false;
    host.tracks = {FullSong()};
    SongInfo song(kSongPath);
    std::array<bool, std::size(kAccessors)> answered{};

    const int before = gAllocations;
    for (std::size_t i = 0; i < answered.size(); ++i) {
        answered[i] =
            std::u16string_view((song.*kAccessors[i].accessor)()) == kAccessors[i].expected;
    }
    const int made = gAllocations - before;

    EXPECT_EQ(made, 1);
    for (std::size_t i = 0; i < answered.size(); ++i) {
        EXPECT_TRUE(answered[i]) << kAccessors[i].label;
    }
}

TEST(SongInfoBuffer, LengthTooLargeToOfferReadsEmpty) {
    for (const int length : {INT_MAX, 0x7ffff000}) {
        SCOPED_TRACE(length);
        FakeHost host;
        host.tracks = {{kSongPath, {{u"Comment", u"c"}, {u"TitleAlbum", u"Blue Album"}}}};
        host.tracks[0].reportedLengths[u"Comment"] = length;
        SongInfo song(kSongPath);

        EXPECT_EQ(Text(song.GetComment()), u"");
        EXPECT_EQ(song.Capacity(), 0u);
        EXPECT_EQ(host.fieldCalls.size(), 1u); // nothing offered to the host

        EXPECT_EQ(Text(song.GetAlbum()), u"Blue Album");
        EXPECT_EQ(Text(song.GetComment()), u"");
        EXPECT_EQ(song.Capacity(), 4096u);
        EXPECT_EQ(Text(song.GetAlbum()), u"Blue Album");
    }
}

TEST(SongInfoBuffer, BufferThatCannotBeMadeReadsEmptyAndKeepsTheOldOne) {
    FakeHost host;
    host.tracks = {
        {kSongPath, {{u"TitleAlbum", u"Blue Album"}, {u"Comment", std::u16string(5000, u'c')}}}};
    SongInfo song(kSongPath);

    gRefuseNothrowArrays = true;
    const std::u16string_view refusedFirst = song.GetAlbum();
    gRefuseNothrowArrays = false;
    EXPECT_TRUE(refusedFirst.empty());
    EXPECT_EQ(song.Capacity(), 0u);

    EXPECT_EQ(Text(song.GetAlbum()), u"Blue Album");
    gRefuseNothrowArrays = true;
    const std::u16string_view refusedLarger = song.GetComment();
    gRefuseNothrowArrays = false;
    EXPECT_TRUE(refusedLarger.empty());
    EXPECT_EQ(song.Capacity(), 4096u);
    EXPECT_EQ(Text(song.GetAlbum()), u"Blue Album");

    EXPECT_EQ(Text(song.GetComment()), std::u16string(5000, u'c'));
    EXPECT_EQ(song.Capacity(), 8192u);
}

TEST(SongInfoLifetime, CloseAndDestructionReleaseTheObjectOnce) {
    FakeHost host;
    host.tracks = {FullSong()};
    {
        SongInfo song(kSongPath);
        EXPECT_EQ(Text(song.GetAlbum()), u"Blue Album");
        song.Close();
        EXPECT_EQ(host.released, 1);
        EXPECT_FALSE(song.IsValid());
        EXPECT_EQ(song.Capacity(), 0u);
        song.Close();
        EXPECT_EQ(host.released, 1);

        host.fieldCalls.clear();
        EXPECT_EQ(Text(song.GetAlbum()), u"");
        EXPECT_EQ(Text(song.GetFilePath()), u"");
        EXPECT_TRUE(host.fieldCalls.empty());
    }
    EXPECT_EQ(host.released, 1);

    { SongInfo song(kSongPath); }
    EXPECT_EQ(host.created, 2);
    EXPECT_EQ(host.released, 2);
    EXPECT_EQ(host.callsAfterRelease, 0);
}

TEST(SongInfoLifetime, NoObjectOrFailedReadLeavesTheRecordNotValid) {
    const struct {
        const char* label;
        const HostChar* path;
        bool creatable;
        bool readable;
        int created;
    } cases[] = {
        {"host makes no object", kSongPath, false, true, 0},
        {"file the host does not know", u"C:\\Music\\missing.mp3", true, true, 0},
        {"Read fails", kSongPath, true, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FakeHost host;
        host.tracks = {FullSong()};
        host.tracks[0].creatable = c.creatable;
        host.tracks[0].readable = c.readable;
        {
            SongInfo song(c.path);
            EXPECT_FALSE(song.IsValid());
            for (const auto& a : kAccessors) {
                EXPECT_EQ(Text((song.*a.accessor)()), u"") << a.label;
            }
            EXPECT_TRUE(host.fieldCalls.empty());
            EXPECT_EQ(song.Capacity(), 0u);
        }
        EXPECT_EQ(host.created, c.created);
        EXPECT_EQ(host.released, c.created);
        EXPECT_EQ(host.callsAfterRelease, 0);
    }
}

TEST(SongInfoCurrentTrack, AsksTheHostForIndexMinusOne) {
    FakeHost host;
    host.tracks = {{u"C:\\Music\\other.mp3", {{u"TitleTrack", u"Other"}}}, FullSong()};
    host.current = 1;
    SongInfo song;

    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[0].op, static_cast<intptr_t>(HostOp::GetTrackFile));
    EXPECT_EQ(host.calls[0].p1, 520);
    EXPECT_EQ(host.calls[0].p2, -1);
    EXPECT_EQ(host.calls[1].op, static_cast<intptr_t>(HostOp::CreateMediaInfo));
    EXPECT_EQ(host.calls[1].p1, 0);
    EXPECT_EQ(host.calls[1].p2, 0);
    ASSERT_EQ(host.createPaths.size(), 1u);
    EXPECT_EQ(host.createPaths[0], kSongPath);
    EXPECT_TRUE(song.IsValid());
    EXPECT_EQ(Text(song.GetTitle()), u"Intro");
}

TEST(SongInfoCurrentTrack, NoPathFromTheHostAsksForTheEmptyPath) {
    const struct {
        const char* label;
        int current;
    } cases[] = {{"nothing playing", -1}, {"current entry without a path", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FakeHost host;
        host.tracks = {FullSong()};
        host.tracks[0].hasPath = false;
        host.current = c.current;
        SongInfo song;
        ASSERT_EQ(host.createPaths.size(), 1u);
        EXPECT_EQ(host.createPaths[0], u"");
        EXPECT_FALSE(song.IsValid());
        EXPECT_EQ(host.created, 0);
    }
}

} // namespace
