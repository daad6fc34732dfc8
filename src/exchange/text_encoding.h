// The character sets that meet at the program's edge when cards go to and come from other
// address books: UTF-8 and Windows-1252 text read from them, and code page 437, the cards' own,
// with a close form for characters it lacks.
#pragma once

#include <string>
#include <string_view>

namespace vellobox {

// What a conversion into code page 437 could not keep as it was.
struct Cp437Counts {
  int replaced = 0;      // characters with no form in code page 437, written as "?"
  int approximated = 0;  // characters written in a close form ("ł" as "l", "€" as "EUR")
};

// Text with A to Z made small and every other byte kept: header words, property names and
// addresses compare this way whatever character set holds them.
std::string AsciiLower(std::string_view text);

bool IsValidUtf8(std::string_view bytes);
// Text in a named character set, as UTF-8. An empty name means UTF-8 where the bytes are valid
// UTF-8 and Windows-1252 otherwise, as address books without a CHARSET write either. Bytes a
// set cannot read become U+FFFD, which the conversion into code page 437 counts.
std::string Utf8FromCharset(std::string_view bytes, std::string_view charset);
// One line of UTF-8 text in code page 437: characters the code page has stay as they are (é is
// byte 130), others take a close ASCII form or "?". Bytes 13 and 26, which would end a line or
// the whole file when the program reads it, are never written; a tab becomes a blank.
std::string Cp437FromUtf8(std::string_view utf8, Cp437Counts& counts);
// Code page 437 text as UTF-8, each byte as the glyph the screen shows for it.
std::string Utf8FromCp437(std::string_view cp437);

}  // namespace vellobox
