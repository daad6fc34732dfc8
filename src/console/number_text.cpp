/*
 * Converts between integers and decimal text, with small helpers for cutting, padding and trimming
 * text. None of the functions reports bad input: a text without a leading number reads as 0, and a
 * cut past the end comes back short or empty.
 */
#include "console/number_text.h"

#include <cctype>
#include <charconv>
#include <iterator>

namespace vellobox {

std::string NumberText(std::int64_t value) {
  // Made in place: a load writes CARDS and SIZE with it for every card it reads.
  char text[24];
  // The longest value takes 20 characters, sign included, so the buffer is large enough and
  // to_chars cannot run out of room.
  char* end = text;
  if (value >= 0) *end++ = ' ';
  end = std::to_chars(end, std::end(text), value).ptr;
  return std::string(text, end);
}

std::int64_t NumberValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::int64_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    // Tested before the multiplication, this keeps value at or below 1,000,000,000,000,000,009,
    // within 64 bits; further digits are ignored.
    if (value > 100'000'000'000'000'000LL) break;  // far beyond any value the program reads
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

std::string TwoDigits(int value) {
  std::string text = std::to_string(value);
  return text.size() < 2 ? "0" + text : text;
}

std::string RowNumber(int number) {
  const std::string text = "   " + std::to_string(number);
  return text.substr(text.size() - 3);
}

std::string_view Mid(std::string_view text, std::size_t position, std::size_t count) {
  // substr throws for a position beyond the end, so short texts are caught here.
  if (position >= text.size()) return {};
  return text.substr(position, count);
}

std::string PadCut(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string RemoveBlanks(std::string_view text) {
  std::string out;
  for (const char c : text)
    if (c != ' ') out.push_back(c);
  return out;
}

std::string TrimRight(std::string_view text) {
  const auto end = text.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1));
}

}  // namespace vellobox
