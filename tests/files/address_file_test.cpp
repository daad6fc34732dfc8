#include "files/address_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/program_state.h"

namespace vellobox {
namespace {

// Reads bytes, given in chunks of a size, as the reader takes a file apart: the cards it
// closes, and the card left open at the end.
struct Read {
  std::vector<std::string> cards;
  std::string open;  // the last card when no empty line closed it
};
Read ReadAll(const std::string& bytes, std::size_t chunk) {
  std::size_t at = 0;
  LineReader reader([&]() -> std::optional<std::string> {
    std::string piece = bytes.substr(at, chunk);
    at += piece.size();
    return piece;
  });
  CardBuilder builder;
  Read read;
  for (LineReader::Result got = LineReader::Result::kLine; got == LineReader::Result::kLine;)
    if (auto card = builder.readLine(reader, got)) read.cards.push_back(*card);
  if (auto last = builder.finish()) read.open = *last;
  return read;
}

TEST(AddressFileTest, TheReaderTakesFilesApartAsTheirLinesSay) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> cards;
    std::string open;
  } cases[] = {
      {"two cards as the program writes them",
       "Miller, Anna\r\n12 Elm Street\r\n\r\nSmith, Tom\r\n\r\n",
       {"Miller, Anna\r\n12 Elm Street\r\n\r\n", "Smith, Tom\r\n\r\n"},
       ""},
      {"CR alone ends a line", "A\rB\r\rC\r\r", {"A\r\nB\r\n\r\n", "C\r\n\r\n"}, ""},
      {"CR LF LF: the second LF is a character of the next line",
       "A\r\n\nB\r\n\r\n",
       {"A\r\n\nB\r\n\r\n"},
       ""},
      {"a lone LF is a character of its line", "A\nB\r\n\r\n", {"A\nB\r\n\r\n"}, ""},
      {"two empty lines make the card CR LF",
       "A\r\n\r\n\r\nB\r\n\r\n",
       {"A\r\n\r\n", "\r\n", "B\r\n\r\n"},
       ""},
      {"an empty first line is the card CR LF", "\r\nA\r\n\r\n", {"\r\n", "A\r\n\r\n"}, ""},
      {"byte 26 ends the data", "A\r\n\r\nB\r\n\x1a\r\nC\r\n\r\n", {"A\r\n\r\n"}, "B\r\n\r\n"},
      {"byte 26 inside a line ends it", "A\r\n\r\nBx\x1ay\r\n\r\n", {"A\r\n\r\n"}, "Bx\r\n\r\n"},
      {"lines after the last empty line stay open",
       "A\r\n\r\nB\r\nC",
       {"A\r\n\r\n"},
       "B\r\nC\r\n\r\n"},
      {"a line of blanks is a line of the card",
       "A\r\n  \r\nB\r\n\r\n",
       {"A\r\n  \r\nB\r\n\r\n"},
       ""},
      {"other bytes pass unchanged", "\x84\xff\t\x01\r\n\r\n", {"\x84\xff\t\x01\r\n\r\n"}, ""},
      {"an empty file", "", {}, ""},
  };
  for (const Case& c : cases) {
    // Every chunk size, so that no line end is lost between two reads, and cards taken whole
    // from a chunk (the file in one) read as the same cards as those built line by line.
    for (const std::size_t chunk :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, c.bytes.size() + 1}) {
      const Read read = ReadAll(c.bytes, chunk);
      EXPECT_EQ(read.cards, c.cards) << c.name << ", chunks of " << chunk;
      EXPECT_EQ(read.open, c.open) << c.name << ", chunks of " << chunk;
    }
  }
}

