// Any bytes as a card's first line: the numbers picked out of it fit the dialler's table of
// 100 entries, and the text dialled for each fits the 28 characters the dialler sends.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cards/phone_numbers.h"
#include "fuzz/fuzz_check.h"

namespace {
constexpr std::size_t kMostEntries = 100;
constexpr std::size_t kLongestDialString = 28;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  // A first line ends at its CR.
  line = line.substr(0, line.find('\r'));
  const std::vector<std::string> entries = vellobox::PickNumbers(line);
  FUZZ_CHECK(entries.size() <= kMostEntries);
  for (const std::string& entry : entries)
    FUZZ_CHECK(vellobox::DialString(entry).size() <= kLongestDialString);
  return 0;
}
