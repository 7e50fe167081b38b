// A playlist document as an export job makes it: walked over the fake host's playlist and saved
// whole into a string. Used on the test's thread.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeHost.h"
#include "exports/PlaylistWalk.h"
#include "xml/XmlStringSink.h"

// Document's saved text for `playlist`; the walk must end and release every media object.
template <typename Document>
std::u16string ExportedText(const std::vector<FakeTrack>& playlist) {
    FakeHost host;
    host.tracks = playlist;
    Document document;
    const std::atomic<bool> stop{false};
    EXPECT_TRUE(WalkPlaylist(document, stop));
    EXPECT_EQ(host.released, host.created);
    EXPECT_EQ(host.callsAfterRelease, 0);
    XmlStringSink sink;
    EXPECT_TRUE(document.Root().save(sink, Document::kLayout));
    return sink.text;
}
