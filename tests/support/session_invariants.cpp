/*
 * Drives the program through a long session of chosen keys and, when its main loop is reached
 * again, compares the program state, the screen and the files on disk with one another.
 * SessionDriver queues keys on the headless machine, then looks at the screen to tell which prompt
 * is open and how to answer it, drawing its decisions from a Choices source. The first arrival at
 * the main loop records the screen and the size of VELLOBOX.EXE, so that file must be in place by
 * then. WatchedDisk forwards disk calls and collects the changes aimed outside the root directory.
 * The first failing check stops the session.
 */
#include "support/session_invariants.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "cards/card_store.h"
#include "console/program_state.h"
#include "files/address_file.h"
#include "files/rescue_file.h"

namespace vellobox::testing {

namespace keys = platform::keys;

namespace {

// A file that cannot be opened reads as no bytes, so a caller that must tell a missing file from
// an empty one has to test for that itself.
std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void WriteHostFile(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Makes bytes fit for a failure message: printable ASCII stays, and any other byte becomes a hex
// escape, so CR LF comes out as \x0D\x0A. The limit counts bytes of the input, not characters of
// the result, which can be up to four times as long.
std::string Printable(std::string_view text, std::size_t limit = 60) {
  std::string out;
  for (const char c : text.substr(0, limit)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte < 127) {
      out.push_back(c);
    } else {
      static const char* const kHex = "0123456789ABCDEF";
      out += "\\x";
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 15]);
    }
  }
  if (text.size() > limit) out += "...";
  return out;
}

// The collating order, as the card order is defined: a-z count as A-Z, every other byte as
// itself, and a text that is the start of another comes first.
int Collate(std::string_view a, std::string_view b) {
  // The unsigned cast keeps bytes of 128 and above after the ASCII ones instead of making them
  // negative. 'a' is 97 and maps to 65, the same key as 'A', so "smith" and "Smith" collate as
  // equal.
  const auto key = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'a' && byte <= 'z' ? byte - 32 : byte;
  };
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i)
    if (key(a[i]) != key(b[i])) return key(a[i]) - key(b[i]);
  // Reached when the common part is equal, so length decides: "Al" against "Alpha" gives -1, and
  // two texts of equal length give 0.
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The cells that never change while the program is at its main loop: everything but the card
// numbers, pointers and texts of the two boxes, the status values, the menu letters (their
// colour follows the store) and the message row between the frame's corners.
bool FixedAtMainLoop(int row, int column) {
  // What may change in these rows is columns 8 to 10 and 12, the card titles in 14 to 53, the file
  // pointer in 56 and the file entries in 58 to 71. The columns named here are the frame and gaps
  // between them.
  if (row >= 6 && row <= 13)
    return column <= 7 || column == 11 || column == 13 || column == 54 || column == 55 ||
           column == 57 || column >= 72;
  if (row >= 15 && row <= 21) {
    if (column >= 13 && column <= 43) return false;
    // The menu letters stand in columns 46 and 62 from row 17 down, so in rows 15 and 16 those two
    // columns still count as fixed.
    if (row >= 17 && (column == 46 || column == 62)) return false;
    return true;
  }
  // Columns 6 to 73 are the 68 cells that MessageRow reads; the frame on either side must stay.
  if (row == 22) return column <= 5 || column >= 74;
  return true;
}

struct MenuLetter {
  char letter;
  int row, column;
  // True for a letter that is replaced by "-" while the store is empty.
  bool needsCard;
};
constexpr MenuLetter kMenuLetters[] = {
    {'A', 17, 46, false}, {'C', 18, 46, true},  {'D', 19, 46, true}, {'E', 20, 46, true},
    {'F', 21, 46, true},  {'L', 17, 62, false}, {'M', 18, 62, true}, {'N', 19, 62, true},
    {'Q', 20, 62, false}, {'S', 21, 62, true},
};

std::string TrimRightBlanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The name as it is typed into the new file prompt. The entry below it is the same file as the
// file box lists it, with a leading blank and the extension, and the two must be changed together.
const std::string kRoundTripName = "RT_";
const std::string kRoundTripEntry = " RT_.VLX";

}  // namespace

// ---------------------------------------------------------------------------------------------

WatchedDisk::WatchedDisk(platform::HeadlessMachine& machine)
    : ForwardingDisk(machine.hostDisk()),
      host_(machine.hostDisk()),
      root_(std::filesystem::weakly_canonical(machine.rootDirectory()).string()) {}

// Records a path that resolves outside the root. Resolving it first means that a link or a ".."
// leading out is noticed, and weakly_canonical also accepts a file that does not exist yet, as in
// a create.
void WatchedDisk::Note(std::string_view dosPath) {
  const std::optional<std::string> host = host_.hostPath(dosPath);
  if (!host) return;  // names nothing: the service fails without touching a file
  std::error_code error;
  const std::string canonical = std::filesystem::weakly_canonical(*host, error).string();
  // The slash keeps a sibling that merely begins with the same name from passing: with root
  // /tmp/c, the path /tmp/cx/f is outside. A path that could not be resolved counts as outside
  // too.
  const bool inside = !error && (canonical == root_ || canonical.starts_with(root_ + "/"));
  if (!inside) outside.push_back(std::string(dosPath) + " -> " + *host);
}

platform::DosResult<int> WatchedDisk::createFile(std::string_view path) {
  // The path is noted before the call is forwarded, so an attempt outside the root is recorded
  // even if the call then fails.
  Note(path);
  return ForwardingDisk::createFile(path);
}

platform::DosResult<int> WatchedDisk::openFile(std::string_view path, platform::OpenMode mode) {
  // An open for reading changes nothing, so it may go anywhere; the other modes could write and
  // are noted.
  if (mode != platform::OpenMode::kRead) Note(path);
  return ForwardingDisk::openFile(path, mode);
}

platform::DosStatus WatchedDisk::deleteFile(std::string_view path) {
  Note(path);
  return ForwardingDisk::deleteFile(path);
}

platform::DosStatus WatchedDisk::replaceFile(std::string_view path, std::string_view contents) {
  Note(path);
  return ForwardingDisk::replaceFile(path, contents);
}

platform::DosStatus WatchedDisk::patchFile(std::string_view path, std::int64_t offset,
                                           std::string_view bytes) {
  Note(path);
  return ForwardingDisk::patchFile(path, offset, bytes);
}

// ---------------------------------------------------------------------------------------------

SessionInvariants::SessionInvariants(platform::HeadlessMachine& machine, const WatchedDisk& disk)
    : machine_(machine), disk_(disk) {}

// Records what later checks compare with. Call it only while the program is at its main loop,
// since a cell caught in the middle of a command would be reported as changed ever after.
void SessionInvariants::TakeFirstScreen() {
  first_.clear();
  // Cells are stored row by row, and Check relies on that order when it finds a cell at r *
  // kColumns + c.
  for (int r = 0; r < platform::CellScreen::kRows; ++r)
    for (int c = 0; c < platform::CellScreen::kColumns; ++c)
      first_.push_back(machine_.cells().cell(r, c));
  std::error_code error;
  exeSize_ = std::filesystem::file_size(
      std::filesystem::path(machine_.workDirectory()) / "VELLOBOX.EXE", error);
}

