#include "shell/screen_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "console/program_state.h"
#include "support/headless_test.h"

namespace vellobox {
namespace {

// Box-drawing characters by their code-page-437 codes.
std::string C(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s.push_back(static_cast<char>(c));
  return s;
}
std::string R(int code, int n) {
  return std::string(static_cast<std::size_t>(n), static_cast<char>(code));
}
std::string B(int n) {
  return std::string(static_cast<std::size_t>(n), ' ');
}

class ScreenLayoutTest : public testing::HeadlessTest {};

TEST_F(ScreenLayoutTest, DrawScreenDrawsTheFixedPicture) {
  DrawScreen();
  const auto& m = machine();
  EXPECT_EQ(m.row(0), B(80));
  EXPECT_EQ(m.row(1), B(80));
  EXPECT_EQ(m.row(4), B(80));
  EXPECT_EQ(m.row(23), B(80));
  EXPECT_EQ(m.row(24), B(80));
  EXPECT_EQ(m.text(2, 0, 23), B(9) + "\"VELLOBOX(tm)\"");
  EXPECT_EQ(m.text(3, 10, 5), "v1.10");
  EXPECT_EQ(m.attribute(3, 10), 4);

  EXPECT_EQ(m.row(5), B(7) + C({218, 196, 196, 196, 194, 196, 194}) + R(196, 40) + C({191}) +
                          C({218, 196, 194}) + R(196, 14) + C({191}) + B(7));
  const std::string boxes = C({179}) + B(3) + C({179, 32, 179}) + B(40) + C({179, 179}) + B(1) +
                            C({179}) + B(14) + C({179});
  for (int row = 6; row <= 11; ++row) EXPECT_EQ(m.row(row), B(7) + boxes + B(7)) << row;
  EXPECT_EQ(m.row(13), B(5) + C({186, 32}) + boxes + C({32, 186}) + B(5));
  EXPECT_EQ(m.row(12), B(5) + C({201, 205, 181}) + B(3) + C({179, 32, 179}) + B(40) +
                           C({198, 181}) + B(1) + C({179}) + B(14) + C({198, 205, 187}) + B(5));
  EXPECT_EQ(m.row(14), B(5) + C({186, 32, 192, 196, 196, 196, 193, 196, 193}) + R(196, 40) +
                           C({217, 192, 196, 193}) + R(196, 14) + C({217, 32, 186}) + B(5));
  EXPECT_EQ(m.attribute(8, 20), 6);  // the empty card-text area
  EXPECT_EQ(m.attribute(8, 7), 3);

  const char* labels[] = {" PATH:", "SAVED:", " SIZE:", "CARDS:", " FREE:", " TIME:", " DATE:"};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(m.text(15 + i, 5, 8), C({186, 32}) + labels[i]) << i;
    EXPECT_EQ(m.text(15 + i, 74, 1), C({186})) << i;
  }
  EXPECT_EQ(m.text(15, 55, 8), "OPTIONS:");
  EXPECT_EQ(m.text(16, 45, 28), R(196, 4) + " <Ctrl> system time " + R(196, 4));
  EXPECT_EQ(m.text(17, 45, 28), "<A>dd entry     <L>oad file ");
  EXPECT_EQ(m.text(18, 45, 28), "<->all          <->erge file");
  EXPECT_EQ(m.text(19, 45, 28), "<->elete entry  <->ew file  ");
  EXPECT_EQ(m.text(20, 45, 28), "<->dit entry    <Q>uit      ");
  EXPECT_EQ(m.text(21, 45, 28), "<->ind entry    <->ave file ");
  EXPECT_EQ(m.row(22), B(5) + C({200}) + R(205, 68) + C({188}) + B(5));
}

}  // namespace
}  // namespace vellobox
