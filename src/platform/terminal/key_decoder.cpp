#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <vector>

#include "platform/cp437.h"
#include "platform/terminal/key_sequences.h"
#include "platform/terminal/pc_keyboard.h"

namespace platform {

namespace {

// kitty key codes.
constexpr long kKittyPrivateFirst = 57344;  // functional keys live in the private use area
constexpr long kKittyPrivateLast = 63743;
constexpr int kEventRelease = 3;

// The key's pair with the modifiers a terminal reported.
std::optional<BiosKey> pairFor(const PcKey& key, unsigned mods) {
  std::uint8_t flags = 0;
  if (mods & kModShift) flags |= kShiftLeft;
  if (mods & kModCtrl) flags |= kShiftCtrl;
  if (mods & kModAlt) flags |= kShiftAlt;
  return key.pair(flags);
}

bool isLetter(char32_t character) {
  return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
}

// The letters after ESC that begin a control string: OSC, DCS, APC, PM and SOS.
bool introducesControlString(std::uint8_t byte) {
  return byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X';
}

// What a control string from a terminal begins with: a parameter byte (a digit or ; : < = > ?) or
// an intermediate (! " # $ % & ' ( ) * + , - . /), as in ESC P 1 $ r, ESC P > |, ESC ] 11 ;. A
// letter, a blank or a control byte after the introducer is a key typed after an Alt key.
bool beginsControlString(std::uint8_t byte) {
  return byte >= 0x21 && byte <= 0x3f;
}

bool onlyNumbers(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == ';'; });
}

}  // namespace

// The parameters of a sequence: `;` separates fields, `:` sub-fields; any may be empty.
struct KeyDecoder::Parameters {
  char prefix = 0;   // a private marker: < = > ?
  bool odd = false;  // bytes no key sequence uses
  std::vector<std::vector<std::optional<long>>> fields;

  static Parameters parse(std::string_view bytes) {
    constexpr long kLargest = 100000000;  // larger numbers mean nothing to a key
    Parameters p;
    if (!bytes.empty() && bytes[0] >= '<' && bytes[0] <= '?') {
      p.prefix = bytes[0];
      bytes.remove_prefix(1);
    }
    if (bytes.empty()) return p;
    p.fields.emplace_back(1);
    for (const char c : bytes) {
      if (c >= '0' && c <= '9') {
        std::optional<long>& value = p.fields.back().back();
        value = std::min(kLargest, value.value_or(0) * 10 + (c - '0'));
      } else if (c == ';') {
        p.fields.emplace_back(1);
      } else if (c == ':') {
        p.fields.back().emplace_back();
      } else {
        p.odd = true;
      }
    }
    return p;
  }

  std::optional<long> at(std::size_t field, std::size_t sub) const {
    if (field >= fields.size() || sub >= fields[field].size()) return std::nullopt;
    return fields[field][sub];
  }
  // The modifier bits of field `field` (the parameter minus one, default none).
  unsigned modifiers(std::size_t field) const {
    const long value = at(field, 0).value_or(1);
    return static_cast<unsigned>(std::clamp(value - 1, 0L, 255L));
  }
  int event(std::size_t field) const {
    return static_cast<int>(std::clamp(at(field, 1).value_or(1), 0L, 255L));
  }
  // Whether they have the shape a row asks for.
  bool fit(Shape shape) const {
    switch (shape) {
      case Shape::kAny:
        return true;
      case Shape::kModifiers:
        // No parameters, or only the 1 that xterm puts before a modifier.
        return fields.empty() || at(0, 0).value_or(1) == 1;
      case Shape::kBare:
        return fields.empty();
      case Shape::kNumber:
        return fields.size() == 1;
      case Shape::kF3:
        return fields.empty() || (fields.size() == 2 && at(0, 0) == 1L);
      case Shape::kCoded:
        return fields.size() > 2;
    }
    return false;
  }
};

// ---------------------------------------------------------------------------------------------
// Time

void KeyDecoder::feed(std::string_view bytes, std::int64_t nowMs) {
  now_ = nowMs;
  for (const char c : bytes) {
    if (paste_) ++pasteLength_;
    take(static_cast<std::uint8_t>(c));
  }
  if (!bytes.empty()) lastByteAt_ = nowMs;
}