// Copies the cards out, so the result stays as it is while the program goes on changing its store.
// Clamping keeps a count that has gone wrong from running past the array.
std::vector<std::string> SessionInvariants::Cards() {
  return {state.cards.begin(), state.cards.begin() + std::clamp(state.cardCount, 0, kCardSlots)};
}

// Holds the state, the screen and the files against each other and returns one line for each rule
// broken, or an empty list. It collects instead of stopping at the first, because several broken
// rules together tell more about the cause. It is meant for the main loop only: in a command the
// editor may be open and the menu greyed.
std::vector<std::string> SessionInvariants::Check() const {
  std::vector<std::string> broken;
  const auto fail = [&broken](const std::string& what) { broken.push_back(what); };
  const int count = state.cardCount;

  // The store.
  if (count < 0 || count > kCardSlots) {
    // The one early return: the loops below use the count as an array bound, so going on with a
    // wrong one could read outside the store.
    fail("cardCount is " + std::to_string(count) + ", outside 0 to " + std::to_string(kCardSlots));
    return broken;
  }
  std::int64_t size = 0;
  for (int i = 0; i < count; ++i) {
    const std::string& card = state.cards[i];
    // Added up from the cards themselves, to be compared below with the running total the program
    // keeps.
    size += static_cast<std::int64_t>(card.size());
    if (card.size() < 2 || card.compare(card.size() - 2, 2, "\r\n") != 0)
      fail("card " + std::to_string(i) + " does not end in CR LF: " + Printable(card));
    // The program's own comparison and the separate one above must both accept the order. Only a
    // result above zero fails, so duplicates, and texts that differ only in case, may stand in
    // either order.
    if (i > 0 &&
        (CompareCards(state.cards[i - 1], card) > 0 || Collate(state.cards[i - 1], card) > 0))
      fail("cards " + std::to_string(i - 1) + " and " + std::to_string(i) + " out of order: \"" +
           Printable(state.cards[i - 1]) + "\" before \"" + Printable(card) + "\"");
  }
  for (int i = count; i < kCardSlots; ++i)
    if (!state.cards[i].empty()) {
      fail("entry " + std::to_string(i) + " beyond the cards is not empty");
      // One stray entry is enough to show the fault; without the break a long run of them would
      // flood the report.
      break;
    }
  if (state.storeSize != size)
    fail("storeSize is " + std::to_string(state.storeSize) + " but the cards hold " +
         std::to_string(size) + " bytes");

  // What a session ended now would keep: at the main loop no card is in the editor, and the
  // rescue, written a piece at a time without memory, is the file a Save would write whenever
  // the cards changed.
  if (state.cardInEditor) fail("the editor is marked open at the main loop");
  // Gathers the pieces of the rescue into one string, so that the result can be compared as a
  // whole however it was cut up.
  struct Collected : platform::RescueSink {
    void put(std::string_view bytes) override { text += bytes; }
    std::string text;
  } rescued;
  const platform::RescueSource source = CardsToRescue();
  source.give(source.context, rescued);
  // Nothing is to be rescued when the cards are unchanged or the store is empty; otherwise the
  // rescue must match a Save byte for byte.
  const std::string expected = state.cardsChanged && count > 0 ? AddressFileContents() : "";
  if (rescued.text != expected)
    fail("a rescue would keep " + std::to_string(rescued.text.size()) + " bytes, not the " +
         std::to_string(expected.size()) + " a Save writes");

  // The card list window and what it shows.
  if (state.listRow < 0 || state.listRow > 7 || state.listTop < 0 ||
      (count > 0 &&
       (state.listTop + state.listRow > count - 1 || state.listTop > std::max(count - 8, 0))))
    fail("card list window top " + std::to_string(state.listTop) + " row " +
         std::to_string(state.listRow) + " with " + std::to_string(count) + " cards");
  // Exactly one of the eight rows must show the pointer, the one listRow names. This holds for an
  // empty store as well, since the count is not consulted.
  for (int r = 0; r < 8; ++r) {
    const bool pointer = machine_.text(6 + r, 12, 1) == "\x10";
    if (pointer != (r == state.listRow))
      fail("card pointer " + std::string(pointer ? "on" : "not on") + " row " + std::to_string(r) +
           " with listRow " + std::to_string(state.listRow));
  }
  if (count > 0 && state.listTop >= 0) {
    // listShift counts from 1, so a shift of 3 starts at offset 2, while 0 and 1 both start at the
    // first character.
    const std::size_t from = static_cast<std::size_t>(std::max(state.listShift, 1) - 1);
    for (int r = 0; r < 8; ++r) {
      const int index = state.listTop + r;
      std::string title;
      if (index < count) {
        const std::string& card = state.cards[index];
        // The title is the card's first line. If there is no CR LF, find returns a huge position
        // and the minimum falls back to the whole card.
        title = card.substr(0, std::min(card.find("\r\n"), card.size()));
      }
      // The test comes first because substr throws when the start lies beyond the end. A title
      // shorter than the shift shows as 40 blanks, and so does a row past the last card.
      title = from < title.size() ? title.substr(from, 40) : std::string();
      title.resize(40, ' ');
      if (machine_.text(6 + r, 14, 40) != title)
        fail("card list row " + std::to_string(r) + " shows \"" +
             Printable(machine_.text(6 + r, 14, 40)) + "\" for \"" + Printable(title) + "\"");
    }
  }

  // The file box: its window, what it shows, and the address files of the current directory,
  // all of them and only those, while the list has room for them.
  const int entries = state.fileEntryCount;
  // With no entries only the sign of fileTop and the 0 to 7 range of fileRow are tested, since
  // there is no last entry for the window to stay within.
  if (entries < 0 || entries > kFileSlots || state.fileRow < 0 || state.fileRow > 7 ||
      state.fileTop < 0 || (entries > 0 && state.fileTop + state.fileRow > entries - 1))
    fail("file box window top " + std::to_string(state.fileTop) + " row " +
         std::to_string(state.fileRow) + " with " + std::to_string(entries) + " entries");
  // The extra conditions keep the loop from indexing with values that were reported just above.
  for (int r = 0; r < 8 && entries >= 0 && entries <= kFileSlots && state.fileTop >= 0; ++r) {
    const int index = state.fileTop + r;
    std::string entry = index < entries ? state.fileEntries[index] : std::string();
    entry.resize(14, ' ');
    if (machine_.text(6 + r, 58, 14) != entry)
      fail("file box row " + std::to_string(r) + " shows \"" + machine_.text(6 + r, 58, 14) +
           "\" for \"" + entry + "\"");
    const bool pointer = machine_.text(6 + r, 56, 1) == "\x10";
    if (pointer != (r == state.fileRow))
      fail("file pointer " + std::string(pointer ? "on" : "not on") + " row " + std::to_string(r) +
           " with fileRow " + std::to_string(state.fileRow));
  }
  // From 999 entries on, the list may have had no room for everything, so a difference from the
  // directory would prove nothing.
  if (entries >= 0 && entries < 999) {
    std::vector<std::string> listed;
    // A leading blank marks an address file; it is cut off so that " RT_.VLX" can be compared with
    // the host's name RT_.VLX.
    for (int i = 0; i < entries; ++i)
      if (state.fileEntries[i].starts_with(' ')) listed.push_back(state.fileEntries[i].substr(1));
    std::vector<std::string> present;
    const platform::DosResult<std::string> current = machine_.hostDisk().currentDirectory(0);
    // Drives are numbered from 0, so drive 2 gives 'C', and with the current directory WORK the
    // path asked for becomes C:\WORK.
    const char drive = static_cast<char>('A' + machine_.hostDisk().currentDrive());
    const std::optional<std::string> directory =
        machine_.hostDisk().hostPath(std::string(1, drive) + ":\\" + current.value);
    std::error_code error;
    if (directory)
      for (const auto& item : std::filesystem::directory_iterator(*directory, error)) {
        const std::string name = item.path().filename().string();
        // The match is on upper case, as DOS names appear on the host, and host files whose names
        // begin with a dot are left out.
        if (item.is_regular_file() && name.ends_with(".VLX") && !name.starts_with("."))
          present.push_back(name);
      }
    // A host directory is read in no particular order, so both lists are sorted first. The order
    // of the entries in the box is therefore not tested here.
    std::sort(listed.begin(), listed.end());
    std::sort(present.begin(), present.end());
    if (listed != present) {
      std::string names;
      for (const std::string& n : listed) names += " " + n;
      names += " /";
      for (const std::string& n : present) names += " " + n;
      fail("the file box lists other address files than the directory holds:" + names);
    }
  }

  // The SIZE and CARDS figures.
  const std::string sizeShown = TrimRightBlanks(machine_.text(17, 13, 30));
  // The figure is expected after one blank: a storeSize of 120 must show as " 120" once the blanks
  // to its right are gone. A leftover digit from a longer figure would therefore be caught.
  if (sizeShown != " " + std::to_string(state.storeSize))
    fail("SIZE shows \"" + sizeShown + "\" for " + std::to_string(state.storeSize));
  const std::string countShown = TrimRightBlanks(machine_.text(18, 13, 30));
  if (countShown != " " + std::to_string(count))
    fail("CARDS shows \"" + countShown + "\" for " + std::to_string(count));

  // The fixed picture and the menu letters.
  if (!first_.empty()) {
    // Collected first and reported as one failure, because a single overwritten window can change
    // hundreds of cells.
    std::vector<std::string> changed;
    for (int r = 0; r < platform::CellScreen::kRows; ++r)
      for (int c = 0; c < platform::CellScreen::kColumns; ++c)
        if (FixedAtMainLoop(r, c) &&
            !(machine_.cells().cell(r, c) == first_[r * platform::CellScreen::kColumns + c]))
          changed.push_back(std::to_string(r) + "," + std::to_string(c));
    if (!changed.empty()) {
      std::string where;
      // Only the first eight positions are spelled out; the count in the message covers the rest.
      for (std::size_t i = 0; i < std::min<std::size_t>(changed.size(), 8); ++i)
        where += " " + changed[i];
      fail(std::to_string(changed.size()) + " fixed cells changed, at" + where);
    }
  }
  for (const MenuLetter& m : kMenuLetters) {
    // With an empty store A, L and Q keep their letters in colour 4, and the other seven must show
    // "-" in colour 3. Both the character and the colour have to agree.
    const bool shown = !m.needsCard || count > 0;
    const std::string expected = shown ? std::string(1, m.letter) : "-";
    const std::uint8_t attribute = shown ? 4 : 3;
    if (machine_.text(m.row, m.column, 1) != expected ||
        machine_.attribute(m.row, m.column) != attribute)
      fail(std::string("menu letter ") + m.letter + " shows \"" +
           machine_.text(m.row, m.column, 1) + "\"");
  }
  if (machine_.cells().border() != 0)
    fail("the border is colour " + std::to_string(machine_.cells().border()));

  // Files: nothing written outside drive C:, and the settings copy patched in place.
  for (const std::string& path : disk_.outside) fail("written outside drive C: " + path);
  const std::string exePath =
      (std::filesystem::path(machine_.workDirectory()) / "VELLOBOX.EXE").string();
  std::error_code error;
  // On failure file_size returns the largest value there is, which is why the error is tested
  // along with the size. The settings are patched inside the file, so a different size means that
  // something else was written.
  const std::uintmax_t exeSize = std::filesystem::file_size(exePath, error);
  if (error || exeSize != exeSize_)
    fail("VELLOBOX.EXE is " + std::to_string(exeSize) + " bytes, was " + std::to_string(exeSize_));
  // The records lie in the last 6,000 bytes.
  std::ifstream exe(exePath, std::ios::binary);
  // The minimum matters for a small file: seeking further back than its start would fail and leave
  // nothing to search. The file WriteProgramStandIn makes is under 6,000 bytes, so it is read from
  // its beginning.
  exe.seekg(-static_cast<std::streamoff>(std::min<std::uintmax_t>(exeSize, 6000)), std::ios::end);
  const std::string tail{std::istreambuf_iterator<char>(exe), std::istreambuf_iterator<char>()};
  for (const char* marker : {"DATA09", "DATA10", "DATA11"})
    if (tail.find(marker) == std::string::npos)
      fail(std::string("VELLOBOX.EXE lost its record ") + marker);
  return broken;
}

