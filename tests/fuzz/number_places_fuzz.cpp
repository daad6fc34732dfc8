// Any bytes as a line of a card, read in one of several regions: the numbers the export finds
// in it are those libphonenumber's matcher finds on its own in the whole line.
#include <phonenumbers/phonenumbermatch.h>
#include <phonenumbers/phonenumbermatcher.h>
#include <phonenumbers/phonenumberutil.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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
  std::string text = line;
  for (char& c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) c = 'x';
    if (u < 0x20 || u == 0x7F) c = ' ';
  }
  i18n::phonenumbers::PhoneNumberMatcher matcher(
      *i18n::phonenumbers::PhoneNumberUtil::GetInstance(), text, region,
      i18n::phonenumbers::PhoneNumberMatcher::POSSIBLE, 1 << 30);
  i18n::phonenumbers::PhoneNumberMatch match;
  std::vector<std::pair<std::size_t, std::size_t>> direct;
  while (matcher.HasNext() && matcher.Next(&match))
    direct.emplace_back(match.start(), match.start() + match.length());
  FUZZ_CHECK(vellobox::NumberPlaces(line) == direct);
  return 0;
}