void KeyDecoder::advance(std::int64_t nowMs) {
  // Deadlines are handled in the order they fell due, each at its own time, so that a key
  // that completes late still starts its own release timer from when it happened.
  for (;;) {
    const std::optional<std::int64_t> pendingDue = this->pendingDue();
    if (releaseAt_ && *releaseAt_ <= nowMs && (!pendingDue || *releaseAt_ <= *pendingDue)) {
      now_ = *releaseAt_;
      releaseAt_.reset();
      held_ &= static_cast<std::uint8_t>(~(kCtrlKeys | kAltKeys));
      syncTimeline();
      continue;
    }
    if (pendingDue && *pendingDue <= nowMs) {
      now_ = *pendingDue;
      expirePending();
      continue;
    }
    break;
  }
}

std::optional<std::int64_t> KeyDecoder::nextDeadline() const {
  const std::optional<std::int64_t> due = pendingDue();
  if (!releaseAt_) return due;
  return due ? std::min(*releaseAt_, *due) : releaseAt_;
}

// When what waits for more bytes is decided without them.
std::optional<std::int64_t> KeyDecoder::pendingDue() const {
  switch (state_) {
    case State::kGround:
      if (!paste_) return std::nullopt;
      return lastByteAt_ + kQuietMs;
    case State::kPasteEnd:  // within a paste a pause is the link's, not a lone Esc
    case State::kControlString:
      return lastByteAt_ + kQuietMs;
    case State::kIntroducer:
      return lastByteAt_ + 1;  // the clock moved on: no control string came with it
    default:
      return lastByteAt_ + kEscapeMs;
  }
}

void KeyDecoder::expirePending() {
  const State state = state_;
  const bool bare = pending_.empty() && !overflow_;
  const bool alt = altPrefix_;
  const std::uint8_t introducer = introducer_;
  reset();
  switch (state) {
    case State::kEscape:
      plainByte(0x1b, alt);  // the Esc key, or Alt+Esc after ESC ESC
      break;
    case State::kCsi:
      if (bare) plainByte('[', true);
      break;
    case State::kSs3:
      if (bare) plainByte('O', true);
      break;
    case State::kGround:
    case State::kPasteEnd:
      // A paste that lost its end; a part of a marker left over is dropped with it.
      paste_ = false;
      break;
    case State::kIntroducer:
      plainByte(introducer, true);
      break;
    default:
      break;  // an unfinished sequence, character or control string is dropped
  }
}

