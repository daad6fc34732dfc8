/*
 * Makes a uniquely named directory under the temporary one for a test and removes the whole tree
 * when the test is done.
 */
#include "support/scratch_directory.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace vellobox::testing {

namespace fs = std::filesystem;

void RemoveTree(const std::string& path) {
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(path, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::error_code ignored;
    // Opened up before the iterator advances into it. Links are skipped, since setting permissions
    // would follow them out of the tree.
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path, error);
}

ScratchDirectory::ScratchDirectory(std::string_view prefix) {
  std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("no temporary directory " + pattern);
  // mkdtemp has replaced the X's in place, so this is the real name.
  path_ = pattern;
}

std::set<std::string> ScratchDirectory::names() const {
  std::set<std::string> found;
  for (const auto& entry : fs::directory_iterator(path_))
    found.insert(entry.path().filename().string());
  return found;
}

}  // namespace vellobox::testing
