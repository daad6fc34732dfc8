// The DOS clock as text, and the long date and 12-hour time the status panel shows.
#pragma once

#include <string>
#include <string_view>

namespace vellobox {

std::string SystemDate();  // MM-DD-YYYY
std::string SystemTime();  // hh:mm:ss, rounded to the nearest second
// Set the DOS clock from a typed text; false when the text gives no valid date or time.
bool SetSystemDate(std::string_view text);
bool SetSystemTime(std::string_view text);
// "12-25-1993" (or with "/") gives "December 25, 1993".
std::string FormatDate(std::string_view text);
// "13:05:09" gives "01:05:09 PM".
std::string FormatTime(std::string_view text);

}  // namespace vellobox
