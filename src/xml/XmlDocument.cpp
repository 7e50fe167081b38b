// The document's slow paths: a new chunk when the current one is full, a shared string's first
// copy and the freeing of the whole. Runs on the tree's one thread.
#include "xml/XmlDocument.h"

#include <algorithm>
#include <utility>

namespace {

// Chunks grow no further, so little lies unused. Chunks this large are mapped for themselves by
// the allocators rather than cut from their free lists, which a large tree would otherwise fill
// with thousands of freed chunks that every later search walks.
constexpr std::size_t kLastChunkBytes = 1024 * 1024;

} // namespace

const XmlString XmlDocument::kEmptyString{0};

void XmlDocument::destroy(XmlDocument* document) noexcept {
    delete document;
}

const XmlString* XmlDocument::copyPadded(std::u16string_view text) {
    const std::size_t padded = PaddedUnits(text.size());
    void* const memory =
        allocate(sizeof(XmlString) + padded * sizeof(char16_t), alignof(XmlString));
    XmlString* const kept = new (memory) XmlString{static_cast<std::uint32_t>(text.size())};
    char16_t* const units = reinterpret_cast<char16_t*>(kept + 1);
    CopyTo(units, text);
    std::fill(units + text.size(), units + padded, u'\0');
    return kept;
}

void* XmlDocument::allocateFromNewChunk(std::size_t size) {
    if (size > kLastChunkBytes / 4) {
        return addChunk(size); // a long string gets a chunk of its own; the current one stays
    }
    const std::size_t chunkBytes = std::max(nextChunkBytes, size);
    unsigned char* const memory = addChunk(chunkBytes);
    nextChunkBytes = std::min(nextChunkBytes * 2, kLastChunkBytes);
    cursor = memory + size;
    left = chunkBytes - size;
    return memory;
}

unsigned char* XmlDocument::addChunk(std::size_t bytes) {
    // Not value-initialised: the bytes are always written before they are read.
    std::unique_ptr<unsigned char[]> chunk(new unsigned char[bytes]);
    unsigned char* const memory = chunk.get();
    chunks.push_back(std::move(chunk));
    return memory;
}
