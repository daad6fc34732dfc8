/*
 * Replays one queued event per poll, so an empty answer can also mean a modifier changed while
 * keystrokes still wait.
 */
#include "platform/terminal/bios_keyboard.h"

namespace platform {

std::optional<BiosKey> BiosKeyboard::poll() {
  if (timeline_.empty()) return std::nullopt;
  const KeyEvent event = timeline_.front();
  timeline_.pop_front();
  switch (event.kind) {
    case KeyEvent::Kind::kKeystroke:
      return event.key;
    case KeyEvent::Kind::kPress:
      shift_ |= event.modifier;
      return std::nullopt;
    case KeyEvent::Kind::kRelease:
      // Presses are not counted, so one release of 0x04 turns 0x06 into 0x02.
      shift_ &= static_cast<std::uint8_t>(~event.modifier);
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace platform
