// The benchmark's four playlist writers. Each writes the XSPF form: playlist (version, xmlns),
// trackList, and per track location, album, creator, title, trackNum and duration, each holding
// its text on its element's line, as the export saves it. The kit's save flushes the file to disk
// before it replaces the target, so the others flush theirs too before they count as done. Runs on
// the benchmark's thread.
#include "PlaylistWriters.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <vector>

#include <fcntl.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <pugixml.hpp>
#include <unistd.h>

#include "exports/XspfDocument.h"
#include "xml/XmlFileSave.h"
#include "xml/XmlNodeHandle.h"
#include "xml/XmlSink.h"

namespace {

XmlNodeHandle BuildWithKit(const SyntheticPlaylist& playlist) {
    XmlNodeHandle root = createRootNode(u"playlist", false);
    root.appendAttribute(u"version", u"1");
    root.appendAttribute(u"xmlns", kXspfNamespace16);
    XmlNodeHandle trackList = root.appendElement(u"trackList");
    const XmlName trackName = root.keepName(u"track");
    std::vector<XmlName> fieldNames;
    for (std::size_t field = 0; field < kTrackFieldCount; ++field) {
        fieldNames.push_back(root.keepName(kTrackFields16[field]));
    }
    for (std::size_t track = 0; track < playlist.trackCount(); ++track) {
        XmlNodeHandle element = trackList.appendElement(trackName);
        for (std::size_t field = 0; field < kTrackFieldCount; ++field) {
            element.appendTextElement(fieldNames[field], playlist.text(track, field));
        }
    }
    return root;
}

bool WriteWithKit(const SyntheticPlaylist& playlist, const std::string& path) {
    const XmlNodeHandle root = BuildWithKit(playlist);
    return SaveTreeToFile(root, std::u16string(path.begin(), path.end()), XspfDocument::kLayout) ==
           SaveResult::Saved;
}

// Appends the saved code units to a byte buffer, as a file would receive them.
class BytesSink final : public XmlSink {
  public:
    explicit BytesSink(std::string& bytes) : bytes(bytes) {}
    bool write(const char16_t* units, std::size_t count) override {
        bytes.append(reinterpret_cast<const char*>(units), count * sizeof(char16_t));
        return true;
    }

  private:
    std::string& bytes;
};

bool SaveWithKit(const SyntheticPlaylist& playlist, std::string& bytes) {
    const XmlNodeHandle root = BuildWithKit(playlist);
    BytesSink sink(bytes);
    const char16_t byteOrderMark = u'\uFEFF'; // what saveToFile writes ahead of the saved text
    return sink.write(&byteOrderMark, 1) && root.save(sink, XspfDocument::kLayout);
}

// pugixml is built for UTF-8 here (its wide mode would take 32-bit wchar_t on this system), so it
// is given the UTF-8 texts made beforehand and converts to UTF-16 as it saves.
void BuildWithPugixml(const SyntheticPlaylist& playlist, pugi::xml_document& document) {
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("utf-16");
    pugi::xml_node root = document.append_child("playlist");
    root.append_attribute("version").set_value("1");
    root.append_attribute("xmlns").set_value(kXspfNamespace8);
    pugi::xml_node trackList = root.append_child("trackList");
    for (std::size_t track = 0; track < playlist.trackCount(); ++track) {
        pugi::xml_node element = trackList.append_child("track");
        for (std::size_t field = 0; field < kTrackFieldCount; ++field) {
            element.append_child(kTrackFields8[field])
                .append_child(pugi::node_pcdata)
                .set_value(playlist.utf8(track, field), playlist.utf8Size(track, field));
        }
    }
}

constexpr unsigned kPugixmlFlags = pugi::format_default | pugi::format_write_bom;

bool WriteWithPugixml(const SyntheticPlaylist& playlist, const std::string& path) {
    pugi::xml_document document;
    BuildWithPugixml(playlist, document);
    return document.save_file(path.c_str(), "\t", kPugixmlFlags, pugi::encoding_utf16_le);
}

class PugixmlBytes final : public pugi::xml_writer {
  public:
    explicit PugixmlBytes(std::string& bytes) : bytes(bytes) {}
    void write(const void* data, std::size_t size) override {
        bytes.append(static_cast<const char*>(data), size);
    }

