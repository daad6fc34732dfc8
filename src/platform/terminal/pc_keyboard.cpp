/*
 * Searches the constant key table by name or by typed character, and picks a key's pair by shift
 * state; returned key pointers point into that table.
 */
#include "platform/terminal/pc_keyboard.h"

namespace platform {

std::optional<BiosKey> PcKey::pair(std::uint8_t shiftFlags) const {
  const BiosKey& key = (shiftFlags & kShiftAlt)                    ? alt
                       : (shiftFlags & kShiftCtrl)                 ? ctrl
                       : (shiftFlags & (kShiftLeft | kShiftRight)) ? shift
                                                                   : plain;
  // The whole pair is compared, because a zero character alone is still a keystroke: plain F1 is
  // {0, 59}.
  if (key == kNoKey) return std::nullopt;
  return key;
}

const PcKey* findPcKey(std::string_view name) {
  const std::size_t i = pcKeyIndex(name);
  return i < std::size(kPcKeyboard) ? &kPcKeyboard[i] : nullptr;
}

std::optional<PcTyping> pcKeyTyping(char32_t character) {
  // Character 0 is no character typed: it stands where Shift gives a code of its own (Tab).
  if (character == 0) return std::nullopt;
  for (const PcKey& key : kPcKeyboard) {
    // Without this skip, U+00E0 would match the grey cursor keys, whose character code is 0xE0.
    if (key.block != PcKey::kMain) continue;
    // Plain goes first, so Space, alike in both, reports no Shift.
    if (key.plain.character == character) return PcTyping{&key, false};
    if (key.shift.character == character) return PcTyping{&key, true};
  }
  return std::nullopt;
}

// Shift is dropped: '!' and '1' both give 2.
std::uint8_t scanCodeOf(char32_t character) {
  const std::optional<PcTyping> typing = pcKeyTyping(character);
  return typing ? typing->key->plain.scan : 0;
}

}  // namespace platform
