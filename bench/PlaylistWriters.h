// The four ways the benchmark writes one synthetic playlist to a file: the kit, pugixml, libxml2,
// and a raw write of the kit's bytes made beforehand. Each builds its own tree, saves it, waits
// until the file is on disk (as the kit's save does) and frees the tree; or saves the same bytes
// into memory, which leaves the disk out. Runs on one thread.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "SyntheticPlaylist.h"

enum class Writer { kit, pugixml, libxml2, raw };
constexpr std::array<Writer, 4> kWriters = {Writer::kit, Writer::pugixml, Writer::libxml2,
                                            Writer::raw};

std::string_view WriterName(Writer writer) noexcept;
std::optional<Writer> WriterNamed(std::string_view name) noexcept;

// What a writer starts from; rawBytes (the kit's whole file, byte-order mark first) is only
// needed, and only made, for the raw write.
struct WriterInput {
    const SyntheticPlaylist& playlist;
    const std::string& rawBytes;
};

// The kit's file for the playlist, as the raw write puts it on disk.
std::string KitFileBytes(const SyntheticPlaylist& playlist);

// Writes the playlist to path, replacing any file there; false on any failure. The path is
// ASCII.
bool WritePlaylist(Writer writer, const WriterInput& input, const std::string& path);
// Builds and saves the playlist into bytes (emptied first; its room is kept between runs) instead
// of a file: the bytes the writer would put in its file, with no file and no disk.
bool SavePlaylist(Writer writer, const WriterInput& input, std::string& bytes);
