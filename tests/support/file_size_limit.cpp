/*
 * Forks, lowers the soft file size limit in the child alone, runs body there and turns the wait
 * status into one number.
 */
#include "support/file_size_limit.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vellobox::testing {

int WithFileSizeLimit(std::size_t bytes, const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    if (signal(SIGXFSZ, SIG_IGN) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    // _exit skips the exit handlers and stdio buffers inherited from the parent; only the low
    // eight bits of the answer arrive.
    _exit(body());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  if (WIFSIGNALED(status)) return 127 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vellobox::testing
