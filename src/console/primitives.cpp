#include "console/primitives.h"

#include <optional>

#include "platform/machine.h"

namespace vellobox {

void WriteAt(int row, int column, int attribute, std::string_view text) {
  if (text.empty()) return;
  platform::screen().writeText(row, column, static_cast<std::uint8_t>(attribute), text);
}

void Beep() {
  platform::speaker().beep();
}

std::string PollKey() {
  const std::optional<platform::BiosKey> key = platform::keyboard().poll();
  if (!key) return {};
  // The grey keys of enhanced keyboards come with E0h, which counts as 0.
  if (key->character == 0 || key->character == 0xE0)
    return std::string(1, '\0') + static_cast<char>(key->scan);
  return std::string(1, static_cast<char>(key->character));
}

int ReadShiftFlags() {
  return platform::keyboard().shiftFlags();
}

std::string UpperCase(std::string_view text) {
  // The accented letters of code page 437 that have capitals: a-umlaut, o-umlaut, u-umlaut,
  // e-acute, n-tilde, a-ring and c-cedilla.
  static constexpr std::string_view kSmall = "\x84\x94\x81\x82\xA4\x86\x87";
  static constexpr std::string_view kCapital = "\x8E\x99\x9A\x90\xA5\x8F\x80";
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 32);
    } else if (const std::size_t at = kSmall.find(c); at != std::string_view::npos) {
      c = kCapital[at];
    }
  }
  return out;
}

}  // namespace vellobox
