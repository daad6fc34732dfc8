// A modem for the terminal tests: a pseudo-terminal whose far side is written to a log. It
// prints the path of the port the program opens (the pseudo-terminal's slave) into a file, keeps
// that side open itself so that the program's closes never hang the line up, and copies every
// byte that arrives to the log, flushed at once, until its time is up or it is stopped.
//
//     pty_modem PORT_FILE LOG_FILE SECONDS

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {
volatile sig_atomic_t stopped = 0;
void stop(int) {
  stopped = 1;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s PORT_FILE LOG_FILE SECONDS\n", argv[0]);
    return 2;
  }
  const std::string portFile = argv[1];
  const std::string logFile = argv[2];
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[3]));
  signal(SIGTERM, stop);
  signal(SIGINT, stop);

  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::perror("pty_modem: no pseudo-terminal");
    return 1;
  }
  const char* name = ptsname(master);
  const int slave = name != nullptr ? open(name, O_RDWR | O_NOCTTY) : -1;
  if (slave < 0) {
    std::perror("pty_modem: cannot open the port side");
    return 1;
  }
  // Raw, so that the log holds the bytes as the program wrote them.
  termios modes{};
  tcgetattr(slave, &modes);
  cfmakeraw(&modes);
  tcsetattr(slave, TCSANOW, &modes);

  const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
  if (log < 0) {
    std::perror("pty_modem: cannot write the log");
    return 1;
  }
  // The port's path appears whole or not at all.
  const std::string partial = portFile + ".new";
  if (FILE* out = std::fopen(partial.c_str(), "w")) {
    std::fprintf(out, "%s\n", name);
    std::fclose(out);
    rename(partial.c_str(), portFile.c_str());
  }

  char buffer[4096];
  while (stopped == 0 && std::chrono::steady_clock::now() < until) {
    pollfd waiting{master, POLLIN, 0};
    if (poll(&waiting, 1, 100) <= 0) continue;
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got > 0 && write(log, buffer, static_cast<std::size_t>(got)) != got) return 1;
  }
  close(log);
  close(slave);
  close(master);
  return 0;
}