// Compares the cards remembered before a save with the saved file and with the store as it is now.
// The load must therefore be finished before the call, or the second comparison says nothing.
std::vector<std::string> SessionInvariants::CheckRoundTrip(const std::vector<std::string>& saved,
                                                           const std::string& savedFile) {
  std::vector<std::string> broken;
  std::string bytes;
  // The expected file is just the cards one after another, with no header, separator or end mark
  // added.
  for (const std::string& card : saved) bytes += card;
  const std::string written = ReadHostFile(savedFile);
  if (written != bytes)
    broken.push_back("the saved file holds " + std::to_string(written.size()) + " bytes, not the " +
                     std::to_string(bytes.size()) + " of the cards");
  const std::vector<std::string> loaded = Cards();
  // Different counts are reported alone, since comparing card by card would then only show
  // everything shifted.
  if (loaded.size() != saved.size()) {
    broken.push_back("saved " + std::to_string(saved.size()) + " cards, loaded " +
                     std::to_string(loaded.size()));
  } else {
    for (std::size_t i = 0; i < saved.size(); ++i)
      if (loaded[i] != saved[i]) {
        broken.push_back("card " + std::to_string(i) + " saved as \"" + Printable(saved[i]) +
                         "\" loaded as \"" + Printable(loaded[i]) + "\"");
        // Only the first differing card is reported; the ones after it often differ for the same
        // reason.
        break;
      }
  }
  return broken;
}

// ---------------------------------------------------------------------------------------------

std::uint32_t SeededChoices::Below(std::uint32_t n) {
  // splitmix64: the same numbers for a seed on every host.
  state_ += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  // The state has advanced even when n is 0 or 1, so such a call still uses up a number. The early
  // 0 also avoids dividing by zero.
  return n <= 1 ? 0 : static_cast<std::uint32_t>(z % n);
}

