// UTF-16 to UTF-8, for the places that hand text to byte-oriented systems.
#pragma once

#include <string>
#include <string_view>

// Appends the UTF-8 form of text to bytes; an unpaired surrogate becomes U+FFFD.
void AppendUtf8(std::string& bytes, std::u16string_view text);