  private:
    std::string& bytes;
};

bool SaveWithPugixml(const SyntheticPlaylist& playlist, std::string& bytes) {
    pugi::xml_document document;
    BuildWithPugixml(playlist, document);
    PugixmlBytes writer(bytes);
    document.save(writer, "\t", kPugixmlFlags, pugi::encoding_utf16_le);
    return true; // a writer into memory cannot fail
}

const xmlChar* Chars(const char* text) noexcept {
    return reinterpret_cast<const xmlChar*>(text);
}

// libxml2 keeps its trees in UTF-8 and converts to UTF-16LE as it saves; like pugixml it gets
// the UTF-8 texts made beforehand. Its formatted form puts a lone text on its element's line.
xmlDocPtr BuildWithLibxml2(const SyntheticPlaylist& playlist) {
    xmlTreeIndentString = "\t";
    const xmlDocPtr document = xmlNewDoc(Chars("1.0"));
    const xmlNodePtr root = xmlNewDocNode(document, nullptr, Chars("playlist"), nullptr);
    (void)xmlDocSetRootElement(document, root); // returns the previous root: there is none
    // xmlns as a plain attribute keeps the attributes in the kit's order.
    xmlNewProp(root, Chars("version"), Chars("1"));
    xmlNewProp(root, Chars("xmlns"), Chars(kXspfNamespace8));
    const xmlNodePtr trackList = xmlNewChild(root, nullptr, Chars("trackList"), nullptr);
    for (std::size_t track = 0; track < playlist.trackCount(); ++track) {
        const xmlNodePtr element = xmlNewChild(trackList, nullptr, Chars("track"), nullptr);
        for (std::size_t field = 0; field < kTrackFieldCount; ++field) {
            // The text variant escapes the text when saved; xmlNewChild would read entities in it.
            xmlNewTextChild(element, nullptr, Chars(kTrackFields8[field]),
                            Chars(playlist.utf8(track, field)));
        }
    }
    return document;
}

bool WriteWithLibxml2(const SyntheticPlaylist& playlist, const std::string& path) {
    const xmlDocPtr document = BuildWithLibxml2(playlist);
    const int written = xmlSaveFormatFileEnc(path.c_str(), document, "UTF-16LE", 1);
    xmlFreeDoc(document);
    return written >= 0;
}

int AppendLibxml2Bytes(void* bytes, const char* data, int size) {
    static_cast<std::string*>(bytes)->append(data, static_cast<std::size_t>(size));
    return size;
}

// The same save as to a file, through libxml2's output callbacks.
bool SaveWithLibxml2(const SyntheticPlaylist& playlist, std::string& bytes) {
    const xmlDocPtr document = BuildWithLibxml2(playlist);
    xmlSaveCtxtPtr const save =
        xmlSaveToIO(AppendLibxml2Bytes, nullptr, &bytes, "UTF-16LE", XML_SAVE_FORMAT);
    const bool saved = save != nullptr && xmlSaveDoc(save, document) >= 0;
    const bool closed = save != nullptr && xmlSaveClose(save) >= 0;
    xmlFreeDoc(document);
    return saved && closed;
}

bool WriteAll(int file, const char* bytes, std::size_t left) {
    while (left > 0) {
        const ssize_t written = ::write(file, bytes, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// The limit: one buffer, one file, as few calls as the system allows, with the bytes sent on to
// the disk in the same stretches as the kit's file sink sends them, so that both wait alike.
bool WriteRaw(const std::string& bytes, const std::string& path) {
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file < 0) {
        return false;
    }
    constexpr std::size_t kStretch = std::size_t{4} << 20;
    const std::size_t size = bytes.size();
    bool written = true;
    for (std::size_t at = 0; written && at < size; at += kStretch) {
        const std::size_t stretch = std::min(kStretch, size - at);
        written = WriteAll(file, bytes.data() + at, stretch) &&
                  ::sync_file_range(file, static_cast<off_t>(at), static_cast<off_t>(stretch),
                                    SYNC_FILE_RANGE_WRITE) == 0;
    }
    written = written && ::fsync(file) == 0;
    return ::close(file) == 0 && written;
}

// Puts a file the library has written and closed on disk, as the kit does before its rename.
bool SyncFile(const std::string& path) {
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return false;
    }
    const bool synced = ::fsync(file) == 0;
    return ::close(file) == 0 && synced;
}

} // namespace

std::string_view WriterName(Writer writer) noexcept {
    switch (writer) {
    case Writer::kit:
        return "kit";
    case Writer::pugixml:
        return "pugixml";
    case Writer::libxml2:
        return "libxml2";
    case Writer::raw:
        return "raw";
    }
    return "?";
}

std::optional<Writer> WriterNamed(std::string_view name) noexcept {
    for (const Writer writer : kWriters) {
        if (WriterName(writer) == name) {
            return writer;
        }
    }
    return std::nullopt;
}

std::string KitFileBytes(const SyntheticPlaylist& playlist) {
    std::string bytes;
    return SaveWithKit(playlist, bytes) ? bytes : std::string();
}

bool SavePlaylist(Writer writer, const WriterInput& input, std::string& bytes) {
    bytes.clear();
    switch (writer) {
    case Writer::kit:
        return SaveWithKit(input.playlist, bytes);
    case Writer::pugixml:
        return SaveWithPugixml(input.playlist, bytes);
    case Writer::libxml2:
        return SaveWithLibxml2(input.playlist, bytes);
    case Writer::raw:
        bytes += input.rawBytes;
        return true;
    }
    return false;
}

bool WritePlaylist(Writer writer, const WriterInput& input, const std::string& path) {
    switch (writer) {
    case Writer::kit:
        return WriteWithKit(input.playlist, path);
    case Writer::pugixml:
        return WriteWithPugixml(input.playlist, path) && SyncFile(path);
    case Writer::libxml2:
        return WriteWithLibxml2(input.playlist, path) && SyncFile(path);
    case Writer::raw:
        return WriteRaw(input.rawBytes, path);
    }
    return false;
}
