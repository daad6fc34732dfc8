// Numbers as the program writes and reads them in texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vellobox {

// Decimal, no separators or exponent: a leading blank for zero and positive values, a minus sign
// for negative ones.
std::string NumberText(std::int64_t value);
// The numeric value at the start of a text: leading blanks skipped, an optional sign, then
// digits up to the first other character; 0 when there are none.
std::int64_t NumberValue(std::string_view text);
// A clock or calendar field in two digits: 7 is 07, 12 stays 12.
std::string TwoDigits(int value);
// A list row's number as the boxes show it: right-aligned in 3 columns, a fourth digit lost
// (1 is two blanks and 1, 1000 is 000).
std::string RowNumber(int number);
// Up to count characters from a 0-based position; empty past the end.
std::string_view Mid(std::string_view text, std::size_t position, std::size_t count);
// Text padded with blanks to a width and cut to it.
std::string PadCut(std::string_view text, std::size_t width);
// The text with every blank removed.
std::string RemoveBlanks(std::string_view text);
// The text without its trailing blanks.
std::string TrimRight(std::string_view text);

}  // namespace vellobox
