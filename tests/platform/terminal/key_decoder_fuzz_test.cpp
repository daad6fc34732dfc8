// Random terminal input, in random pieces and at random times, in both keyboard modes. Fixed
// seeds keep every run the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "platform/terminal/key_decoder.h"

namespace platform {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

constexpr unsigned kSeeds[] = {1, 7, 42, 1234, 99991};
constexpr int kStreamsPerSeed = 400;

// Pieces of what terminals send, so that random streams reach every state of the parser.
constexpr std::string_view kPieces[] = {
    "\033",       "\033[",       "\033O",  "\033[[",   "[",        "O",         "1",
    "5",          ";",           ":",      "?",        ">",        " ",         "$",
    "^",          "@",           "~",      "u",        "A",        "R",         "c",
    "D",          "I",           "O",      "200~",     "201~",     "\033[200~", "\033[201~",
    "57442",      "57443",       "57441",  "57453",    "3:3u",     "1;5",       ";;97u",
    "\x80",       "\xc3",        "\xa9",   "\xe2\x82", "\xf0\x9f", "\xff",      "\r",
    "\n",         "\004",        "\000"sv, "a",        "\177",     "\033\033",  "\033[?27u",
    "\033[?62;c", "\033[12;40R", "\033[O", "\033]",    "\033P",    "\033_",     "\033^",
    "\033X",      "\033\\",      "\007",   "\030",     "\032",     "P",         "]",
};

std::string randomStream(std::mt19937& rng) {
  std::string stream;
  const int pieces = static_cast<int>(rng() % 120);
  for (int i = 0; i < pieces; ++i) {
    if (rng() % 10 < 6)
      stream += kPieces[rng() % std::size(kPieces)];
    else
      stream += static_cast<char>(rng() % 256);
  }
  // Now and then a sequence longer than the decoder keeps, a control string or a paste longer
  // than the decoder swallows.
  if (rng() % 50 == 0) stream += "\033[" + std::string(KeyDecoder::kMaxPending + 10, '1');
  if (rng() % 50 == 0) stream += "\033]1" + std::string(KeyDecoder::kMaxControlString, ';');
  if (rng() % 200 == 0) stream += "\033[200~" + std::string(KeyDecoder::kMaxPaste, '\004');
  return stream;
}

// Takes every event from the timeline, checking that each press is of a modifier not held and
// each release of one that is.
::testing::AssertionResult drain(BiosKeyboard& bios) {
  while (!bios.empty()) {
    const KeyEvent event = bios.timeline().front();
    const std::uint8_t held = bios.shiftFlags();
    if (event.kind != KeyEvent::Kind::kKeystroke) {
      const std::uint8_t bit = event.modifier;
      if (bit == 0 || (bit & (bit - 1)) != 0)
        return ::testing::AssertionFailure() << "modifier event of bits " << int(bit);
      if (event.kind == KeyEvent::Kind::kPress && (held & bit))
        return ::testing::AssertionFailure() << "press of held " << int(bit);
      if (event.kind == KeyEvent::Kind::kRelease && !(held & bit))
        return ::testing::AssertionFailure() << "release of free " << int(bit);
    }
    bios.poll();
  }
  return ::testing::AssertionSuccess();
}

TEST(KeyDecoderFuzz, AnyStreamIsConsumedAndLeavesTheShiftStateConsistent) {
  for (const bool kitty : {false, true}) {
    for (const unsigned seed : kSeeds) {
      std::mt19937 rng(seed);
      for (int n = 0; n < kStreamsPerSeed; ++n) {
        const std::string stream = randomStream(rng);
        SCOPED_TRACE(::testing::Message() << "kitty " << kitty << " seed " << seed << " stream "
                                          << n << ": " << ::testing::PrintToString(stream));
        BiosKeyboard bios;
        KeyDecoder decoder(bios);
        decoder.setKittyActive(kitty);
        std::int64_t now = 0;
        for (std::size_t at = 0; at < stream.size();) {
          const std::size_t chunk = 1 + rng() % 24;
          decoder.feed(std::string_view(stream).substr(at, chunk), now);
          at += chunk;
          ASSERT_LE(decoder.pendingSize(), KeyDecoder::kMaxPending);
          ASSERT_TRUE(drain(bios));
          now += static_cast<std::int64_t>(rng() % 120);
          if (rng() % 2) {
            decoder.advance(now);
            // Whatever was due has happened.
            if (const std::optional<std::int64_t> deadline = decoder.nextDeadline()) {
              ASSERT_GT(*deadline, now);
            }
          }
          ASSERT_TRUE(drain(bios));
        }
        decoder.advance(now + 1'000'000);
        ASSERT_TRUE(drain(bios));
        EXPECT_FALSE(decoder.nextDeadline());
        EXPECT_EQ(decoder.pendingSize(), 0u);
        EXPECT_EQ(bios.shiftFlags(), decoder.heldFlags());
        // Without the protocol every held modifier is emulated and must have been let go.
        if (!kitty) {
          EXPECT_EQ(bios.shiftFlags(), 0);
        }
        if (HasFailure()) return;
      }
    }
  }
}

// Feeds the bytes without time passing, in random pieces of 1 to most bytes.
void feedInPieces(KeyDecoder& decoder, std::string_view bytes, std::mt19937& rng, unsigned most) {
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t chunk = 1 + rng() % most;
    decoder.feed(bytes.substr(at, chunk), 0);
    at += chunk;
  }
}

