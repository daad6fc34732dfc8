// Terminal input to BIOS keystrokes. Bytes and the time they arrived go in; events of the BIOS
// timeline come out. Pure: no terminal, no clock of its own, so tests feed bytes and fake time.
//
// Two ways a terminal reports keys:
//  - legacy xterm-style bytes and escape sequences: a modifier is seen only with the key that
//    carries it, so a press of Ctrl or Alt is put into the timeline before such a key, and the
//    modifier is released before the next key without it, or kLegacyReleaseMs after the last key
//    that carried it;
//  - the kitty keyboard protocol: presses and releases of every key, modifiers alone included.
//
// Only advance() lets time pass: bytes given to feed() continue a sequence that has not been
// timed out yet, because a read reports when the program got to the bytes, not when they came.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bios_keyboard.h"

namespace platform {

class KeyDecoder {
 public:
  static constexpr std::int64_t kEscapeMs = 50;  // a lone Esc is a key after this
  static constexpr std::int64_t kLegacyReleaseMs = 400;
  // The longest sequence kept; a longer one is consumed up to its end and dropped.
  static constexpr std::size_t kMaxPending = 256;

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

  // The shift-state bits that stay held once the timeline pushed so far has been consumed.
  std::uint8_t heldFlags() const { return shown_; }
  // Bytes of an unfinished sequence kept for the next feed() or advance().
  std::size_t pendingSize() const { return pending_.size(); }

 private:
  // Where the byte parser stands between two bytes.
  enum class State : std::uint8_t {
    kGround,
    kEscape,         // after ESC (or ESC ESC when altPrefix_)
    kCsi,            // after ESC [
    kSs3,            // after ESC O
    kLinuxFunction,  // after ESC [ [ (the linux console's F1-F5)
    kUtf8,           // inside a UTF-8 character
    kPasteEnd,       // inside a paste, matching the bytes that end it
  };

  void take(std::uint8_t byte);
  void ground(std::uint8_t byte);
  void escape(std::uint8_t byte);
  void csi(std::uint8_t byte);
  void ss3(std::uint8_t byte);
  void linuxFunction(std::uint8_t byte);
  void utf8(std::uint8_t byte);
  void pasteEnd(std::uint8_t byte);
  void startUtf8(std::uint8_t byte, bool alt);
  void pasteByte(std::uint8_t byte);
  void plainByte(std::uint8_t byte, bool alt);
  void typedCharacter(char32_t character, bool alt);
  void pasteLiteral(std::string_view bytes);
  void expirePending();
  void reset();

  void dispatchCsi(std::uint8_t final);
  void dispatchSs3(std::uint8_t final);
  void kittyKey(long code, long shifted, long base, unsigned mods, int event,
                std::u32string_view text);
  void modifierKey(long code, int event);
  // A key reported by a sequence, or nothing if it has no BIOS code with these modifiers.
  void sequenceKey(std::optional<BiosKey> key, unsigned mods, int event);

  // Puts keys into the timeline with the modifiers that came with them. `fullState`: the bits
  // are the terminal's whole modifier state (a sequence), not just what a byte implies.
  void deliver(const BiosKey* keys, std::size_t count, unsigned mods, bool fullState);
  void carry(unsigned mods, unsigned mask);
  void releaseAll();
  void syncTimeline();

  BiosKeyboard& out_;
  std::string pending_;            // bytes of the sequence in progress, after its introducer
  std::int64_t pendingSince_ = 0;  // when the last of them came
  std::optional<int> kittyFlags_;
  bool deviceAttributes_ = false;
  bool kittyActive_ = false;

  State state_ = State::kGround;
  bool altPrefix_ = false;  // an ESC came before the sequence in progress
  bool overflow_ = false;   // the sequence in progress outgrew kMaxPending
  bool utf8Alt_ = false;
  char32_t utf8Code_ = 0;
  int utf8Left_ = 0;
  int utf8Length_ = 0;
  bool paste_ = false;
  bool pasteCr_ = false;  // the last pasted byte was CR, so a LF after it is the same line end

  std::int64_t now_ = 0;
  std::uint8_t held_ = 0;   // modifier keys held, one bit per key (left/right Shift, Ctrl, Alt)
  std::uint8_t shown_ = 0;  // shift-state bits as the timeline leaves them
  std::optional<std::int64_t> releaseAt_;  // when emulated modifiers are let go
};

}  // namespace platform
