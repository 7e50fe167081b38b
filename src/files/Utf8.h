// UTF-16 to UTF-8, for the places that hand text to byte-oriented systems: POSIX paths, and the
// tools' text (the reference host's output, the fuzz target's comparisons with libxml2).
#pragma once

#include <string>
#include <string_view>

// Appends the UTF-8 form of text to bytes; an unpaired surrogate becomes U+FFFD, as the outputs
// write a character that XML forbids.
void AppendUtf8(std::string& bytes, std::u16string_view text);
// The UTF-8 form of text, as AppendUtf8 makes it.
std::string ToUtf8(std::u16string_view text);
