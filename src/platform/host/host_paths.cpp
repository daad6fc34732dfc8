/*
 * Works on host paths mostly as text, by cutting them into names at the slashes and joining them
 * again. Normalising is the base: both ways of making a path absolute end in it, and link
 * resolution starts from it. Only the current-directory lookup and the link resolution ask the
 * system.
 */
#include "platform/host/host_paths.h"

#include <unistd.h>

#include <cstdlib>

namespace platform {

namespace {

// Empty pieces are skipped, so "//a/" gives just "a". The views point into the caller's text,
// which must outlive them.
std::vector<std::string_view> namesOf(std::string_view path) {
  std::vector<std::string_view> names;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

}  // namespace

std::string normalPath(std::string_view path) {
  const bool absolute = !path.empty() && path.front() == '/';
  std::vector<std::string_view> kept;
  for (const std::string_view name : namesOf(path)) {
    if (name == ".") continue;
    if (name == "..") {
      // A ".." already kept cannot be cancelled by another. For "a/../../b" the first ".." removes
      // "a", the second is kept, and the result is "../b".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
        continue;
      }
      if (absolute) continue;  // above the root is the root
    }
    kept.push_back(name);
  }
  std::string out = absolute ? "/" : "";
  for (const std::string_view name : kept) {
    if (!out.empty() && out.back() != '/') out += '/';
    out += name;
  }
  return out.empty() ? "." : out;
}

std::string absolutePath(std::string_view path, std::string_view base) {
  if (!path.empty() && path.front() == '/') return normalPath(path);
  std::string joined(base);
  joined += '/';
  joined += path;
  return normalPath(joined);
}

std::string absolutePath(std::string_view path) {
  if (!path.empty() && path.front() == '/') return normalPath(path);
  char* here = getcwd(nullptr, 0);
  if (here == nullptr) return std::string(path);
  std::string result = absolutePath(path, here);
  std::free(here);
  return result;
}

std::optional<std::string> realPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  std::string result = real;
  std::free(real);
  return result;
}

// With "/a" a link to "/x" and "b" missing, "/a/b/c" moves "c" and then "b" into `rest`, resolves
// "/a", and gives "/x/b/c".
std::string weaklyRealPath(std::string_view path) {
  const std::string normal = normalPath(path);
  // Shorter and shorter leading parts until one exists; the root always does.
  std::string lead = normal;
  std::string rest;
  for (;;) {
    if (const std::optional<std::string> real = realPath(lead)) {
      if (rest.empty()) return *real;
      // When the real part is "/", the join starts with "//", which normalising reduces to one
      // slash.
      return normalPath(*real + "/" + rest);
    }
    const std::size_t slash = lead.rfind('/');
    if (slash == std::string::npos || lead == "/") return normal;
    const std::string name = lead.substr(slash + 1);
    rest = rest.empty() ? name : name + "/" + rest;
    lead = slash == 0 ? "/" : lead.substr(0, slash);
  }
}

std::optional<std::vector<std::string>> namesBelow(std::string_view root, std::string_view path) {
  if (root != "/") {
    if (!path.starts_with(root)) return std::nullopt;
    path.remove_prefix(root.size());
    // The match must end at a whole name: "/home/ab" begins with "/home/a", but the leftover "b"
    // shows it lies outside.
    if (!path.empty() && path.front() != '/') return std::nullopt;
  } else if (!path.starts_with('/')) {
    return std::nullopt;
  }
  std::vector<std::string> names;
  for (const std::string_view name : namesOf(path)) names.emplace_back(name);
  return names;
}

PathSplit splitLastName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {".", std::string(path)};
  // A slash at position 0 would leave an empty directory, so the root is named outright.
  return {slash == 0 ? "/" : std::string(path.substr(0, slash)),
          std::string(path.substr(slash + 1))};
}

}  // namespace platform