std::uint32_t ByteChoices::Below(std::uint32_t n) {
  // Unlike the seeded source, a question with a single answer uses up no input here.
  if (n <= 1) return 0;
  std::uint32_t value = 0;
  // One byte for small choices, two for larger ones; zeros once the input is used up.
  for (std::uint32_t range = 1; range < n && range < (1U << 16); range <<= 8)
    value = (value << 8) | (at_ < size_ ? data_[at_++] : 0);
  // For n = 256 one byte is read; for n = 300 two are, and the bytes 01 2D make 301, which gives
  // 1. Two bytes are the most it reads, whatever n is.
  return value % n;
}

// ---------------------------------------------------------------------------------------------

void PrepareSessionFiles(const std::string& workDirectory) {
  namespace fs = std::filesystem;
  const fs::path work(workDirectory);
  // Creates DATA as well as OLD inside it, so the files written below find their directories.
  fs::create_directories(work / "DATA" / "OLD");
  fs::create_directories(work / "EMPTYDIR");

  // The two Smith cards differ only in case and collate as equal, which puts ties in the sort
  // order into every session that loads this file.
  WriteHostFile((work / "FRIENDS.VLX").string(),
                "Miller, Anna (555) 123-4567 [home], 555-0100\r\n12 Elm Street\r\n\r\n"
                "Smith, Tom 555-0199\r\n\r\n"
                "smith, tom 555-0199\r\n\r\n"
                "Zeta 1-2-3, 44,55 (0) [x]\r\nline two\r\nline three\r\n\r\n");
  // Odd line ends, an empty card, bytes of code page 437, an LF inside a line, a last card not
  // closed and an end-of-file mark before bytes that are never read.
  WriteHostFile((work / "ODD.VLX").string(), std::string("Alpha\rline\r\n\r\n\r\nBeta\r\n\n\r\n\x84"
                                                         "rger \x81"
                                                         "ber\r\n"
                                                         "tab\there and\nLF\r\n\r\nOpen card\r\n") +
                                                 "\r\n\x1A" + "Never read\r\n\r\n");
  std::string big;
  // The numbers run down from 1200 to 1, so the file is not in collating order and a load has to
  // sort it. Its 1200 cards are also more than the 999 a round trip accepts.
  for (int i = 0; i < 1200; ++i)
    big += "Card " + std::to_string(1200 - i) + " 555-" + std::to_string(1000 + i % 9000) +
           "\r\nStreet " + std::to_string(i % 37) + "\r\n\r\n";
  WriteHostFile((work / "BIG.VLX").string(), big);
  std::string medium;
  // Each card comes twice: i and i + 260 give the same entry number, and the same last digit
  // because 260 is a multiple of 10. The store thus gets exact duplicates.
  for (int i = 0; i < 520; ++i)
    medium +=
        "Entry " + std::to_string(i % 260) + " (555) 01" + std::to_string(i % 10) + "\r\n\r\n";
  WriteHostFile((work / "DATA" / "MEDIUM.VLX").string(), medium);
  WriteHostFile((work / "DATA" / "OLD" / "ONE.VLX").string(), "Only card\r\n\r\n");
  // A card longer than the editor takes, with lines longer than its field.
  std::string longCard = "Long card 555-0123\r\n";
  for (int i = 0; i < 600; ++i)
    longCard += (i % 50 == 7 ? std::string(300, static_cast<char>('a' + i % 26))
                             : "line " + std::to_string(i)) +
                "\r\n";
  WriteHostFile((work / "LONG.VLX").string(), longCard + "\r\nShort card\r\n\r\n");
  WriteHostFile((work / "BAD.VLX").string(), std::string(300, 'x') + "\r\n\r\n");
  WriteHostFile((work / "EMPTY.VLX").string(), "");
}

// Writes a small program file that carries the three records Check searches for. The blanks inside
// the records give the settings room to be patched without changing the size of the file.
void WriteProgramStandIn(const std::string& path) {
  WriteHostFile(path, std::string(4096, '\x90') +
                          "\nVELLOBOX settings:DATA0911DATA10AT L3 M1 S11=75 H1 DT" +
                          std::string(19, ' ') + "DATA11AT H0" + std::string(35, ' ') + "\n" +
                          std::string(256, '.') + "\n");
}

// Turns one number into a command tail and a clock, so that a run can be repeated from that number
// alone. Every number is valid, because both parts are taken modulo their tables.
platform::HeadlessMachine::Setup SessionSetup(std::uint32_t choice) {
  static const char* const kTails[] = {"",
                                       "",
                                       "",
                                       " FRIENDS",
                                       " big.vlx",
                                       " DATA\\MEDIUM",
                                       " C:\\WORK\\LONG.VLX",
                                       " ODD",
                                       " BAD",
                                       " NOSUCH",
                                       " *.VLX",
                                       " DATA\\OLD\\ONE.VLX"};
  struct Clock {
    platform::DosDate date;
    platform::DosTime time;
  };
  // The second and third clocks start 10 and 30 seconds before midnight at the end of a year, so
  // the date can roll over while a session runs.
  static const Clock kClocks[] = {
      {{1994, 9, 30, 5}, {10, 15, 0, 0}},
      {{1999, 12, 31, 5}, {23, 59, 50, 0}},
      {{2099, 12, 31, 4}, {23, 59, 30, 0}},
      {{1980, 1, 1, 2}, {0, 0, 0, 0}},
  };
  constexpr std::uint32_t kTailCount = std::size(kTails);
  platform::HeadlessMachine::Setup setup;
  setup.commandTail = kTails[choice % kTailCount];
  // The remainder picks the tail and the quotient the clock. With 12 tails, 29 gives tail 5,
  // DATA\MEDIUM, and 29 / 12 = 2, the clock in 2099. After 48 numbers the pairs repeat.
  const Clock& clock = kClocks[(choice / kTailCount) % std::size(kClocks)];
  setup.date = clock.date;
  setup.time = clock.time;
  return setup;
}

// ---------------------------------------------------------------------------------------------

SessionDriver::SessionDriver(platform::HeadlessMachine& machine, SessionInvariants& invariants,
                             Choices& choices, Options options)
    : machine_(machine), invariants_(invariants), choices_(choices), options_(options) {}

// One call is enough, because Look arranges for the next look itself after it has queued keys.
void SessionDriver::Start() {
  machine_.then([this] { Look(); });
}

std::string SessionDriver::RecentCommands() const {
  std::string out;
  for (const std::string& line : recent_) out += "  " + line + "\n";
  return out;
}

// Records a failure and ends the session. Several may be recorded from one check, but the screen
// is added only with the first, as it is the same for all of them.
void SessionDriver::Fail(const std::string& what) {
  failures_.push_back(what);
  if (!stopped_) {
    std::string screen = "the screen:";
    for (int r = 0; r < platform::CellScreen::kRows; ++r)
      screen += "\n    |" + Printable(machine_.row(r), 80) + "|";
    failures_.push_back(screen);
  }
  stopped_ = true;
}

