// The keyboard BIOS as the program sees it: a timeline of events (modifier presses, keystrokes,
// modifier releases) and the shift-state byte. A poll consumes at most one event, so a modifier
// is always seen held before the key that came with it.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "platform/machine.h"

namespace platform {

struct KeyEvent {
  enum class Kind { kKeystroke, kPress, kRelease };
  Kind kind = Kind::kKeystroke;
  BiosKey key{};              // for a keystroke
  std::uint8_t modifier = 0;  // for a press or release: one shift-state bit
  bool operator==(const KeyEvent&) const = default;

  static KeyEvent keystroke(BiosKey k) { return {Kind::kKeystroke, k, 0}; }
  static KeyEvent press(std::uint8_t bit) { return {Kind::kPress, {}, bit}; }
  static KeyEvent release(std::uint8_t bit) { return {Kind::kRelease, {}, bit}; }
};

class BiosKeyboard {
 public:
  void push(const KeyEvent& event) { timeline_.push_back(event); }
  // Takes one event: a keystroke is answered, a press or release changes the shift state.
  std::optional<BiosKey> poll();
  std::uint8_t shiftFlags() const { return shift_; }
  bool empty() const { return timeline_.empty(); }
  std::size_t size() const { return timeline_.size(); }
  const std::deque<KeyEvent>& timeline() const { return timeline_; }
  void clear() {
    timeline_.clear();
    shift_ = 0;
  }

 private:
  std::deque<KeyEvent> timeline_;
  std::uint8_t shift_ = 0;
};

}  // namespace platform
