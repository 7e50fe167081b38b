// Text as it crosses to the Windows API: the project's UTF-16 (char16_t) and Win32's wide text
// (wchar_t) are the same 16-bit units, so a pointer to one is a pointer to the other. Any thread.
#pragma once

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32 wide text is UTF-16");

inline const wchar_t* AsWide(const char16_t* text) noexcept {
    return reinterpret_cast<const wchar_t*>(text);
}
inline wchar_t* AsWide(char16_t* text) noexcept {
    return reinterpret_cast<wchar_t*>(text);
}
inline const char16_t* FromWide(const wchar_t* text) noexcept {
    return reinterpret_cast<const char16_t*>(text);
}
