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
// The name of the file in memory before one is loaded or saved, and after New.
inline constexpr std::string_view kUnnamedFile = "UNNAMED.VLX";
// The colour attributes, named by what they colour; all on black but the field being edited.
// Cyan: the frame, box borders, labels, menu lines, title line and disabled menu letters.
constexpr std::uint8_t frameAttr = 3;
// Green: the title of a file command over the file box.
constexpr std::uint8_t titleAttr = 2;
// Red: the texts of the message row, and the refusals before the screen is up.
constexpr std::uint8_t messageAttr = 4;
// Red: the pointer of a list window, and its column when it is blanked whole.
constexpr std::uint8_t pointerAttr = 4;
// Red: the row numbers of the card list, the card editor and the dialler.
constexpr std::uint8_t numberAttr = 4;
// Red: the enabled menu letters, and the hint line above the menu with the Ctrl or Alt it names.
constexpr std::uint8_t hotKeyAttr = 4;
// Red: the version line below the title.
constexpr std::uint8_t versionAttr = 4;
// Brown: the status values, a field at rest, the empty card text area and the empty-store panel.
constexpr std::uint8_t valueAttr = 6;
// Light grey: the texts of the list windows, and a row of one without its pointer.
constexpr std::uint8_t listAttr = 7;
// Light grey: the cleared screen, and the lines written on it before the frame is drawn.
constexpr std::uint8_t screenAttr = 7;
// Black on light grey: the field being edited.
constexpr std::uint8_t fieldAttr = 112;
// Blinking bright white: the field's cursor cell.
constexpr std::uint8_t cursorAttr = 143;

constexpr char kCr = '\r';
constexpr char kEsc = '\x1b';
inline const std::string crLf = "\r\n";

// The settings markers are put together at run time, so that the only copies of them in the
// executable are the records its build appends.
inline std::string SettingMarker(std::string_view number) {
  return std::string("DATA").append(number);
}

}  // namespace vellobox
