// Code page 437: the PC's character set, as glyphs for the terminal and back for typed input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The glyph of a byte, including the graphic forms of 1-31 and 127 (0 and 255 show blank).
char32_t cp437ToUnicode(std::uint8_t byte);
// The byte that shows a character, if code page 437 has it. Control characters below 32 map to
// themselves (they are keys, not glyphs, when typed).
std::optional<std::uint8_t> unicodeToCp437(char32_t character);
// The nearest ASCII character, for terminals that cannot show the glyphs.
char cp437ToAscii(std::uint8_t byte);
// Appends a character in UTF-8, as a terminal in a UTF-8 locale takes it.
void appendUtf8(std::string& out, char32_t character);

}  // namespace platform
