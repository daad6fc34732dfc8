#include "platform/host/telephone_region.h"

#include <cstdlib>

namespace platform {

namespace {
constexpr std::string_view kDefaultRegion = "US";

bool isCapital(char c) {
  return c >= 'A' && c <= 'Z';
}
}  // namespace

std::string regionOfLocale(std::string_view locale) {
  const std::size_t underscore = locale.find('_');
  if (underscore == std::string_view::npos) return std::string(kDefaultRegion);
  std::string_view territory = locale.substr(underscore + 1);
  territory = territory.substr(0, territory.find_first_of(".@"));
  if (territory.size() != 2 || !isCapital(territory[0]) || !isCapital(territory[1]))
    return std::string(kDefaultRegion);
  return std::string(territory);
}

std::string telephoneRegion() {
  // The first of them that is set and not empty is the locale in force, as setlocale takes it.
  for (const char* name : {"LC_ALL", "LC_TELEPHONE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return regionOfLocale(value);
  }
  return std::string(kDefaultRegion);
}

}  // namespace platform