void SessionDriver::Note(const std::string& what) {
  // The key count and the number of cards place the step within the session. The list keeps the
  // last 30 steps, which RecentCommands prints from oldest to newest.
  recent_.push_back("[key " + std::to_string(keys_) + ", " + std::to_string(state.cardCount) +
                    " cards] " + what);
  while (recent_.size() > 30) recent_.pop_front();
}

// Strips the frame's edge characters from both ends of the row; blanks within the message stay. A
// row of nothing but edge gives an empty string.
std::string SessionDriver::MessageRow() const {
  const std::string row = machine_.text(22, 6, 68);
  const std::size_t first = row.find_first_not_of('\xCD');
  const std::size_t last = row.find_last_not_of('\xCD');
  return first == std::string::npos ? std::string() : row.substr(first, last - first + 1);
}

// Takes one step of the session: it decides from the screen whether the program is at its main
// loop, and queues keys to suit. It reads the screen alone for this, since the state has no single
// value that names the open prompt.
void SessionDriver::Look() {
  if (stopped_) return;
  mostCards_ = std::max(mostCards_, state.cardCount);
  // The menu is greyed while a command runs, but for the delete question and the version line,
  // which leave it as it is.
  const std::string message = MessageRow();
  // The menu line alone is not proof, so the two messages that leave it standing are ruled out.
  // Without that, the invariants would be checked in the middle of a delete.
  const bool mainLoop = machine_.text(16, 49, 20) == " <Ctrl> system time " &&
                        message.find("\"VELLOBOX(tm)\" version") == std::string::npos &&
                        message.find("Delete this entry? (Y/N)") == std::string::npos;
  const std::size_t before = keys_;
  if (mainLoop)
    AtMainLoop();
  else
    InCommand();
  // Asked for only after new keys were queued, so the next look sees their effect. A step that
  // queued none would see the same screen again and could repeat without end.
  if (!stopped_ && keys_ > before) machine_.then([this] { Look(); });
}

// Handles an arrival at the main loop in a fixed order: check the invariants, carry on a round
// trip, test whether the session is over, and only then start a command. A new command must not
// begin before the last one was checked.
void SessionDriver::AtMainLoop() {
  unknownLooks_ = 0;
  editorSteps_ = 0;
  // The first arrival has nothing to be compared with, so it only records the screen.
  if (!invariants_.HasFirstScreen()) {
    invariants_.TakeFirstScreen();
  } else {
    for (const std::string& broken : invariants_.Check()) Fail("after " + command_ + ": " + broken);
    if (stopped_) return;
  }

  // Being back here means the save is over. The file must hold the remembered cards, and the store
  // must not have changed in saving them.
  if (trip_ == Trip::kSaving) {
    const std::optional<std::string> saved = machine_.hostDisk().hostPath(kRoundTripName + ".VLX");
    std::string bytes;
    for (const std::string& card : tripCards_) bytes += card;
    if (!saved || ReadHostFile(*saved) != bytes || SessionInvariants::Cards() != tripCards_) {
      Fail("the round trip's save did not write the cards to " + kRoundTripName + ".VLX");
      return;
    }
    // The stage moves on before the key is queued, because InSelector reads it to find the entry
    // to load.
    trip_ = Trip::kLoading;
    command_ = "round trip load";
    Note(command_);
    Key(keys::character('l'));
    return;
  }
  if (trip_ == Trip::kLoading) {
    // Cleared before the comparison, so that the commands that follow are chosen freely again.
    trip_ = Trip::kNone;
    const std::optional<std::string> saved = machine_.hostDisk().hostPath(kRoundTripName + ".VLX");
    for (const std::string& broken :
         SessionInvariants::CheckRoundTrip(tripCards_, saved.value_or("")))
      Fail("round trip: " + broken);
    if (stopped_) return;
    ++roundTrips_;
  }

  // The end is tested only here, so a session that runs out of keys or choices still finishes its
  // command, and a round trip already begun is completed.
  if (keys_ >= options_.keyBudget || choices_.Exhausted()) {
    stopped_ = true;
    return;
  }
  StartCommand();
}

void SessionDriver::StartCommand() {
  ++commands_;
  const int count = state.cardCount;
  // Every so many commands a round trip takes the place of a random command. If the store is empty
  // or holds more than 999 cards at that moment, the turn is skipped, not put off. A setting of 0
  // turns round trips off.
  if (options_.roundTripEvery > 0 && commands_ % options_.roundTripEvery == 0 && count >= 1 &&
      count <= 999) {
    trip_ = Trip::kSaving;
    // Copied now, since the load will replace the store; the copy serves both stages of the trip.
    tripCards_ = SessionInvariants::Cards();
    command_ = "round trip save";
    ++counts_[command_];
    Note(command_);
    Key(keys::character('s'));
    return;
  }
  // Near the store's limit adding is likelier, so that the store fills up now and then.
  const int addWeight = count >= 990 ? 40 : 10;
  static const char* const kNames[] = {"add",   "edit",    "delete", "find", "load",
                                       "merge", "save",    "new",    "quit", "version",
                                       "call",  "options", "move",   "other"};
  // The other weights add up to 63, so add is chosen 10 times in 73, about one in seven, and near
  // the limit 40 times in 103. The order must match the names above and the letters below.
  const std::size_t which = Weighted({addWeight, 8, 5, 6, 6, 4, 6, 2, 3, 2, 6, 5, 8, 2});
  command_ = kNames[which];
  ++counts_[command_];
  // The commands that are one letter and nothing more, by the same index as their names.
  static const char kLetters[] = {0, 0, 0, 'f', 'L', 'm', 's', 'n', 0, 'v', 'c', 0, 0, 0};
  // A zero in the table marks a command with a choice of keys or a sequence of them, left to the
  // switch. Index 4, load, sends 'L', while index 8, quit, falls through.
  if (kLetters[which] != 0) {
    Note(command_);
    Key(keys::character(kLetters[which]));
    return;
  }
  switch (which) {
    case 0: {
      const platform::BiosKey adds[] = {
          keys::character('a'), keys::character('A'), keys::kIns, {0, 114}};
      // Enter is offered for adding only when the store is empty; with cards in it, the edit
      // command below uses that key.
      const platform::BiosKey k =
          count == 0 && choices_.Below(4) == 0 ? keys::kEnter : adds[choices_.Below(4)];
      Note(command_);
      Key(k);
      break;
    }
    case 1:
      Note(command_);
      Key(choices_.Below(2) == 0 ? keys::character('e') : keys::kEnter);
      break;
    case 2: {
      const platform::BiosKey deletes[] = {keys::character('d'), keys::kDel, {0xE0, 115}};
      Note(command_);
      Key(deletes[choices_.Below(3)]);
      break;
    }
    case 8:
      Note(command_);
      Key(choices_.Below(2) == 0 ? keys::character('q') : keys::kEsc);
      break;
    case 11: {
      // Held Ctrl opens the options; the letter chooses a dialog, or none is chosen.
      const char letters[] = {'d', 't', 'p', 's', 0, 'x'};
      // The entry 0 stands for no letter: Ctrl is then pressed and let go by itself.
      const char letter = letters[choices_.Below(6)];
      Note(std::string("options Ctrl+") + (letter ? std::string(1, letter) : "nothing"));
      if (letter)
        Chord(platform::kShiftCtrl, keys::ctrl(letter));
      else {
        machine_.press(platform::kShiftCtrl);
        machine_.release(platform::kShiftCtrl);
        // Counted by hand, because pressing and releasing a modifier does not pass through Key.
        keys_ += 2;
      }
      break;
    }
    case 12: {
      const int n = 1 + static_cast<int>(choices_.Below(3));
      Note("move x" + std::to_string(n));
      for (int i = 0; i < n; ++i) Key(MovementKey());
      break;
    }
    default: {
      platform::BiosKey k = AnyKey();
      // Enter and Esc have their own commands; here they would start them unseen.
      if (k == keys::kEsc || k == keys::kEnter) k = keys::kSpace;
      // Both codes are noted because the key may be a letter that starts another command, which
      // command_ goes on calling "other".
      Note("key " + std::to_string(k.character) + "/" + std::to_string(k.scan));
      Key(k);
      break;
    }
  }
}

