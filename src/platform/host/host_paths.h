// Host paths worked out as plain strings: made absolute, put in their shortest lexical form,
// resolved through their links, and split into the directories that lead from one to another.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The lexical shortest form: repeated "/" and "." dropped, a name followed by ".." taken out
// together with it, ".." at the root staying at the root, no "/" at the end but of the root
// itself. A relative path stays relative (keeping the ".." it starts with); an empty one is ".".
std::string normalPath(std::string_view path);

// `path` taken from `base` (an absolute directory) unless it is absolute, in its normal form.
std::string absolutePath(std::string_view path, std::string_view base);
// The same from the process's current directory; the path as it is when that is unknown.
std::string absolutePath(std::string_view path);

// The path with every link followed, of an entry that exists; nothing otherwise.
std::optional<std::string> realPath(const std::string& path);

// The real path of the longest leading part of an absolute path that exists, followed by the
// rest in normal form: where the path leads once its missing names are made.
std::string weaklyRealPath(std::string_view path);

// The names that lead from `root` down to `path`, both absolute and in normal form: none when
// they are the same, nothing when `path` is not inside `root`.
std::optional<std::vector<std::string>> namesBelow(std::string_view root, std::string_view path);

// The last name of a path and the directory before it ("/" for a name at the root, "." for a
// name alone).
struct PathSplit {
  std::string directory;
  std::string name;
  bool operator==(const PathSplit&) const = default;
};
PathSplit splitLastName(std::string_view path);

}  // namespace platform
