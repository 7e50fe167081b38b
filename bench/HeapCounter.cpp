// The heap counter: every block is counted at the size the allocator really gave it
// (malloc_usable_size), in the kit, in pugixml and in libxml2 alike. Blocks made before counting
// started may be freed while it runs, so the count in use is signed and only differences matter.
// Runs on the main thread only.
#include "HeapCounter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <libxml/globals.h>
#include <libxml/xmlmemory.h>
#include <malloc.h>
#include <pugixml.hpp>

namespace {

bool gCounting = false;
long long gInUse = 0;
long long gPeak = 0;
long long gAtReset = 0;

void Counted(void* block) noexcept {
    if (block != nullptr && gCounting) {
        gInUse += static_cast<long long>(malloc_usable_size(block));
        gPeak = std::max(gPeak, gInUse);
    }
}

void Uncounted(void* block) noexcept {
    if (block != nullptr && gCounting) {
        gInUse -= static_cast<long long>(malloc_usable_size(block));
    }
}

void* CountedMalloc(std::size_t size) noexcept {
    void* const block = std::malloc(size);
    Counted(block);
    return block;
}

void CountedFree(void* block) noexcept {
    Uncounted(block);
    std::free(block);
}

void* CountedRealloc(void* block, std::size_t size) noexcept {
    const long long before =
        block != nullptr && gCounting ? static_cast<long long>(malloc_usable_size(block)) : 0;
    void* const moved = std::realloc(block, size);
    if (moved == nullptr) {
        return nullptr; // the old block stays as it was
    }
    gInUse -= before;
    Counted(moved);
    return moved;
}

char* CountedStrdup(const char* text) noexcept {
    const std::size_t size = std::strlen(text) + 1;
    char* const copy = static_cast<char*>(CountedMalloc(size));
    if (copy != nullptr) {
        std::memcpy(copy, text, size);
    }
    return copy;
}

void* OperatorNew(std::size_t size) {
    void* const block = CountedMalloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

} // namespace

void StartHeapCounting() {
    gCounting = true;
    pugi::set_memory_management_functions(CountedMalloc, CountedFree);
    (void)xmlMemSetup(CountedFree, CountedMalloc, CountedRealloc, CountedStrdup); // 0 always
}

void ResetHeapPeak() noexcept {
    gAtReset = gPeak = gInUse;
}

std::size_t HeapPeakSinceReset() noexcept {
    return static_cast<std::size_t>(gPeak - gAtReset);
}

// The program's global allocation functions, counted through the same path.
void* operator new(std::size_t size) {
    return OperatorNew(size);
}
void* operator new[](std::size_t size) {
    return OperatorNew(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return CountedMalloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return CountedMalloc(size == 0 ? 1 : size);
}
void operator delete(void* block) noexcept {
    CountedFree(block);
}
void operator delete[](void* block) noexcept {
    CountedFree(block);
}
void operator delete(void* block, std::size_t) noexcept {
    CountedFree(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    CountedFree(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    CountedFree(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    CountedFree(block);
}
