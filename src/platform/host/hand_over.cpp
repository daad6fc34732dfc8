#include "platform/host/hand_over.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace platform {

std::string handOver(std::string_view program, char** argv) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", error);
  if (error) return "cannot find the running program: " + error.message();
  const std::string path = (self.parent_path() / program).string();
  execv(path.c_str(), argv);
  return path + ": " + std::strerror(errno);
}

}  // namespace platform
