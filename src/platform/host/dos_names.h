// The 8.3 names DOS sees for host names: the name a host name shows as, the aliases of the
// others, the name a program asks for, DOS wildcards, and the view of one directory that keeps
// its names stable. Pure: it touches neither the disk nor anything else of the host.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

char dosUpper(char c);
std::string dosUpper(std::string_view s);

// Letters, digits and the punctuation DOS allows in a file name.
bool isDosNameChar(char c);

// The name a host name shows as itself: a valid 8.3 name in any case, upper-cased.
std::optional<std::string> ownDosName(std::string_view host);

// A name as the program gives it: DOS cuts the name to eight characters and the extension to
// three, and a trailing dot stands for the name without extension ("DATA." is DATA). Nothing for
// a name DOS refuses.
std::optional<std::string> askedDosName(std::string_view asked);

// What of a host name goes into its alias: the name before the last dot and the extension
// after it, blanks and dots dropped, other characters DOS refuses turned into "_".
struct AliasParts {
  std::string base;
  std::string ext;
  bool operator==(const AliasParts&) const = default;
};
AliasParts aliasParts(std::string_view host);

// The alias with a number: "LONGFI~1.TXT", the name shortened so that name and number fit in
// eight characters ("LONGF~10.TXT").
std::string aliasName(const AliasParts& parts, int number);

// A name or pattern in the eleven-character form DOS compares: name and extension padded with
// blanks, "*" filling the rest of its field with "?" (so characters after it count for nothing).
// Nothing for a pattern DOS refuses.
std::optional<std::string> fcbForm(std::string_view name);
// Whether a name in that form matches a pattern in it.
bool fcbMatch(std::string_view pattern, std::string_view name);

// The 8.3 names of one host directory. A host name keeps its DOS name for as long as it exists,
// so aliases stay put while other names come and go. Valid 8.3 names are named first, so an
// alias never takes the name of a file that has it; the others get the lowest free alias
// number, each alias stem keeping the number it may go on from so that a directory of many
// long names is named in one pass.
class DosNameView {
 public:
  // Takes the directory's present names (sorted): names gone are forgotten, new ones named.
  void update(const std::vector<std::string>& present);
  // Names those of the host names that have no DOS name yet, in their order.
  void name(const std::vector<std::string>& hosts);
  // Gives a host name a DOS name of its own choosing (a file the program made).
  void add(const std::string& host, const std::string& dos);
  void remove(const std::string& host);

  std::optional<std::string> dosNameOf(const std::string& host) const;
  std::optional<std::string> hostNameOf(const std::string& dos) const;
  // DOS name to host name, in DOS name order.
  const std::map<std::string, std::string>& byDosName() const { return hostOf_; }

 private:
  bool taken(const std::string& dos) const { return hostOf_.count(dos) != 0; }
  std::string nextAlias(const AliasParts& parts);

  std::map<std::string, std::string> dosOf_;   // host name to DOS name
  std::map<std::string, std::string> hostOf_;  // DOS name to host name
  // Per alias stem (the shortened name, the extension and the count of digits of the number):
  // every number below this one is taken.
  std::unordered_map<std::string, long long> firstFree_;
};

}  // namespace platform
