/*
 * Finds a program in the directory of the running executable and either replaces this process with
 * it or runs it as a child and collects its output. Both ways start from besideSelf, which leaves
 * either the path or the reason for failure in the same string. A child run goes from pipes to
 * spawn, then reads both streams to their end, and only then waits for the exit status.
 */
#include "platform/host/hand_over.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

extern char** environ;

namespace platform {

namespace {

// The path of the program of that name beside the running executable, or the reason there is
// none.
bool besideSelf(std::string_view program, std::string& path) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", error);
  if (error) {
    path = "cannot find the running program: " + error.message();
    return false;
  }
  path = (self.parent_path() / program).string();
  return true;
}

}  // namespace

std::string handOver(std::string_view program, char** argv) {
  std::string path;
  if (!besideSelf(program, path)) return path;
  execv(path.c_str(), argv);
  return path + ": " + std::strerror(errno);
}

BesideRun runBeside(std::string_view program, const std::vector<std::string>& arguments) {
  BesideRun run;
  std::string path;
  if (!besideSelf(program, path)) {
    run.failure = path;
    return run;
  }
  std::vector<char*> argv{path.data()};
  // The pointers refer to the caller's strings, which must stay unchanged until the spawn has
  // returned.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int out[2];
  int err[2];
  // The child's copies made by dup2 lose the close-on-exec flag and stay open, while the original
  // ends close when the program starts.
  if (pipe2(out, O_CLOEXEC) != 0) {
    run.failure = std::strerror(errno);
    return run;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    run.failure = std::strerror(errno);
    close(out[0]);
    close(out[1]);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  pid_t pid = -1;
  // The error comes back as the return value, not in errno.
  const int failed = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this process held a write end, the reads below would never see the end of the stream.
  close(out[1]);
  close(err[1]);
  // Both streams are read as they come: a program that fills one while the other is waited
  // for would never end.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&run.out, &run.err};
  int open = 2;
  while (failed == 0 && open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A hang-up counts as well as data: the read then takes what is left, and finally returns 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // poll skips negative descriptors, so the finished stream no longer wakes it; the pipe
        // itself is closed after the loop.
        fds[i].fd = -1;
        --open;
        continue;
      }
      into[i]->append(buffer, static_cast<std::size_t>(n));
    }
  }
  close(out[0]);
  close(err[0]);
  if (failed != 0) {
    run.failure = path + ": " + std::strerror(failed);
    return run;
  }
  int status = 0;
  // Waiting also releases the ended child; a signal that interrupts it only starts it again.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status))
    run.status = WEXITSTATUS(status);
  else
    run.failure = path + " ended by signal " + std::to_string(WTERMSIG(status));
  return run;
}

}  // namespace platform
