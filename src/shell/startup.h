// The program's entry: prepares the state, refuses a display that is not 80 columns wide or a
// directory without VELLOBOX.EXE, reads the settings, draws the main screen and enters the main
// loop. Ends only through the program end or a refusal.
#pragma once

#include <string>

namespace vellobox {

// The contacts of another address book's file named at start, imported for the store: the
// address file the import wrote, the name the store takes, and what the import had to say
// (empty when all went well).
struct ImportedCards {
  std::string bytes;
  std::string fileName;
  std::string message;
};

// With `imported`, the store starts with those cards, unsaved, instead of a file named on the
// command line.
[[noreturn]] void StartProgram(const ImportedCards* imported = nullptr);

}  // namespace vellobox
