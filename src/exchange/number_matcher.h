// The telephone numbers in free text as other address books and telephones read them, by
// libphonenumber's matcher: "+44 20 7946 0958", "+49 (0)30 1234567", "(555) 123-4567" and the
// local numbers of the user's region, but no date, post code or house number. The dialler keeps
// its own extraction, whose dial strings the modem takes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellobox {

// The region whose numbers stand without a country code ("US", "GB", ...); US until it is set.
// Set it while no other thread looks for numbers. The library is set up for it at the first
// look for numbers in a line with a digit, not before.
void SetTelephoneRegion(const std::string& region);

// Begins the library's set-up for the region on a thread of its own once a command has read
// `number` with a digit in it, which it will look at, so that the set-up goes on while the rest
// is read. A look for numbers waits for it as for a set-up of its own; several threads may call
// it.
void SetUpNumbersAhead(std::string_view number);

// The places of the numbers in a line of code page 437 text, as [start, end), in order: those
// the matcher finds in the whole line. Several threads may look at once.
std::vector<std::pair<std::size_t, std::size_t>> NumberPlaces(std::string_view line);

// What the matcher finds on its own in the whole line, read in `region`: what NumberPlaces
// gives without looking at the stretches that can hold a number only.
std::vector<std::pair<std::size_t, std::size_t>> WholeLinePlaces(std::string_view line,
                                                                 const std::string& region);

}  // namespace vellobox
