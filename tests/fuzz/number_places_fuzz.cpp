// Any bytes as a line of a card, read in one of several regions: the numbers the export finds
// in it are those libphonenumber's matcher finds on its own in the whole line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "exchange/number_matcher.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte chooses the region: short numbers, long ones, national prefixes and
  // prefixes the library rewrites.
  static constexpr const char* kRegions[] = {"US", "GB", "DE", "NO", "NU", "SM", "AR", "IN"};
  if (size == 0) return 0;
  const std::string region = kRegions[data[0] % std::size(kRegions)];
  const std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
  vellobox::SetTelephoneRegion(region);
  FUZZ_CHECK(vellobox::NumberPlaces(line) == vellobox::WholeLinePlaces(line, region));
  return 0;
}
