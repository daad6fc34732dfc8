#include "console/primitives.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "console/status_panel.h"
#include "platform/machine.h"

namespace vellobox {

void WriteAt(int row, int column, int attribute, std::string_view text) {
  if (text.empty()) return;
  platform::screen().writeText(row, column, static_cast<std::uint8_t>(attribute), text);
}

namespace {
// Nothing the alert shows changes before the step can end (61 hundredths past its start), the
// seconds roll over, or TIME turns to the next second at the half: the loop sleeps until the
// first of these instead of reading the clock again and again.
int AlertWait(int target, int hundredths) {
  int next = std::min(target + 31, 100);
  if (hundredths < 50) next = std::min(next, 50);
  return std::max(next - hundredths, 1);
}
}  // namespace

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
    if (target != 0) platform::clock().sleep(AlertWait(target, hundredths));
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
