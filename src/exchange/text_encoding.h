// The character sets that meet at the program's edge when cards go to and come from other
// address books: UTF-8 and Windows-1252 text read from them, and code page 437, the cards' own,
// with a close form for characters it lacks.
#pragma once

#include <optional>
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
// A file written in UTF-16, as UTF-8 without its byte order mark: one that begins with the
// mark (FF FE or FE FF), or without it one whose text is Latin letters and signs, every second
// byte zero. Nothing when the bytes are not UTF-16 text.
std::optional<std::string> Utf8OfUtf16(std::string_view bytes);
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
// A name or text for a message to the terminal: UTF-8 characters as they are, but control
// bytes and bytes that are no UTF-8 as the glyph the screen shows for that byte ("\x1B" as
// an arrow), so that nothing in a message reaches the terminal as a command.
std::string ShownText(std::string_view bytes);

}  // namespace vellobox