TEST(AddressFileTest, WhatTheWriterWritesReadsBackIntoTheSameCards) {
  state = ProgramState{};
  const std::vector<std::string> cards = {" \r\n\r\n", "\r\n", "Baker, Jo\r\n12 Elm St\r\n\r\n",
                                          "Zed " + std::string(300, 'z') + "\r\n\r\n"};
  for (const std::string& card : cards) {
    state.cards[state.cardCount++] = card;
    state.storeSize += static_cast<std::int64_t>(card.size());
  }
  const std::string file = AddressFileContents();
  EXPECT_EQ(static_cast<std::int64_t>(file.size()), state.storeSize);
  EXPECT_EQ(file,
            " \r\n\r\n\r\nBaker, Jo\r\n12 Elm St\r\n\r\nZed " + std::string(300, 'z') + "\r\n\r\n");
  EXPECT_EQ(ReadAll(file, 7).cards, cards);
  state = ProgramState{};
  EXPECT_EQ(AddressFileContents(), "");
}

TEST(AddressFileTest, AFileIsAcceptedWhenItsFirst275BytesHoldCrLf) {
  struct Case {
    const char* name;
    std::string bytes;
    bool accepted;
  } cases[] = {
      {"an empty file", "", false},
      {"a card", "A\r\n\r\n", true},
      {"CR LF first", "\r\nA", true},
      {"CR alone", "A\rB\r", false},
      {"byte 26 first", "\x1a\r\n", false},
      {"CR LF after byte 26", "AB\x1a\r\n", false},
      {"a first line of 273 bytes", std::string(273, 'a') + "\r\n", true},
      {"a first line of 274 bytes, as Save writes a long title", std::string(274, 'a') + "\r\n",
       true},
      {"a long first line ended by CR alone", std::string(300, 'a') + "\rB\r\n", false},
      {"a long first line with no line end", std::string(300, 'a'), false},
      {"a long first line cut by byte 26", std::string(300, 'a') + "\x1a\r\n", false},
      {"a lone CR, then CR LF within the 275 bytes", "A\rB\r\n", true},
      {"a lone CR, then CR LF past the 275 bytes", "A\r" + std::string(300, 'a') + "\r\n", false},
      {"a lone CR, then CR LF in bytes 274 and 275", "A\r" + std::string(271, 'a') + "\r\n", true},
      {"a lone CR, then CR LF in bytes 275 and 276", "A\r" + std::string(272, 'a') + "\r\n", false},
      {"a first line of 65,535 bytes", std::string(65535, 'a') + "\r\n", true},
      {"a first line of a million bytes", std::string(1'000'000, 'a') + "\r\n", true},
      {"a NUL byte within the first 275 bytes of a long line",
       std::string(100, 'a') + '\0' + std::string(300, 'a') + "\r\n", true},
      {"a NUL byte past the first 275 bytes of a long line", std::string(275, 'a') + '\0' + "a\r\n",
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsAddressFileStart(c.bytes), c.accepted) << c.name;
    // Fed in chunks as a load reads the file: the same answer, settled at the same byte.
    AcceptanceTest test;
    AcceptanceTest::Verdict verdict = AcceptanceTest::Verdict::kMore;
    for (std::size_t at = 0; at < c.bytes.size() && verdict == AcceptanceTest::Verdict::kMore;
         at += 7)
      verdict = test.feed(std::string_view(c.bytes).substr(at, 7));
    if (verdict == AcceptanceTest::Verdict::kMore) verdict = test.end();
    EXPECT_EQ(verdict == AcceptanceTest::Verdict::kAccepted, c.accepted) << c.name;
  }
}

// A binary file is refused once its first 275 bytes hold no CR LF, when a CR without an LF
// came among them, or at a NUL byte past them: what follows is never needed.
TEST(AddressFileTest, TheAcceptanceTestSettlesABinaryFileWithinItsStart) {
  const std::string elf(
      "\x7f"
      "ELF\x02\x01\x01\0\0\r\x05",
      11);
  for (const std::string& start :
       {elf + std::string(264, '\x01'), std::string(276, '\0'), std::string(275, 'x') + '\0'}) {
    AcceptanceTest test;
    EXPECT_EQ(test.feed(start), AcceptanceTest::Verdict::kRefused) << start.size();
  }
}

}  // namespace
}  // namespace vellobox
