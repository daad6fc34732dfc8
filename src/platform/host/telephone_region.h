// The region whose telephone numbers the user writes without a country code, from the locale
// in force for telephone numbers (LC_ALL, else LC_TELEPHONE, else LANG): en_GB.UTF-8 is GB.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The two capital letters of the locale's territory; "US" when the locale names none.
std::string telephoneRegion();
// The same for a locale name as the variables hold it ("de_DE.UTF-8@euro" is DE).
std::string regionOfLocale(std::string_view locale);

}  // namespace platform
