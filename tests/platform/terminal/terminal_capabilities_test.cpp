/*
 * Looks up terminal capabilities in the terminfo entry that TERM names and checks what present and
 * absent ones give. A Description sets TERM, opens /dev/null and reads the entry; the tests then
 * ask its capabilities for flags, numbers, raw text and finished bytes. The entries for
 * xterm-256color and vt100 must be installed where the tests run.
 */
#include "platform/terminal/terminal_capabilities.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace platform {
namespace {

// Reads the description of a terminal for /dev/null, with TERM set for as long as it lives.
class Description {
 public:
  explicit Description(const char* terminal) {
    // Copied into a string because setenv may invalidate getenv's pointer. Left empty when TERM
    // was unset, so that the destructor unsets it again.
    if (const char* term = std::getenv("TERM")) saved_ = term;
    setenv("TERM", terminal, 1);
    fd_ = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    read_ = capabilities.read(fd_);
  }
  ~Description() {
    capabilities.close();
    if (fd_ >= 0) ::close(fd_);
    if (saved_)
      setenv("TERM", saved_->c_str(), 1);
    else
      unsetenv("TERM");
  }
  // A copy would close the same descriptor and put TERM back a second time.
  Description(const Description&) = delete;
  Description& operator=(const Description&) = delete;

  bool read() const { return read_; }
  TerminalCapabilities capabilities;

 private:
  std::optional<std::string> saved_;
  int fd_ = -1;
  bool read_ = false;
};

// What the terminal descriptions say, as infocmp shows them, and the bytes the sequences make
// as the terminals' manuals give them.
TEST(TerminalCapabilities, AreReadByTheirTerminfoNames) {
  Description xterm("xterm-256color");
  ASSERT_TRUE(xterm.read());
  const TerminalCapabilities& c = xterm.capabilities;
  EXPECT_TRUE(c.flag(Capability::kAutoRightMargin));
  EXPECT_TRUE(c.flag(Capability::kEatNewlineGlitch));
  EXPECT_TRUE(c.flag(Capability::kBackColorErase));
  EXPECT_TRUE(c.flag(Capability::kMoveStandoutMode));
  EXPECT_EQ(c.number(Capability::kMaxColors), 256);
  EXPECT_STREQ(c.text(Capability::kCursorAddress), "\x1b[%i%p1%d;%p2%dH");
  // The %i in the text above adds one to both parameters, so row 2 and column 3, counted from
  // zero, become 3;4.
  EXPECT_EQ(c.bytes(Capability::kCursorAddress, 2, 3), "\x1b[3;4H");
  EXPECT_EQ(c.bytes(Capability::kSetABackground, 4), "\x1b[44m");
  // The X is written once and then repeated four times, which makes the five asked for.
  EXPECT_EQ(c.bytes(Capability::kRepeatChar, 'X', 5), "X\x1b[4b");
  EXPECT_EQ(c.bytes(Capability::kEraseChars, 7), "\x1b[7X");
  EXPECT_EQ(c.bytes(Capability::kExitAmMode), "\x1b[?7l");
  EXPECT_EQ(c.bytes(Capability::kCursorInvisible), "\x1b[?25l");
  EXPECT_EQ(c.bytes(Capability::kClrEol), "\x1b[K");
}

TEST(TerminalCapabilities, WhatADescriptionLacksIsAbsent) {
  Description vt100("vt100");
  ASSERT_TRUE(vt100.read());
  const TerminalCapabilities& c = vt100.capabilities;
  EXPECT_FALSE(c.flag(Capability::kBackColorErase));
  // An absent number is -1, not 0, so check it before using it as a count.
  EXPECT_EQ(c.number(Capability::kMaxColors), -1);
  EXPECT_FALSE(c.has(Capability::kSetAForeground));
  // Absent text is a null pointer, while bytes() gives an empty string with or without parameters.
  EXPECT_EQ(c.text(Capability::kSetAForeground), nullptr);
  EXPECT_EQ(c.bytes(Capability::kSetAForeground), "");
  EXPECT_EQ(c.bytes(Capability::kSetAForeground, 1), "");
  EXPECT_EQ(c.bytes(Capability::kRepeatChar, 'X', 5), "");
  EXPECT_TRUE(c.has(Capability::kCursorAddress));
}

TEST(TerminalCapabilities, ANameWithoutADescriptionReadsNothing) {
  Description none("vellobox-no-such-terminal");
  EXPECT_FALSE(none.read());
  // Queries after a failed read still answer, as if every capability asked for were absent.
  EXPECT_FALSE(none.capabilities.isRead());
  EXPECT_FALSE(none.capabilities.has(Capability::kCursorAddress));
  EXPECT_EQ(none.capabilities.bytes(Capability::kClearScreen), "");
}

}  // namespace
}  // namespace platform
