// Terminal input to BIOS keystrokes. Bytes and the time they arrived go in; events of the BIOS
// timeline come out. Pure: no terminal, no clock of its own, so tests feed bytes and fake time.
//
// Two ways a terminal reports keys:
//  - legacy xterm-style bytes and escape sequences: a modifier is seen only with the key that
//    carries it, so a press of Ctrl or Alt is put into the timeline before such a key, and the
//    modifier is released before the next key without it, or kLegacyReleaseMs after the last key
//    that carried it;
//  - the kitty keyboard protocol: presses and releases of every key, modifiers alone included.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bios_keyboard.h"

namespace platform {

class KeyDecoder {
 public:
  static constexpr std::int64_t kEscapeMs = 50;        // a lone Esc is a key after this
  static constexpr std::int64_t kLegacyReleaseMs = 400;

  explicit KeyDecoder(BiosKeyboard& out) : out_(out) {}

  // Decodes bytes that arrived at nowMs. Complete keys go to the timeline; an incomplete
  // sequence waits for more bytes or for advance().
  void feed(std::string_view bytes, std::int64_t nowMs);
  // Lets time pass: a pending lone Esc becomes a key, an emulated modifier is released.
  void advance(std::int64_t nowMs);
  // When advance() must be called next, if anything is waiting for time to pass.
  std::optional<std::int64_t> nextDeadline() const;

  // Replies of the terminal seen in the input (they are consumed, never keys).
  std::optional<int> kittyFlagsReply() const { return kittyFlags_; }
  bool deviceAttributesSeen() const { return deviceAttributes_; }
  // Set once the kitty flags are pushed: modifier events are then real, not emulated.
  void setKittyActive(bool active) { kittyActive_ = active; }
  bool kittyActive() const { return kittyActive_; }

 private:
  BiosKeyboard& out_;
  std::string pending_;
  std::int64_t pendingSince_ = 0;
  std::optional<int> kittyFlags_;
  bool deviceAttributes_ = false;
  bool kittyActive_ = false;
  // Implementation state may be extended freely.
};

}  // namespace platform
