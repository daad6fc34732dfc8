// A directory of a test's own under the temporary directory, removed at the end with whatever
// is left in it.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace vellobox::testing {

// Removes a tree, opening up first the directories a test locked so that their entries can go.
// What cannot be removed is left without a word: a test's end must not fail for it.
void RemoveTree(const std::string& path);

class ScratchDirectory {
 public:
  // Named after the prefix, so that one left behind tells its test. Throws when none can be
  // made.
  explicit ScratchDirectory(std::string_view prefix = "vellobox-test");
  ~ScratchDirectory() { RemoveTree(path_); }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& path() const { return path_; }
  // The path of an entry of the directory.
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }
  // The names of its entries.
  std::set<std::string> names() const;

 private:
  std::string path_;
};

}  // namespace vellobox::testing
