// The physical floor of a save as a terminal program meets it, which the benchmark sets the
// program's save beside: asked by a key, it writes the bytes it holds to a temporary file beside
// the target, flushes and closes it, renames it over the target and flushes the directory, so
// that the rename is on the disk too, and then says on the terminal that it is done. Both saves
// are asked for through a pseudo-terminal of the same kind and timed until the screen says they
// are done, so that the carrying of the key and of the answer is no part of the difference.
//
//     vellobox_save_floor CONTENTS TARGET
//
// In raw mode: r reads the file CONTENTS into memory, s saves what it holds to TARGET (through
// .floor-save.tmp in TARGET's directory), q ends. After its start and after each key it writes
// the mark ESC _ vellobox floor ESC \ (a control string that a terminal shows nothing for); a
// step that failed first writes "failed".

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "physical_save.h"

namespace {

constexpr std::string_view kMark = "\x1b_vellobox floor\x1b\\";
constexpr std::string_view kFailed = "\x1b[Hfailed";

bool say(std::string_view bytes) {
  return write(STDOUT_FILENO, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string source = argv[1];
  const std::filesystem::path target = std::filesystem::absolute(argv[2]);
  termios saved{};
  tcgetattr(STDIN_FILENO, &saved);
  termios raw = saved;
  cfmakeraw(&raw);
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  std::string contents;
  bool ok = say(kMark);
  while (ok) {
    char key = 0;
    if (read(STDIN_FILENO, &key, 1) != 1 || key == 'q') break;
    bool done = true;
    if (key == 'r') {
      std::ifstream in(source, std::ios::binary);
      contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      done = in.good() || in.eof();
    } else if (key == 's') {
      done = bench::PhysicalSave(contents, target);
    }
    ok = (done || say(kFailed)) && say(kMark);
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return 0;
}