// Finds the open prompt by its text in the message row and queues an answer to it. Most branches
// draw how to answer by weight and note it, so that RecentCommands can tell what led to a failure.
void SessionDriver::InCommand() {
  // The budget is tested at the main loop only, so a command may overrun it. The margin of 20,000
  // keys lets a long one finish, and beyond it the program is taken to be unable to leave the
  // command.
  if (keys_ > options_.keyBudget + 20'000) {
    Fail("still inside " + command_ + " long after the keys ran out: \"" + MessageRow() + "\"");
    return;
  }
  const std::string message = MessageRow();
  const auto has = [&message](std::string_view text) {
    return message.find(text) != std::string::npos;
  };
  unknownLooks_ = 0;

  // This must come before the general question, whose "(Y/N)" is part of this text too; the other
  // way round the session could answer yes and leave the program.
  if (has("Exit to DOS? (Y/N)")) {
    ++seen_["quit question"];
    AnswerYesNo(false);
  } else if (has("(Y/N)")) {
    ++seen_["question"];
    AnswerYesNo(true);
  } else if (has("Select drive, directory or file.")) {
    ++seen_["file selector"];
    InSelector();
  } else if (has("Enter new filename:")) {
    ++seen_["new file name"];
    InNewFileName();
  } else if (has("Enter String:")) {
    ++seen_["find text"];
    // Esc has 1 chance in 9, the last text 2, a piece of a real card 5 and random text 1. Pieces
    // of cards come most often because they are sure to match something.
    const std::size_t how = Weighted({1, 2, 5, 1});
    if (how == 0) {
      Note("find: Esc");
      Key(keys::kEsc);
    } else if (how == 1) {
      Note("find: the last text again");
      Key(keys::kEnter);
    } else {
      std::string text;
      if (how == 2 && state.cardCount > 0) {
        const std::string& card = state.cards[choices_.Below(state.cardCount)];
        const std::size_t at = choices_.Below(static_cast<std::uint32_t>(card.size()));
        text = card.substr(at, 1 + choices_.Below(8));
        // The search field is a single line, so the piece is cut at the first CR or LF: "ne\r\n12
        // E" leaves "ne". A piece that starts on a line end leaves nothing to type.
        text = text.substr(0, text.find_first_of("\r\n"));
      } else {
        text = RandomText("abcXYZ 019-_()", 1, 6);
      }
      Note("find text \"" + Printable(text) + "\"");
      // The prompt offers the last text again, so it is cleared first; otherwise the new text
      // would mix with it.
      for (int i = 0; i < 20; ++i) Key(keys::kDel);
      Type(text);
      Key(keys::kEnter);
    }
  } else if (has("<A>mount, <E>xtract")) {
    ++seen_["find mode"];
    const platform::BiosKey modes[] = {
        keys::kEsc,           keys::character('a'), keys::character('e'), keys::character('F'),
        keys::character('n'), keys::character('x'), keys::kEnter,         keys::character('q')};
    const std::size_t mode = Weighted({1, 3, 1, 2, 2, 1, 1, 1});
    Note("find mode " + std::to_string(mode));
    Key(modes[mode]);
  } else if (has("found. (press any key)") || has("\"VELLOBOX(tm)\" version")) {
    ++seen_[has("found.") ? "match count" : "version line"];
    platform::BiosKey k = AnyKey();
    Note("any key");
    Key(k);
  } else if (has("<Enter>=dial, <SPACE>=call codes")) {
    ++seen_["dialler"];
    InDialler(false);
  } else if (has("<Enter>=hangup, <SPACE>=exit codes")) {
    ++seen_["call active"];
    InDialler(true);
  } else if (has("Edit calling codes:") || has("Edit hang-up codes:")) {
    ++seen_["modem codes"];
    const std::size_t how = Weighted({1, 3, 1, 2});
    if (how == 0) {
      Note("codes: Esc");
      Key(keys::kEsc);
    } else if (how == 1) {
      const std::string codes = RandomText("ATDHMLS0123456789=, ", 0, 12);
      Note("codes \"" + codes + "\"");
      // Clears the codes now in the field. The random text may have no characters at all, which
      // tries an empty field as well.
      for (int i = 0; i < 40; ++i) Key(keys::kDel);
      Type(codes);
      Key(keys::kEnter);
    } else if (how == 2) {
      Note("codes DEFAULT");
      Type(choices_.Below(2) == 0 ? "DEFAULT" : "default");
      Key(keys::kEnter);
    } else {
      Note("codes kept");
      Key(keys::kEnter);
    }
  } else if (has("Enter date (MM-DD-YYYY):") || has("Enter time in 24 hour format:")) {
    const bool date = has("Enter date");
    ++seen_[date ? "date" : "time"];
    // The four ways are Esc, a well-formed value closed with Enter, random digits of the right
    // length, and a well-formed value followed by Down.
    const std::size_t how = Weighted({1, 4, 1, 1});
    if (how == 0) {
      Note("date or time: Esc");
      Key(keys::kEsc);
    } else {
      std::string digits;
      // Gives two digits with a leading zero, so 7 becomes "07". It expects a number below 100.
      const auto two = [](std::uint32_t n) {
        return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10);
      };
      if (how == 2) {
        digits = RandomText("0123456789", date ? 8 : 6, date ? 8 : 6);
      } else if (date) {
        // Years run from 1980 to 2099. The day is drawn without regard to the month, so February
        // 30 of 2094 can come up and is typed as 02302094.
        const std::uint32_t year = 1980 + choices_.Below(120);
        digits = two(1 + choices_.Below(12)) + two(1 + choices_.Below(31)) + two(year / 100) +
                 two(year % 100);
      } else {
        digits = two(choices_.Below(24)) + two(choices_.Below(60)) + two(choices_.Below(60));
      }
      Note(std::string(date ? "date " : "time ") + digits);
      Type(digits);
      Key(how == 3 ? keys::kDown : keys::kEnter);
    }
  } else if (has("Enter modem COM: port") || has("Enter printer LPT: port")) {
    ++seen_["port"];
    const std::size_t how = Weighted({1, 5, 1, 1});
    Note("port dialog " + std::to_string(how));
    if (how == 0) Key(keys::kEsc);
    // Any digit from 0 to 9 may be sent, so the dialog also meets numbers for which there may be
    // no port.
    if (how == 1) Key(keys::character(static_cast<char>('0' + choices_.Below(10))));
    if (how == 2) Key(keys::kEnter);
    if (how == 3) {
      Key(keys::kDel);
      Key(keys::kEnter);
    }
  } else if (machine_.text(16, 50, 17) == " <Alt> line menu ") {
    // The editor is known by its menu line, not by a message, and is tested after the messages. A
    // question shown over the editor is thus answered as a question.
    ++seen_["card editor"];
    InEditor();
  } else {
    // Nowhere the session knows: Esc leaves every dialog, but a program that stays here is
    // stuck.
    if (++unknownLooks_ > 20) {
      Fail("stuck inside " + command_ + ", the message row showing \"" + Printable(message) + "\"");
      return;
    }
    Note("unknown place, Esc: \"" + Printable(message) + "\"");
    Key(keys::kEsc);
  }
}

