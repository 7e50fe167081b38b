// The reference host's call-ins: on i686 they reach the callee with the arguments at 4 mod 16,
// whatever the caller's own stack looked like, and with every argument and result intact.
#include <cstdint>

#include <gtest/gtest.h>

#include "CallIn_win.h"

namespace {

std::uintptr_t gArgumentsAt = 0;

int BRENVO_CALL ThreeWords(int a, int b, int c) {
    gArgumentsAt = reinterpret_cast<std::uintptr_t>(&a);
    return a * 100 + b * 10 + c;
}

const wchar_t* BRENVO_CALL Pointer(const wchar_t* text) {
    gArgumentsAt = reinterpret_cast<std::uintptr_t>(&text);
    return text + 1;
}

void BRENVO_CALL NoArguments() {
    // Above the saved frame pointer and the return address, where arguments would start.
    gArgumentsAt = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) + 8;
}

// Callee cleanup: the host's frame must come back whole all the same.
LRESULT WINAPI FourWordsCalleeCleans(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    gArgumentsAt = reinterpret_cast<std::uintptr_t>(&window);
    return static_cast<LRESULT>(message + wParam + lParam) + (window == nullptr ? 0 : 1000);
}

// Calls every probe once from a frame moved down by `shift` bytes.
void CallEveryProbeFrom(std::size_t shift) {
    volatile char* const room = static_cast<char*>(__builtin_alloca(shift + 1));
    room[0] = 0;
    const wchar_t text[] = L"ab";
    const struct {
        const char* name;
        bool (*call)(const wchar_t* text);
    } probes[] = {
        {"cdecl, three words", [](const wchar_t*) { return CallIn(&ThreeWords, 1, 2, 3) == 123; }},
        {"cdecl, a pointer", [](const wchar_t* t) { return CallIn(&Pointer, t) == t + 1; }},
        {"cdecl, none",
         [](const wchar_t*) {
             CallIn(&NoArguments);
             return true;
         }},
        {"stdcall, four words",
         [](const wchar_t*) {
             return CallIn(&FourWordsCalleeCleans, static_cast<HWND>(nullptr), 1u, 20u, 300) == 321;
         }},
    };
    for (const auto& probe : probes) {
        SCOPED_TRACE(probe.name);
        gArgumentsAt = 1;
        EXPECT_TRUE(probe.call(text));
        EXPECT_EQ(gArgumentsAt % 16, kCallInMisalignment);
    }
}

TEST(CallIn, ArgumentsArriveAtFourModSixteenFromAnyCallerFrame) {
#if !defined(__i386__)
    GTEST_SKIP() << "the x86_64 ABI keeps the stack 16-byte aligned itself";
#endif
    for (std::size_t shift = 0; shift < 32; shift += 4) {
        SCOPED_TRACE(shift);
        CallEveryProbeFrom(shift);
    }
}

} // namespace