void KeyDecoder::reset() {
  state_ = State::kGround;
  pending_.clear();
  overflow_ = false;
  altPrefix_ = false;
  introducer_ = 0;
  stringEscape_ = false;
  stringLength_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Bytes

void KeyDecoder::take(std::uint8_t byte) {
  switch (state_) {
    case State::kGround:
      ground(byte);
      break;
    case State::kEscape:
      escape(byte);
      break;
    case State::kCsi:
      csi(byte);
      break;
    case State::kSs3:
      ss3(byte);
      break;
    case State::kLinuxFunction:
      linuxFunction(byte);
      break;
    case State::kUtf8:
      utf8(byte);
      break;
    case State::kPasteEnd:
      pasteEnd(byte);
      break;
    case State::kIntroducer:
      introducer(byte);
      break;
    case State::kControlString:
      controlString(byte);
      break;
  }
}

void KeyDecoder::ground(std::uint8_t byte) {
  if (paste_ && pasteLength_ > kMaxPaste) paste_ = false;  // so many bytes and no end: keys again
  if (paste_) {
    if (byte == 0x1b) {
      state_ = State::kPasteEnd;
      return;
    }
    pasteByte(byte);
    return;
  }
  if (byte == 0x1b) {
    state_ = State::kEscape;
    altPrefix_ = false;
    return;
  }
  if (byte >= 0x80) {
    startUtf8(byte, false);
    return;
  }
  plainByte(byte, false);
}

void KeyDecoder::escape(std::uint8_t byte) {
  if (byte == '[' || byte == 'O') {
    state_ = byte == '[' ? State::kCsi : State::kSs3;
    pending_.clear();
    overflow_ = false;
    return;
  }
  if (altPrefix_) {
    // ESC ESC and then no sequence: Alt+Esc, and the byte stands on its own.
    reset();
    plainByte(0x1b, true);
    take(byte);
    return;
  }
  if (byte == 0x1b) {
    altPrefix_ = true;
    return;
  }
  if (introducesControlString(byte)) {
    // With the protocol an Alt key comes as CSI u, never as ESC and a letter.
    state_ = kittyActive_ ? State::kControlString : State::kIntroducer;
    introducer_ = byte;
    return;
  }
  reset();
  if (byte >= 0x80) {
    startUtf8(byte, true);
    return;
  }
  plainByte(byte, true);
}

void KeyDecoder::introducer(std::uint8_t byte) {
  if (beginsControlString(byte)) {
    state_ = State::kControlString;
    controlString(byte);
    return;
  }
  const std::uint8_t letter = introducer_;
  reset();
  plainByte(letter, true);
  take(byte);
}

// Nothing of a control string is kept: the program asks the terminal for none.
void KeyDecoder::controlString(std::uint8_t byte) {
  if (stringLength_ >= kMaxControlString && !stringEscape_) {
    reset();  // no end in sight: what comes now is keys
    take(byte);
    return;
  }
  ++stringLength_;
  if (stringEscape_) {
    stringEscape_ = false;
    if (byte == '\\') {
      reset();
      return;
    }
    // An ESC that is no ST ends the string and begins the next sequence.
    reset();
    take(0x1b);
    take(byte);
    return;
  }
  if (byte == 0x1b) {
    stringEscape_ = true;
    return;
  }
  // BEL ends an OSC; CAN and SUB cancel any control string.
  if ((byte == 0x07 && introducer_ == ']') || byte == 0x18 || byte == 0x1a) reset();
}

void KeyDecoder::csi(std::uint8_t byte) {
  // rxvt ends Shift+Insert and its kind with '$', which is an intermediate byte elsewhere.
  const bool rxvtShift = byte == '$' && !overflow_ && !pending_.empty() && onlyNumbers(pending_);
  if (!rxvtShift && byte >= 0x20 && byte <= 0x3f) {
    if (pending_.size() < kMaxPending)
      pending_ += static_cast<char>(byte);
    else
      overflow_ = true;
    return;
  }
  if (byte == '[' && pending_.empty() && !overflow_) {
    state_ = State::kLinuxFunction;
    return;
  }
  if (rxvtShift || (byte >= 0x40 && byte <= 0x7e)) {
    if (!overflow_) dispatchCsi(byte);
    reset();
    return;
  }
  // A byte that cannot be inside a sequence: what came before is not one.
  const bool bare = pending_.empty() && !overflow_;
  reset();
  if (bare) plainByte('[', true);
  take(byte);
}

void KeyDecoder::ss3(std::uint8_t byte) {
  if (byte >= 0x30 && byte <= 0x3f) {
    if (pending_.size() < kMaxPending)
      pending_ += static_cast<char>(byte);
    else
      overflow_ = true;
    return;
  }
  if (byte >= 0x40 && byte <= 0x7e) {
    if (!overflow_) dispatchSs3(byte);
    reset();
    return;
  }
  const bool bare = pending_.empty() && !overflow_;
  reset();
  if (bare) plainByte('O', true);
  take(byte);
}

void KeyDecoder::linuxFunction(std::uint8_t byte) {
  const unsigned mods = altPrefix_ ? kModAlt : 0;
  reset();
  if (const KeySequence* row = findKeySequence(Frame::kLinux, byte)) {
    act(*row, Parameters{}, mods, 1);
    return;
  }
  if (byte >= 0x40 && byte <= 0x7e) return;  // an unknown key of the same form
  take(byte);
}

void KeyDecoder::startUtf8(std::uint8_t byte, bool alt) {
  if (byte >= 0xc2 && byte <= 0xdf) {
    utf8Length_ = 2;
    utf8Code_ = byte & 0x1fu;
  } else if (byte >= 0xe0 && byte <= 0xef) {
    utf8Length_ = 3;
    utf8Code_ = byte & 0x0fu;
  } else if (byte >= 0xf0 && byte <= 0xf4) {
    utf8Length_ = 4;
    utf8Code_ = byte & 0x07u;
  } else {
    return;  // not the start of a character
  }
  utf8Left_ = utf8Length_ - 1;
  utf8Alt_ = alt;
  state_ = State::kUtf8;
}

void KeyDecoder::utf8(std::uint8_t byte) {
  if ((byte & 0xc0) != 0x80) {
    reset();  // the character broke off: drop it
    take(byte);
    return;
  }
  utf8Code_ = (utf8Code_ << 6) | (byte & 0x3fu);
  if (--utf8Left_ > 0) return;
  reset();
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (utf8Code_ < kSmallest[utf8Length_] || utf8Code_ > 0x10ffff ||
      (utf8Code_ >= 0xd800 && utf8Code_ <= 0xdfff))
    return;  // an overlong form or no character at all
  typedCharacter(utf8Code_, utf8Alt_);
}

void KeyDecoder::plainByte(std::uint8_t byte, bool alt) {
  ImpliedKey implied = keyOfByte(byte);
  if (alt) implied.mods |= kModAlt;
  const std::optional<BiosKey> pair = pairFor(*implied.key, implied.mods);
  deliver(pair ? &*pair : nullptr, pair ? 1 : 0, implied.mods, false);
}

void KeyDecoder::typedCharacter(char32_t character, bool alt) {
  const std::optional<std::uint8_t> byte = unicodeToCp437(character);
  if (!byte) {
    // xterm's own Alt sets the eighth bit of the key's character: Alt+c comes as U+00E3. Such
    // a character that code page 437 lacks cannot be typed into the program, so it is that key
    // with Alt. Pasted text stays text, and with the kitty protocol Alt comes as CSI u.
    if (character >= 0x80 && character <= 0xff && !paste_ && !kittyActive_)
      plainByte(static_cast<std::uint8_t>(character - 0x80), true);
    return;
  }
  // A character that the US keyboard lacks has no key to give it an Alt code.
  if (alt) return;
  const BiosKey key{*byte, 0};
  deliver(&key, 1, 0, false);
}

// ---------------------------------------------------------------------------------------------
// Bracketed paste: the text inside is typed, never decoded as sequences.

void KeyDecoder::pasteByte(std::uint8_t byte) {
  if (byte == 0x0a && pasteCr_) {
    pasteCr_ = false;  // CR LF is one line end
    return;
  }
  pasteCr_ = byte == 0x0d;
  if (byte >= 0x80) {
    startUtf8(byte, false);
    return;
  }
  // A line end is Enter however the text spells it.
  const ImpliedKey implied = keyOfByte(byte == 0x0a ? 0x0d : byte);
  const std::optional<BiosKey> pair = pairFor(*implied.key, implied.mods);
  deliver(pair ? &*pair : nullptr, pair ? 1 : 0, 0, false);
}

void KeyDecoder::pasteEnd(std::uint8_t byte) {
  static constexpr std::string_view kEnd = "[201~";
  // A start marker inside a paste is no text anyone pasted: the paste before lost its end, and
  // a new one begins.
  static constexpr std::string_view kStart = "[200~";
  pending_ += static_cast<char>(byte);
  const bool end = kEnd.starts_with(pending_);
  if (end || kStart.starts_with(pending_)) {
    if (pending_.size() == kEnd.size()) {
      if (end) paste_ = false;
      pasteCr_ = false;
      pasteLength_ = 0;
      reset();
    }
    return;
  }
  pending_.pop_back();
  const std::string bytes = pending_;
  reset();
  pasteLiteral(bytes);
  take(byte);
}

// An end marker that broke off: its ESC and the bytes after it were pasted text.
void KeyDecoder::pasteLiteral(std::string_view bytes) {
  pasteCr_ = false;
  const BiosKey escape = pcKey("Esc").plain;
  deliver(&escape, 1, 0, false);
  for (const char c : bytes) pasteByte(static_cast<std::uint8_t>(c));
}

// ---------------------------------------------------------------------------------------------
// Sequences

void KeyDecoder::dispatchCsi(std::uint8_t final) {
  const Parameters p = Parameters::parse(pending_);
  // A ? marks the terminal's replies; another private marker, or bytes no key sequence uses,
  // make no key.
  const bool reply = p.prefix == '?';
  if (!reply && (p.prefix != 0 || p.odd)) return;
  unsigned mods = p.modifiers(1);
  if (altPrefix_) mods |= kModAlt;
  if (const KeySequence* row = findKeySequence(reply ? Frame::kTerminalReply : Frame::kCsi, final))
    act(*row, p, mods, p.event(1));
}

void KeyDecoder::dispatchSs3(std::uint8_t final) {
  const Parameters p = Parameters::parse(pending_);
  if (p.prefix != 0 || p.odd) return;
  // Older terminals put the modifier right after SS3 (ESC O 5 P), newer ones after a 1.
  unsigned mods = p.fields.size() > 1 ? p.modifiers(1) : p.modifiers(0);
  if (altPrefix_) mods |= kModAlt;
  if (const KeySequence* row = findKeySequence(Frame::kSs3, final)) act(*row, p, mods, 1);
}

// Does what the table says a sequence is, with the modifiers and the event its parameters give.
void KeyDecoder::act(const KeySequence& row, const Parameters& p, unsigned mods, int event) {
  if (!p.fit(row.shape)) return;
  switch (row.meaning) {
    case Meaning::kKey:
      sequenceKey(pairFor(*row.key, mods | row.held | row.shifted), mods | row.held, event);
      return;
    case Meaning::kModifierKey:
      modifierKey(row.modifierKey, event);
      return;
    case Meaning::kCodedKey: {
      const std::optional<long> code = p.at(0, 0);
      if (!code) return;
      std::u32string text;
      if (p.fields.size() > 2)
        for (const std::optional<long>& point : p.fields[2])
          if (point && *point > 0 && *point <= 0x10ffff) text += static_cast<char32_t>(*point);
      kittyKey(*code, p.at(0, 1).value_or(0), p.at(0, 2).value_or(0), mods, event, text);
      return;
    }
    case Meaning::kNumbered:
    case Meaning::kNumberedKey: {
      const std::optional<long> number = p.at(0, 0);
      const KeySequence* numbered = number ? findKeySequence(Frame::kCsiNumber, *number) : nullptr;
      // rxvt's final bytes come with keys only, and say which modifiers are held.
      if (numbered && (row.meaning == Meaning::kNumbered || numbered->meaning == Meaning::kKey))
        act(*numbered, p, mods | row.held, event);
      return;
    }
    case Meaning::kOtherKey:
      if (const std::optional<long> code = p.at(2, 0)) kittyKey(*code, 0, 0, mods, 1, {});
      return;
    case Meaning::kPasteStart:
      paste_ = true;
      pasteCr_ = false;
      pasteLength_ = 0;
      return;
    case Meaning::kFocusIn:
      return;
    case Meaning::kFocusOut:
      releaseAll();  // keys let go elsewhere are not reported
      return;
    case Meaning::kKittyFlags:
      kittyFlags_ = static_cast<int>(p.at(0, 0).value_or(0));
      return;
    case Meaning::kDeviceAttributes:
      deviceAttributes_ = true;
      return;
  }
}

void KeyDecoder::kittyKey(long code, long shifted, long base, unsigned mods, int event,
                          std::u32string_view text) {
  if (const KeySequence* row = findKeySequence(Frame::kKittyCode, code);
      row && row->meaning == Meaning::kModifierKey) {
    modifierKey(row->modifierKey, event);
    return;
  }
  if (event == kEventRelease) {
    sequenceKey(std::nullopt, mods, event);
    return;
  }
  const bool functional = code >= kKittyPrivateFirst && code <= kKittyPrivateLast;
  const PcKey* row = keyOfKittyCode(code);
  // A key of another layout: its position on the US keyboard, when the terminal tells it.
  if (!row && !functional && base >= 32 && base < 127) row = keyOfKittyCode(base);
  const bool chord = (mods & (kModCtrl | kModAlt)) != 0;
  const bool typesText = !functional && code >= 32 && code != 127;

  if (typesText && !chord && !text.empty()) {
    // The text the terminal typed with the user's layout, on the key the US layout has for it.
    std::vector<BiosKey> keys;
    const std::uint8_t keyScan = code < 127 ? scanCodeOf(static_cast<char32_t>(code))
                                 : (base >= 32 && base < 127)
                                     ? scanCodeOf(static_cast<char32_t>(base))
                                     : std::uint8_t{0};
    for (const char32_t character : text) {
      const std::optional<std::uint8_t> byte = unicodeToCp437(character);
      if (!byte || *byte < 32) continue;
      const std::uint8_t scan = character < 127 ? scanCodeOf(character) : keyScan;
      keys.push_back({*byte, scan});
    }
    deliver(keys.data(), keys.size(), mods, true);
    return;
  }
  if (row) {
    unsigned columns = mods;
    const bool letter = (code < 127 && isLetter(static_cast<char32_t>(code))) ||
                        (code >= 127 && base < 127 && isLetter(static_cast<char32_t>(base)));
    if (letter && (mods & kModCapsLock)) columns ^= kModShift;
    sequenceKey(pairFor(*row, columns), mods, event);
    return;
  }
  if (typesText && !chord && code <= 0x10ffff) {
    const long character = (mods & kModShift) && shifted > 0 ? shifted : code;
    std::optional<BiosKey> key;
    if (character <= 0x10ffff)
      if (const std::optional<std::uint8_t> byte = unicodeToCp437(static_cast<char32_t>(character)))
        if (*byte >= 32) key = BiosKey{*byte, 0};
    sequenceKey(key, mods, event);
    return;
  }
  sequenceKey(std::nullopt, mods, event);
}

void KeyDecoder::modifierKey(std::uint8_t key, int event) {
  // Without the protocol nothing would ever release it: modifiers are emulated from the keys.
  if (!kittyActive_ || key == 0) return;
  // The key code and the event type say what happened; the modifier bits of a modifier's own
  // event mean different things in different kitty versions.
  if (event == kEventRelease)
    held_ &= static_cast<std::uint8_t>(~key);
  else
    held_ |= key;
  syncTimeline();
}

// ---------------------------------------------------------------------------------------------
// The timeline

void KeyDecoder::sequenceKey(std::optional<BiosKey> key, unsigned mods, int event) {
  if (event == kEventRelease) key.reset();  // a key let go is no keystroke
  deliver(key ? &*key : nullptr, key ? 1 : 0, mods, true);
}

void KeyDecoder::deliver(const BiosKey* keys, std::size_t count, unsigned mods, bool fullState) {
  if (kittyActive_) {
    // Every key event carries the terminal's modifier state: follow it.
    if (fullState) carry(mods, kModAll);
  } else {
    if (count == 0) return;
    carry(mods, kModCtrl | kModAlt);
    if (mods & (kModCtrl | kModAlt))
      releaseAt_ = now_ + kLegacyReleaseMs;
    else
      releaseAt_.reset();
  }
  for (std::size_t i = 0; i < count; ++i) out_.push(KeyEvent::keystroke(keys[i]));
}

void KeyDecoder::carry(unsigned mods, unsigned mask) {
  const auto follow = [&](unsigned bit, std::uint8_t keys, std::uint8_t side) {
    if (!(mask & bit)) return;
    if (!(mods & bit))
      held_ &= static_cast<std::uint8_t>(~keys);
    else if (!(held_ & keys))
      held_ |= side;  // held, but the side is unknown
  };
  follow(kModShift, kShiftKeys, kLeftShiftKey);
  follow(kModCtrl, kCtrlKeys, kLeftCtrlKey);
  follow(kModAlt, kAltKeys, kLeftAltKey);
  syncTimeline();
}

void KeyDecoder::releaseAll() {
  held_ = 0;
  releaseAt_.reset();
  syncTimeline();
}

void KeyDecoder::syncTimeline() {
  std::uint8_t target = 0;
  if (held_ & kRightShiftKey) target |= kShiftRight;
  if (held_ & kLeftShiftKey) target |= kShiftLeft;
  if (held_ & kCtrlKeys) target |= kShiftCtrl;
  if (held_ & kAltKeys) target |= kShiftAlt;
  static constexpr std::uint8_t kOrder[] = {kShiftRight, kShiftLeft, kShiftCtrl, kShiftAlt};
  for (const std::uint8_t bit : kOrder)
    if ((shown_ & bit) && !(target & bit)) out_.push(KeyEvent::release(bit));
  for (const std::uint8_t bit : kOrder)
    if (!(shown_ & bit) && (target & bit)) out_.push(KeyEvent::press(bit));
  shown_ = target;
}

}  // namespace platform