// Answers a yes or no question. The caller passes false for the quit question, because a yes there
// would end the program and the session with it.
void SessionDriver::AnswerYesNo(bool mayBeYes) {
  if (!mayBeYes) {
    // The quit question: never yes, and never Enter, which keeps the offered Y.
    const platform::BiosKey answers[] = {keys::character('n'), keys::character('N'), keys::kEsc,
                                         keys::character('x'), keys::kLeft};
    const std::size_t a = Weighted({3, 1, 2, 1, 1});
    Note("quit answered " + std::to_string(a));
    Key(answers[a]);
    return;
  }
  // A round trip that finds its file from an earlier one has to overwrite it. Any other answer
  // would leave the old cards there and fail the comparison at the main loop.
  if (trip_ == Trip::kSaving) {
    Note("round trip: overwrite yes");
    Key(keys::character('y'));
    return;
  }
  const platform::BiosKey answers[] = {keys::kEsc,   keys::character('y'), keys::character('Y'),
                                       keys::kEnter, keys::character('n'), keys::character('N'),
                                       keys::kDown,  keys::character('z')};
  const std::size_t a = Weighted({1, 3, 1, 2, 2, 1, 1, 1});
  Note("question \"" + MessageRow() + "\" answered " + std::to_string(a));
  Key(answers[a]);
}

// Picks something in the file box: the fixed entry for a round trip, or else Esc, a movement key
// or an entry drawn by kind. It reads the list from the program state, and turns an index into
// keys through ChooseEntry.
void SessionDriver::InSelector() {
  const int count = std::clamp(state.fileEntryCount, 0, kFileSlots);
  const auto find = [count](const std::string& entry) {
    for (int i = 0; i < count; ++i)
      if (state.fileEntries[i] == entry) return i;
    return -1;
  };
  if (trip_ != Trip::kNone) {
    int index = find(kRoundTripEntry);
    // Only a save may fall back on a new file, as on the first trip. When loading, the file was
    // just written, so a missing entry is a failure.
    if (index < 0 && trip_ == Trip::kSaving) index = find("*  NEW FILE  *");
    if (index < 0) {
      Fail("round trip: the file box offers neither " + kRoundTripEntry + " nor a new file");
      return;
    }
    Note("round trip: entry " + std::to_string(index) + " \"" + state.fileEntries[index] + "\"");
    ChooseEntry(index);
    return;
  }
  const std::size_t how = Weighted({1, 8, 2});
  if (how == 0 || count == 0) {
    Note("selector: Esc");
    Key(keys::kEsc);
    return;
  }
  if (how == 2) {
    Note("selector: move");
    Key(MovementKey());
    return;
  }
  // Choose an entry by kind: files most, the new file, directories, drives least.
  std::vector<int> kinds[4];
  for (int i = 0; i < count; ++i) {
    const char first = state.fileEntries[i].empty() ? ' ' : state.fileEntries[i][0];
    // The first character tells the kind: a blank for a file, '*' for the new file, '<' for a
    // directory, and anything else is taken as a drive.
    kinds[first == ' ' ? 0 : first == '*' ? 1 : first == '<' ? 2 : 3].push_back(i);
  }
  // The session's big files stay as they are, so that a load can fill the store again: a save
  // never chooses them, and a load or merge picks the biggest one often.
  const bool saving = machine_.text(5, 60, 4) == "SAVE";
  std::erase_if(kinds[0], [saving](int i) {
    return saving && (state.fileEntries[i] == " BIG.VLX" || state.fileEntries[i] == " MEDIUM.VLX");
  });
  // One load or merge in four goes straight for the big file if it is listed. A save never gets
  // this far into the condition, so it draws no number for it.
  if (!saving && choices_.Below(4) == 0) {
    const auto big = std::find_if(kinds[0].begin(), kinds[0].end(),
                                  [](int i) { return state.fileEntries[i] == " BIG.VLX"; });
    if (big != kinds[0].end()) {
      Note("selector: the big file, entry " + std::to_string(*big));
      ChooseEntry(*big);
      return;
    }
  }
  // Kinds with no entries weigh 0. If only files and drives are listed, a file is picked 6 times
  // in 7.
  std::size_t kind = Weighted({kinds[0].empty() ? 0 : 6, kinds[1].empty() ? 0 : 3,
                               kinds[2].empty() ? 0 : 2, kinds[3].empty() ? 0 : 1});
  if (kinds[kind].empty()) kind = 3;  // every weight 0: a drive is always listed... or nothing
  // Still empty only when there is nothing left to choose, such as a save box whose sole entries
  // are the protected files; Esc then leaves it.
  if (kinds[kind].empty()) {
    Key(keys::kEsc);
    return;
  }
  const int index = kinds[kind][choices_.Below(static_cast<std::uint32_t>(kinds[kind].size()))];
  Note("selector: entry " + std::to_string(index) + " \"" + state.fileEntries[index] + "\"");
  ChooseEntry(index);
}

void SessionDriver::InNewFileName() {
  // Eight deletes cover the length of a DOS name, so whatever the field offers is gone before
  // typing.
  for (int i = 0; i < 8; ++i) Key(keys::kDel);
  if (trip_ == Trip::kSaving) {
    Note("round trip: new file " + kRoundTripName);
    Type(kRoundTripName);
    Key(keys::kEnter);
    return;
  }
  static const char* const kNames[] = {"CARDS", "FRIENDS", "NEW1", "X", "ABCDEFGH", "a_1", ""};
  const std::size_t how = Weighted({1, 6, 1});
  if (how == 0) {
    Note("new file name: Esc");
    Key(keys::kEsc);
    return;
  }
  // Mostly one of the seven fixed names, which include an existing file, a name of the full eight
  // letters and one in lower case; now and then one to three random characters.
  const std::string name = how == 1 ? kNames[choices_.Below(7)] : RandomText("AB1_q", 1, 3);
  Note("new file name \"" + name + "\"");
  Type(name);
  Key(keys::kEnter);
}

