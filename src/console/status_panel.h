// The seven values of the status panel: path, saved, size, cards, free space, time and date.
#pragma once

#include <cstddef>
#include <string>

namespace vellobox {

// TIME and DATE; called on every poll of every waiting loop.
void RefreshClock();
// FREE (recomputed with PATH only while diskInfoValid is false), SIZE, SAVED and CARDS.
void RefreshStatus();
// SIZE and CARDS alone, while a load counts them up: figures that only grow need no blanks
// after them to erase a longer old one.
void RefreshCounts();
// PATH: the current drive and directory followed by fileName (UNNAMED.VLX while it is empty).
// Changes nothing.
void ShowPath();
// A path cut to `room` characters as PATH shows one too long: its drive, a "÷", and its end.
std::string ShortenedPath(std::string path, std::size_t room);
// The current drive and directory as DOS shows them, for example C:\WORK, or C:\ in a root.
std::string CurrentDirectoryText();

}  // namespace vellobox
