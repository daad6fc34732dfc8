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
//
// Control strings of the terminal (OSC, DCS, APC, PM, SOS) are swallowed to their end, BEL for
// an OSC or ST (ESC \) for any. Without the kitty protocol their introducers ESC ] P _ ^ X are
// also Alt keys; one begins a control string only when the byte after it can begin one and comes
// before advance() lets the clock move on past the introducer, that is, with it from the terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal/bios_keyboard.h"

namespace platform {

struct KeySequence;

class KeyDecoder {
 public:
  static constexpr std::int64_t kEscapeMs = 50;  // a lone Esc is a key after this
  static constexpr std::int64_t kLegacyReleaseMs = 400;
  // The longest sequence kept; a longer one is consumed up to its end and dropped.
  static constexpr std::size_t kMaxPending = 256;
  // A bracketed paste or a control string whose end has not come is over once no byte came for
  // this long. Either comes from the terminal in one burst; a slow link may stall it for the
  // resend of a lost packet (200 ms at the least), which this outlasts. Someone whose keys
  // stopped answering has them back before trying again.
  static constexpr std::int64_t kQuietMs = 500;
  // The most bytes after a paste's start marker taken as pasted text without its end marker:
  // twice the biggest card the editor holds (498 lines of 256 characters). What follows is keys.
  static constexpr std::size_t kMaxPaste = 256 * 1024;
  // The most bytes of a control string swallowed (and the byte after an ESC among them); what
  // follows is keys. Far more than any reply a terminal sends, so that even a clipboard's
  // contents of tens of KB pass unseen.
  static constexpr std::size_t kMaxControlString = 64 * 1024;

  explicit KeyDecoder(BiosKeyboard& out) : out_(out) {}

  // Decodes bytes that arrived at nowMs. Complete keys go to the timeline; an incomplete
  // sequence waits for more bytes or for advance().
  void feed(std::string_view bytes, std::int64_t nowMs);
  // Lets time pass: a pending lone Esc becomes a key, an emulated modifier is released, a paste
  // or control string that went quiet is over.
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
    kPasteEnd,       // inside a paste, matching the bytes that end it (or start another)
    kIntroducer,     // after ESC ] P _ ^ or X without the protocol: a control string or Alt key
    kControlString,  // inside a control string, up to its end
  };

  void take(std::uint8_t byte);
  void ground(std::uint8_t byte);
  void escape(std::uint8_t byte);
  void csi(std::uint8_t byte);
  void ss3(std::uint8_t byte);
  void linuxFunction(std::uint8_t byte);
  void utf8(std::uint8_t byte);
  void pasteEnd(std::uint8_t byte);
  void introducer(std::uint8_t byte);
  void controlString(std::uint8_t byte);
  void startUtf8(std::uint8_t byte, bool alt);
  void pasteByte(std::uint8_t byte);
  void plainByte(std::uint8_t byte, bool alt);
  void typedCharacter(char32_t character, bool alt);
  void pasteLiteral(std::string_view bytes);
  std::optional<std::int64_t> pendingDue() const;
  void expirePending();
  void reset();

  // What a sequence is comes from the table of key_sequences.
  struct Parameters;
  void dispatchCsi(std::uint8_t final);
  void dispatchSs3(std::uint8_t final);
  void act(const KeySequence& row, const Parameters& p, unsigned mods, int event);
  void kittyKey(long code, long shifted, long base, unsigned mods, int event,
                std::u32string_view text);
  void modifierKey(std::uint8_t key, int event);
  // A key reported by a sequence, or nothing if it has no BIOS code with these modifiers.
  void sequenceKey(std::optional<BiosKey> key, unsigned mods, int event);

  // Puts keys into the timeline with the modifiers that came with them. `fullState`: the bits
  // are the terminal's whole modifier state (a sequence), not just what a byte implies.
  void deliver(const BiosKey* keys, std::size_t count, unsigned mods, bool fullState);
  void carry(unsigned mods, unsigned mask);
  void releaseAll();
  void syncTimeline();

  BiosKeyboard& out_;
  std::string pending_;          // bytes of the sequence in progress, after its introducer
  std::int64_t lastByteAt_ = 0;  // when the last byte came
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
  std::uint8_t introducer_ = 0;   // the letter after ESC that began the control string
  bool stringEscape_ = false;     // the control string's last byte was ESC
  std::size_t stringLength_ = 0;  // bytes of the control string so far
  bool paste_ = false;
  bool pasteCr_ = false;  // the last pasted byte was CR, so a LF after it is the same line end
  std::size_t pasteLength_ = 0;  // bytes since the paste's start marker

  std::int64_t now_ = 0;
  std::uint8_t held_ = 0;   // modifier keys held, one bit per key (left/right Shift, Ctrl, Alt)
  std::uint8_t shown_ = 0;  // shift-state bits as the timeline leaves them
  std::optional<std::int64_t> releaseAt_;  // when emulated modifiers are let go
};

}  // namespace platform