void SessionDriver::InEditor() {
  ++editorSteps_;
  // Esc grows likelier with each step, so that no card is edited for ever. The other weights add
  // up to 32: at step 1 Esc has 3 chances in 35, and at step 30 it has 32 in 64, an even chance.
  const std::size_t how = Weighted({2 + editorSteps_, 12, 6, 6, 3, 4, 1});
  switch (how) {
    case 0:
      Note("editor: Esc after " + std::to_string(editorSteps_) + " steps");
      Key(keys::kEsc);
      break;
    case 1: {
      const std::string text = RandomText(
          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ()-[],.'\"!@#$%^&*_+|"
          "\\=?/><{}:;`~",
          1, 24);
      Note("editor: type \"" + text + "\"");
      Type(text);
      break;
    }
    case 2:
      Note("editor: Enter");
      Key(keys::kEnter);
      break;
    case 3: {
      const platform::BiosKey k = MovementKey();
      Note("editor: move " + std::to_string(k.scan));
      Key(k);
      break;
    }
    case 4: {
      // One to four of these are sent in a row, each drawn separately, so a deletion can follow a
      // move within the field.
      const platform::BiosKey edits[] = {keys::kBackspace, keys::kDel, keys::kLeft, keys::kRight,
                                         keys::kTab};
      Note("editor: field keys");
      for (int n = 1 + static_cast<int>(choices_.Below(4)); n > 0; --n)
        Key(edits[choices_.Below(5)]);
      break;
    }
    case 5: {
      // The line menu lasts while Alt is held.
      const platform::BiosKey menu[] = {keys::alt('c'), keys::alt('p'), keys::kAltDel,
                                        keys::kAltIns,  keys::alt('x'), keys::character('q')};
      // Alt goes down before the menu keys and up after them; pressing and releasing each add one
      // to the key count.
      machine_.press(platform::kShiftAlt);
      ++keys_;
      std::string which;
      for (int n = 1 + static_cast<int>(choices_.Below(2)); n > 0; --n) {
        const std::size_t m = Weighted({3, 1, 3, 3, 1, 1});
        which += " " + std::to_string(m);
        Key(menu[m]);
      }
      machine_.release(platform::kShiftAlt);
      ++keys_;
      Note("editor: line menu" + which);
      break;
    }
    default: {
      // A long card: many new lines at once, up to beyond the editor's limit.
      const int n = 20 + static_cast<int>(choices_.Below(500));
      Note("editor: " + std::to_string(n) + " Enters");
      for (int i = 0; i < n; ++i) {
        Key(keys::kEnter);
        // A label on every seventh line tells the lines apart: "L0", "L7", "L14". The shortest
        // run, 20 Enters, gets these three.
        if (i % 7 == 0) Type("L" + std::to_string(i));
      }
      break;
    }
  }
}

// Serves both stages of a call, which take the same keys with different meanings: Enter dials in
// the first and hangs up in the second. The weights differ so that most calls are begun and then
// ended.
void SessionDriver::InDialler(bool callActive) {
  if (!callActive) {
    const std::size_t how = Weighted({3, 4, 1, 2});
    Note("dialler " + std::to_string(how));
    if (how == 0) Key(keys::kEsc);
    if (how == 1) Key(keys::kEnter);
    if (how == 2) Key(keys::kSpace);
    if (how == 3) Key(MovementKey());
    return;
  }
  const std::size_t how = Weighted({3, 2, 1, 1, 1});
  Note("call active " + std::to_string(how));
  if (how == 0) Key(keys::kEnter);
  if (how == 1) Key(keys::kEsc);
  if (how == 2) Key(keys::kSpace);
  if (how == 3) Key(MovementKey());
  if (how == 4) Key(keys::character('7'));
}

// Draws an index with a chance in proportion to its weight. A weight of 0 or less is never drawn,
// unless no weight is positive: then the answer is 0 and no number is used, so a caller with such
// weights must test what it gets.
std::size_t SessionDriver::Weighted(std::initializer_list<int> weights) {
  int total = 0;
  for (const int w : weights) total += std::max(w, 0);
  if (total <= 0) return 0;
  int pick = static_cast<int>(choices_.Below(static_cast<std::uint32_t>(total)));
  std::size_t index = 0;
  for (const int w : weights) {
    // With weights 3, 2, 1 the total is 6. A pick of 4 is not below 3 and becomes 1, which is
    // below 2, so the answer is index 1.
    if (pick < std::max(w, 0)) return index;
    pick -= std::max(w, 0);
    ++index;
  }
  return 0;
}

// Both lengths are included: 1 and 3 draw from three lengths, and 8 and 8 always give 8. The
// alphabet must not be empty, and maxLength must not be less than minLength.
std::string SessionDriver::RandomText(std::string_view alphabet, int minLength, int maxLength) {
  const int length =
      minLength +
      static_cast<int>(choices_.Below(static_cast<std::uint32_t>(maxLength - minLength + 1)));
  std::string text;
  for (int i = 0; i < length; ++i)
    text.push_back(alphabet[choices_.Below(static_cast<std::uint32_t>(alphabet.size()))]);
  return text;
}

platform::BiosKey SessionDriver::MovementKey() {
  // The six list keys, the sideways arrows, and extended keys whose scan codes upper-case
  // into them (Alt+F1 ... Alt+F10, Ctrl+F10).
  const platform::BiosKey moves[] = {keys::kHome, keys::kUp,   keys::kPgUp, keys::kEnd,
                                     keys::kDown, keys::kPgDn, keys::kLeft, keys::kRight,
                                     {0, 104},    {0, 112},    {0, 103},    {0xE0, 80}};
  // One weight for each key above, in the same order; an extra one would index past the array.
  // They add up to 22, and Down is the likeliest with 4.
  return moves[Weighted({2, 3, 2, 2, 4, 2, 1, 2, 1, 1, 1, 1})];
}

// Half of the time Space, otherwise a random character.
platform::BiosKey SessionDriver::AnyKey() {
  if (choices_.Below(2) == 0) return keys::kSpace;
  const std::uint8_t character = static_cast<std::uint8_t>(choices_.Below(256));
  // A character of 0 marks an extended key, which only its scan code identifies, so a scan code is
  // drawn just for that case.
  return {character, static_cast<std::uint8_t>(character == 0 ? choices_.Below(256) : 0)};
}

// Keys must be queued through here, or counted by hand: Look compares the count to see whether a
// step did anything, and the budget is measured with it.
void SessionDriver::Key(platform::BiosKey k) {
  machine_.key(k);
  ++keys_;
}

void SessionDriver::Type(std::string_view text) {
  for (const char c : text) Key(keys::character(c));
}

// The modifier is down for exactly one key. With the two added here, a chord counts as three.
void SessionDriver::Chord(std::uint8_t modifier, platform::BiosKey k) {
  machine_.press(modifier);
  Key(k);
  machine_.release(modifier);
  keys_ += 2;
}

// Home first makes the result independent of where the pointer was. Entry 3 takes five keys: Home,
// three times Down, and Enter.
void SessionDriver::ChooseEntry(int index) {
  Key(keys::kHome);
  for (int i = 0; i < index; ++i) Key(keys::kDown);
  Key(keys::kEnter);
}

}  // namespace vellobox::testing
