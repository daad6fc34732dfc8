// Texts and character sets shared by several routines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vellobox {

inline const std::string digitChars = "1234567890";
inline const std::string lowerChars = "abcdefghijklmnopqrstuvwxyz_";
inline const std::string upperChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ_";
// The punctuation characters, beginning with a blank and ending with the double quote.
inline const std::string punctChars = " !@#$%^&*()_+|\\=-?/.,><[]}{:;`~'\"";
// January to December, each padded to 9 characters: month m starts at character 9m - 8.
inline const std::string monthNames =
    "January  February March    April    May      June     "
    "July     August   SeptemberOctober  November December ";
inline const std::string doubleLine(68, '\xCD');
inline const std::string dialDefault = "AT L3 M1 S11=75 H1 DT                   ";
inline const std::string hangupDefault = "AT H0                                   ";
inline const std::string dialHelp = "<Enter>=dial, <SPACE>=call codes, <Esc>=cancel";
inline const std::string hangupHelp = "<Enter>=hangup, <SPACE>=exit codes, <Esc>=cancel";
inline const std::string selectorHelp = "Select drive, directory or file. (Press <Esc> to exit)";
inline const std::string errorPrefix = "Error detected: ";
// The colour attributes, all on black but the field being edited.
constexpr std::uint8_t frameAttr = 3;    // cyan: frame, box borders, labels, menu, disabled letters
constexpr std::uint8_t greenAttr = 2;    // the file box titles
constexpr std::uint8_t redAttr = 4;      // messages, pointers, numbers, enabled menu letters
constexpr std::uint8_t brownAttr = 6;    // status values, fields at rest, the empty-store panel
constexpr std::uint8_t greyAttr = 7;     // list texts, the cleared screen
constexpr std::uint8_t fieldAttr = 112;  // black on light grey: the field being edited
constexpr std::uint8_t cursorAttr = 143;  // blinking bright white: the field's cursor cell

constexpr char kCr = '\r';
constexpr char kEsc = '\x1b';
inline const std::string crLf = "\r\n";

// The settings markers are put together at run time, so that the only copies of them in the
// executable are the records its build appends.
inline std::string SettingMarker(std::string_view number) {
  return std::string("DATA").append(number);
}

}  // namespace vellobox
