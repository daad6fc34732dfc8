// Any terminal input, cut into reads with time passing between them, in either keyboard mode:
// every byte is consumed (the unfinished sequence never outgrows its bound), letting time pass
// beyond every deadline finishes every sequence, and the timeline presses only modifiers that
// are free and releases only held ones.
//
// The input: a first byte whose lowest bit turns the kitty protocol on, then steps. A step is
// a control byte, a time byte for the kinds that need one, and up to 31 bytes of terminal input:
// the control byte's low 5 bits give that count, its top 3 bits how time passes before them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/terminal/bios_keyboard.h"
#include "platform/terminal/key_decoder.h"

namespace {

using platform::BiosKeyboard;
using platform::KeyDecoder;
using platform::KeyEvent;

// How time passes before a read, as the top bits of a step's control byte give it.
enum class Step : std::uint8_t {
  kSameTime,        // the bytes come with the last ones
  kOneMs,           // 1 ms later, and the decoder is told
  kMilliseconds,    // the time byte in ms
  kLongWait,        // the time byte times 8 ms: past the modifier release
  kBeforeDeadline,  // 1 ms short of the decoder's next deadline
  kAtDeadline,      // exactly at it
  kUntold,          // the time byte in ms, but the reader gets the bytes before any advance()
  kNoDrain,         // as kSameTime, and the program does not look at the keyboard this time
};

// The timelines the program has not taken yet stay below this, as a program that polls keeps
// them.
constexpr std::size_t kMostUndrained = 4096;
// More deadlines in a row than any sequence of keys can set.
constexpr int kMostDeadlines = 64;

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::string_view bytes(std::size_t count) {
    const std::size_t n = count < size_ - at_ ? count : size_ - at_;
    const std::string_view taken(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return taken;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Takes every event off the timeline as the program's polls would.
void Drain(BiosKeyboard& bios) {
  while (!bios.empty()) {
    const KeyEvent event = bios.timeline().front();
    if (event.kind != KeyEvent::Kind::kKeystroke) {
      const std::uint8_t bit = event.modifier;
      FUZZ_CHECK(bit != 0 && (bit & (bit - 1)) == 0);
      const bool held = (bios.shiftFlags() & bit) != 0;
      if (event.kind == KeyEvent::Kind::kPress) FUZZ_CHECK(!held);
      if (event.kind == KeyEvent::Kind::kRelease) FUZZ_CHECK(held);
    }
    bios.poll();
  }
}

// After advance(now) whatever was due has happened: the next deadline lies ahead.
void Advance(KeyDecoder& decoder, std::int64_t now) {
  decoder.advance(now);
  const std::optional<std::int64_t> deadline = decoder.nextDeadline();
  FUZZ_CHECK(!deadline || *deadline > now);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input(data, size);
  const bool kitty = (input.byte() & 1) != 0;
  BiosKeyboard bios;
  KeyDecoder decoder(bios);
  decoder.setKittyActive(kitty);
  std::int64_t now = 1000;

  while (!input.empty()) {
    const std::uint8_t control = input.byte();
    const auto step = static_cast<Step>(control >> 5);
    const std::size_t length = control & 0x1f;
    const std::optional<std::int64_t> deadline = decoder.nextDeadline();
    switch (step) {
      case Step::kSameTime:
      case Step::kNoDrain:
        break;
      case Step::kOneMs:
        Advance(decoder, ++now);
        break;
      case Step::kMilliseconds:
        now += input.byte();
        Advance(decoder, now);
        break;
      case Step::kLongWait:
        now += input.byte() * 8;
        Advance(decoder, now);
        break;
      case Step::kBeforeDeadline:
        if (deadline && *deadline - 1 > now) now = *deadline - 1;
        Advance(decoder, now);
        break;
      case Step::kAtDeadline:
        if (deadline && *deadline > now) now = *deadline;
        Advance(decoder, now);
        break;
      case Step::kUntold:
        now += input.byte();
        break;
    }
    decoder.feed(input.bytes(length), now);
    FUZZ_CHECK(decoder.pendingSize() <= KeyDecoder::kMaxPending);
    if (step != Step::kNoDrain || bios.size() > kMostUndrained) Drain(bios);
  }

  // However the input ended, time passing finishes it: nothing stays pending.
  int deadlines = 0;
  for (std::optional<std::int64_t> deadline = decoder.nextDeadline(); deadline;
       deadline = decoder.nextDeadline()) {
    FUZZ_CHECK(++deadlines <= kMostDeadlines);
    if (*deadline > now) now = *deadline;
    Advance(decoder, now);
  }
  FUZZ_CHECK(decoder.pendingSize() == 0);
  Drain(bios);
  FUZZ_CHECK(bios.shiftFlags() == decoder.heldFlags());
  // Without the protocol every modifier held was emulated, and is let go in time.
  if (!kitty) FUZZ_CHECK(bios.shiftFlags() == 0);
  return 0;
}
