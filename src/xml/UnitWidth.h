// Moving UTF-16 code units to one byte each and back, for the texts a tree keeps narrow. Where the
// processor has SSE2 (every x86_64), sixteen units at a time; elsewhere one by one. Inside the kit
// only; any thread, no state.
#pragma once

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "xml/XmlTree.h"

// NarrowUnits below, one unit at a time.
inline bool NarrowUnitsOneByOne(unsigned char* target, const char16_t* units, std::size_t count,
                                bool& care) noexcept {
    char16_t any = 0;
    bool cares = false;
    for (std::size_t at = 0; at < count; ++at) {
        any |= units[at];
        cares |= kByteCare[units[at] & 0xFF];
        target[at] = static_cast<unsigned char>(units[at]);
    }
    care = care || cares || any >= 0x8000;
    return any < 0x100;
}

inline void WidenUnitsOneByOne(char16_t* target, const unsigned char* units,
                               std::size_t count) noexcept {
    for (std::size_t at = 0; at < count; ++at) {
        target[at] = units[at];
    }
}

#if defined(__SSE2__)

// The bytes that may need care in a save: controls, '"', '&', '\'', '<' and '>'. TAB, LF and CR
// count as well; a text they are found in only takes the careful path.
inline __m128i CareBytes(__m128i bytes) noexcept {
    __m128i cares = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
    cares = _mm_or_si128(cares, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')));
    // '&' and '\'' differ in the lowest bit only, '<' and '>' in the second.
    cares = _mm_or_si128(
        cares, _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(1)), _mm_set1_epi8('\'')));
    return _mm_or_si128(cares,
                        _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(2)), _mm_set1_epi8('>')));
}

// The low bytes of the eight units at first and the eight at second, in sixteen bytes; their
// units are or-ed into any.
inline __m128i LowBytes(const char16_t* first, const char16_t* second, __m128i& any) noexcept {
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    const __m128i front = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
    const __m128i back = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second));
    any = _mm_or_si128(any, _mm_or_si128(front, back));
    return _mm_packus_epi16(_mm_and_si128(front, lowBytes), _mm_and_si128(back, lowBytes));
}

// Copies count units one byte each (the low byte of each) and sets care when one may need care in
// a save; false when a unit is U+0100 or above. Care is exact for one-byte units and errs towards
// care for two-byte ones: a unit from U+8000 on counts (surrogates, U+FFFE and U+FFFF are among
// them), and so does one whose low byte would need care. Sixteen units at a time, the last sixteen
// overlapping the ones before where count is no multiple of sixteen (a unit copied twice is copied
// alike); from eight to fifteen units as two overlapping halves.
inline bool NarrowUnits(unsigned char* target, const char16_t* units, std::size_t count,
                        bool& care) noexcept {
    if (count < 8) {
        return NarrowUnitsOneByOne(target, units, count, care);
    }
    __m128i any = _mm_setzero_si128();
    __m128i cares = _mm_setzero_si128();
    if (count < 16) {
        const std::size_t back = count - 8;
        const __m128i bytes = LowBytes(units, units + back, any);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(target), bytes);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(target + back), _mm_srli_si128(bytes, 8));
        cares = CareBytes(bytes);
    } else {
        for (std::size_t at = 0;; at = std::min(at + 16, count - 16)) {
            const __m128i bytes = LowBytes(units + at, units + at + 8, any);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target + at), bytes);
            cares = _mm_or_si128(cares, CareBytes(bytes));
            if (at + 16 == count) {
                break;
            }
        }
    }
    // Each unit's high byte sits in an odd lane of any.
    const int highBytes = _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) | 0x5555;
    const bool fromU8000 = (_mm_movemask_epi8(any) & 0xAAAA) != 0;
    care = care || _mm_movemask_epi8(cares) != 0 || fromU8000;
    return highBytes == 0xFFFF;
}

// The eight units at first and the eight at second, widened; two stores.
inline void WidenHalves(char16_t* first, char16_t* second, __m128i bytes) noexcept {
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(first), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(second), _mm_unpackhi_epi8(bytes, zero));
}

// Copies count one-byte units as UTF-16 units, sixteen at a time as NarrowUnits does. Fewer than
// eight go one by one in a loop told so, which the compiler keeps small: a save puts texts in
// several places.
inline void WidenUnits(char16_t* target, const unsigned char* units, std::size_t count) noexcept {
    if (count < 8) {
        for (std::size_t at = 0; at < count && at < 8; ++at) {
            target[at] = units[at];
        }
        return;
    }
    if (count < 16) {
        const std::size_t back = count - 8;
        const __m128i front = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(units));
        const __m128i rest = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(units + back));
        WidenHalves(target, target + back, _mm_unpacklo_epi64(front, rest));
        return;
    }
    for (std::size_t at = 0;; at = std::min(at + 16, count - 16)) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at));
        WidenHalves(target + at, target + at + 8, bytes);
        if (at + 16 == count) {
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
