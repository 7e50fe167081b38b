// Moving UTF-16 code units to one byte each and back, for the texts a tree keeps narrow. Where the
// processor has SSE2 (every x86_64), eight units at a time; elsewhere one by one. Inside the kit
// only; any thread, no state.
#pragma once

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "xml/XmlTree.h"

inline bool NarrowUnitsOneByOne(unsigned char* target, const char16_t* units, std::size_t count,
                                bool& care) noexcept {
    char16_t any = 0;
    bool cares = false;
    for (std::size_t at = 0; at < count; ++at) {
        any |= units[at];
        cares |= kByteCare[units[at] & 0xFF];
        target[at] = static_cast<unsigned char>(units[at]);
    }
    care = care || cares;
    return any < 0x100;
}

inline void WidenUnitsOneByOne(char16_t* target, const unsigned char* units,
                               std::size_t count) noexcept {
    for (std::size_t at = 0; at < count; ++at) {
        target[at] = units[at];
    }
}

#if defined(__SSE2__)

// The lanes of eight units that may need care in a save: controls, '"', '&', '\'', '<' and '>'.
// As the comparison is signed, every unit from U+8000 counts too, but such a unit makes the text
// wide anyway. TAB, LF and CR count as well; a text they are found in only takes the careful path.
inline __m128i CareLanes(__m128i block) noexcept {
    __m128i cares = _mm_cmplt_epi16(block, _mm_set1_epi16(0x20));
    cares = _mm_or_si128(cares, _mm_cmpeq_epi16(block, _mm_set1_epi16('"')));
    // '&' and '\'' differ in the lowest bit only, '<' and '>' in the second.
    cares = _mm_or_si128(
        cares, _mm_cmpeq_epi16(_mm_or_si128(block, _mm_set1_epi16(1)), _mm_set1_epi16('\'')));
    return _mm_or_si128(
        cares, _mm_cmpeq_epi16(_mm_or_si128(block, _mm_set1_epi16(2)), _mm_set1_epi16('>')));
}

// Copies count units one byte each and sets care when one may need care in a save; false, with
// part of them copied, when a unit is U+0100 or above. Eight units at a time, the last eight
// overlapping the ones before where count is no multiple of eight (a unit copied twice is copied
// alike).
inline bool NarrowUnits(unsigned char* target, const char16_t* units, std::size_t count,
                        bool& care) noexcept {
    if (count < 8) {
        return NarrowUnitsOneByOne(target, units, count, care);
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    __m128i any = zero;
    __m128i cares = zero;
    for (std::size_t at = 0;; at = std::min(at + 8, count - 8)) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at));
        any = _mm_or_si128(any, block);
        cares = _mm_or_si128(cares, CareLanes(block));
        const __m128i bytes = _mm_packus_epi16(_mm_and_si128(block, lowBytes), zero);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(target + at), bytes);
        if (at + 8 == count) {
            break;
        }
    }
    care = care || _mm_movemask_epi8(cares) != 0;
    const __m128i highBytes = _mm_andnot_si128(lowBytes, any);
    return _mm_movemask_epi8(_mm_cmpeq_epi16(highBytes, zero)) == 0xFFFF;
}

// Copies count one-byte units as UTF-16 units, eight at a time as NarrowUnits does.
inline void WidenUnits(char16_t* target, const unsigned char* units, std::size_t count) noexcept {
    if (count < 8) {
        WidenUnitsOneByOne(target, units, count);
        return;
    }
    const __m128i zero = _mm_setzero_si128();
    for (std::size_t at = 0;; at = std::min(at + 8, count - 8)) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(units + at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + at), _mm_unpacklo_epi8(bytes, zero));
        if (at + 8 == count) {
            break;
        }
    }
}

#else

inline bool NarrowUnits(unsigned char* target, const char16_t* units, std::size_t count,
                        bool& care) noexcept {
    return NarrowUnitsOneByOne(target, units, count, care);
}

inline void WidenUnits(char16_t* target, const unsigned char* units, std::size_t count) noexcept {
    WidenUnitsOneByOne(target, units, count);
}

#endif
