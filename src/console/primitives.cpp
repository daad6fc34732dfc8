#include "console/primitives.h"

#include <cstdlib>
#include <optional>

#include "platform/machine.h"
#include "shell/status_panel.h"

namespace vellobox {

void WriteAt(int row, int column, int attribute, std::string_view text) {
  if (text.empty()) return;
  platform::screen().writeText(row, column, static_cast<std::uint8_t>(attribute), text);
}

void FlashAlert(int steps) {
  platform::screen().setBorder(4);
  Beep();
  int counter = 0;
  int target = 0;
  while (counter < steps) {
    const int hundredths = platform::clock().time().hundredths;
    if (target == 0) target = hundredths + 30;
    // A step ends 0.6 s after it began, or earlier when the seconds roll over.
    if (std::abs(target - hundredths) > 30) {
      target = 0;
      ++counter;
    }
    RefreshClock();
  }
  platform::screen().setBorder(0);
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
  std::string out(text);
  for (char& ch : out) {
    const auto c = static_cast<unsigned char>(ch);
    unsigned char u = c;
    if (c >= 'a' && c <= 'z') {
      u = static_cast<unsigned char>(c - 32);
    } else {
      switch (c) {
        case 132:
          u = 142;
          break;  // a-umlaut
        case 148:
          u = 153;
          break;  // o-umlaut
        case 129:
          u = 154;
          break;  // u-umlaut
        case 130:
          u = 144;
          break;  // e-acute
        case 164:
          u = 165;
          break;  // n-tilde
        case 134:
          u = 143;
          break;  // a-ring
        case 135:
          u = 128;
          break;  // c-cedilla
        default:
          break;
      }
    }
    ch = static_cast<char>(u);
  }
  return out;
}

}  // namespace vellobox
