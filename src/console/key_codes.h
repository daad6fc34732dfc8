// The keys the program tests, by name: the scan characters that scanKey holds for an extended
// key, and the characters Ctrl gives with a letter.
#pragma once

#include <string_view>

namespace vellobox {

// The cursor and editing keys.
constexpr char kScanHome = 'G';   // 71
constexpr char kScanUp = 'H';     // 72
constexpr char kScanPgUp = 'I';   // 73
constexpr char kScanLeft = 'K';   // 75
constexpr char kScanRight = 'M';  // 77
constexpr char kScanEnd = 'O';    // 79
constexpr char kScanDown = 'P';   // 80
constexpr char kScanPgDn = 'Q';   // 81
constexpr char kScanIns = 'R';    // 82
constexpr char kScanDel = 'S';    // 83

// The line menu's keys, held with Alt.
constexpr char kScanAltC = '.';       // 46
constexpr char kScanAltP = '\x19';    // 25
constexpr char kScanAltIns = '\xA2';  // 162
constexpr char kScanAltDel = '\xA3';  // 163

// Ctrl with a letter, as the options read them.
constexpr char kCtrlD = '\x04';
constexpr char kCtrlP = '\x10';
constexpr char kCtrlS = '\x13';
constexpr char kCtrlT = '\x14';

// True when a key text (lastKey) or a scan text (scanKey) is exactly that one character.
constexpr bool KeyIs(std::string_view text, char key) {
  return text.size() == 1 && text[0] == key;
}

}  // namespace vellobox