// Without time passing, how the bytes are cut into reads changes nothing.
TEST(KeyDecoderFuzz, ChunkingDoesNotChangeTheTimeline) {
  for (const bool kitty : {false, true}) {
    for (const unsigned seed : kSeeds) {
      std::mt19937 rng(seed + 1000);
      for (int n = 0; n < kStreamsPerSeed; ++n) {
        const std::string stream = randomStream(rng);
        SCOPED_TRACE(::testing::Message() << "kitty " << kitty << " seed " << seed << " stream "
                                          << n << ": " << ::testing::PrintToString(stream));
        BiosKeyboard wholeBios, splitBios;
        KeyDecoder whole(wholeBios), split(splitBios);
        whole.setKittyActive(kitty);
        split.setKittyActive(kitty);
        whole.feed(stream, 0);
        feedInPieces(split, stream, rng, 8);
        EXPECT_EQ(splitBios.timeline(), wholeBios.timeline());
        EXPECT_EQ(split.pendingSize(), whole.pendingSize());
        EXPECT_EQ(split.kittyFlagsReply(), whole.kittyFlagsReply());
        whole.advance(1'000'000);
        split.advance(1'000'000);
        EXPECT_EQ(splitBios.timeline(), wholeBios.timeline());
        if (HasFailure()) return;
      }
    }
  }
}

// Keys that end where their bytes end, whatever follows them.
constexpr std::string_view kKeys[] = {
    "a",
    "Z",
    "1",
    "\004",
    "\r",
    "\033c",
    "\033[1;5D",
    "\033[3;3~",
    "\033OP",
    "\xc3\xa9",
    "\033[97u",
    "\033[57442u",
    "\033[100;5u",
    "\033[57442;5:3u",
    "\033[200~x\r\033[201~",
};

// A control string as a terminal sends it: its body begins as a reply's does, then anything but
// the bytes that end it, then BEL (an OSC only) or ST.
std::string randomControlString(std::mt19937& rng) {
  static constexpr char kIntroducers[] = {']', 'P', '_', '^', 'X'};
  const char introducer = kIntroducers[rng() % std::size(kIntroducers)];
  std::string text = "\033"s + introducer + static_cast<char>(0x21 + rng() % (0x40 - 0x21));
  for (int length = static_cast<int>(rng() % 60); length > 0; --length) {
    const char byte = static_cast<char>(rng() % 256);
    if (byte != '\033' && byte != '\007' && byte != '\030' && byte != '\032') text += byte;
  }
  text += introducer == ']' && rng() % 2 ? "\007" : "\033\\";
  return text;
}

// Control strings between keys, in any pieces, leave the keys as they were.
TEST(KeyDecoderFuzz, ControlStringsBetweenKeysChangeNothing) {
  for (const bool kitty : {false, true}) {
    for (const unsigned seed : kSeeds) {
      std::mt19937 rng(seed + 2000);
      for (int n = 0; n < kStreamsPerSeed; ++n) {
        std::string keys, mixed;
        for (int count = static_cast<int>(rng() % 30); count > 0; --count) {
          if (rng() % 3 == 0) mixed += randomControlString(rng);
          const std::string_view key = kKeys[rng() % std::size(kKeys)];
          keys += key;
          mixed += key;
        }
        if (rng() % 3 == 0) mixed += randomControlString(rng);
        SCOPED_TRACE(::testing::Message() << "kitty " << kitty << " seed " << seed << " stream "
                                          << n << ": " << ::testing::PrintToString(mixed));
        BiosKeyboard plainBios, mixedBios;
        KeyDecoder plain(plainBios), withStrings(mixedBios);
        plain.setKittyActive(kitty);
        withStrings.setKittyActive(kitty);
        plain.feed(keys, 0);
        feedInPieces(withStrings, mixed, rng, 16);
        EXPECT_EQ(mixedBios.timeline(), plainBios.timeline());
        EXPECT_EQ(withStrings.pendingSize(), 0u);
        plain.advance(1'000'000);
        withStrings.advance(1'000'000);
        EXPECT_EQ(mixedBios.timeline(), plainBios.timeline());
        if (HasFailure()) return;
      }
    }
  }
}

}  // namespace
}  // namespace platform
