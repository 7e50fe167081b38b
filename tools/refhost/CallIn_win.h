// How the reference host enters the plug-in. The i686 host hands every call its arguments at an
// address 4 mod 16, as a host that keeps the Windows 32-bit ABI's 4-byte stack alignment may; the
// x86_64 ABI fixes the alignment itself, so there these are plain calls. Any thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include <windows.h>

#include "host/HostContract.h"

// Where the i686 host's calls place their first argument, counted from 16-byte alignment.
constexpr std::uintptr_t kCallInMisalignment = 4;

#if defined(__i386__)
// Calls `function` with `count` 32-bit arguments placed at 4 mod 16; the stack pointer is restored
// from the frame afterwards, so callee-cleanup (stdcall) and caller-cleanup (cdecl) both return
// here. Gives EAX.
extern "C" std::uint32_t BRENVO_CALL CallMisaligned(const void* function,
                                                    const std::uint32_t* arguments,
                                                    std::uint32_t count);

template <typename T>
std::uint32_t CallInWord(T value) {
    static_assert(sizeof(T) <= sizeof(std::uint32_t), "a 32-bit argument");
    std::uint32_t word = 0;
    std::memcpy(&word, &value, sizeof(T));
    return word;
}

template <typename R, typename... Params>
R CallInWords(const void* function, const std::uint32_t* words) {
    const std::uint32_t result = CallMisaligned(function, words, sizeof...(Params));
    if constexpr (std::is_void_v<R>) {
        (void)result;
    } else {
        static_assert(sizeof(R) <= sizeof(result), "a 32-bit result");
        R value;
        std::memcpy(&value, &result, sizeof(R));
        return value;
    }
}
#endif

// A call into the plug-in's descriptor callbacks, entry point and media functions.
template <typename R, typename... Params, typename... Args>
R CallIn(R(BRENVO_CALL* function)(Params...), Args... args) {
#if defined(__i386__)
    const std::uint32_t words[] = {CallInWord<Params>(static_cast<Params>(args))..., 0};
    return CallInWords<R, Params...>(reinterpret_cast<const void*>(function), words);
#else
    return function(static_cast<Params>(args)...);
#endif
}

#if defined(__i386__)
// A Windows API call made from the same misaligned stack (messages the plug-in's window
// procedure and timer receive on the host's thread).
template <typename R, typename... Params, typename... Args>
R CallIn(R(WINAPI* function)(Params...), Args... args) {
    const std::uint32_t words[] = {CallInWord<Params>(static_cast<Params>(args))..., 0};
    return CallInWords<R, Params...>(reinterpret_cast<const void*>(function), words);
}
#endif
