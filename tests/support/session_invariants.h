// What must hold whenever the program is back at its main loop, and a player that drives a
// whole session of commands on the headless machine while checking it: shared by the random
// session test and the fuzz harness, so nothing here depends on a test framework. A check
// answers the broken invariants, an empty list when all hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless_machine.h"
#include "platform/machine.h"
#include "support/forwarding_disk.h"

namespace vellobox::testing {

// A disk in front of the headless machine's own that passes every service on and notes each
// file the program creates, writes or deletes whose host path lies outside drive C:.
class WatchedDisk : public ForwardingDisk {
 public:
  explicit WatchedDisk(platform::HeadlessMachine& machine);

  // The host paths written outside the drive, and the DOS paths that named them.
  std::vector<std::string> outside;

  platform::DosResult<int> createFile(std::string_view path) override;
  platform::DosResult<int> openFile(std::string_view path, platform::OpenMode mode) override;
  platform::DosStatus deleteFile(std::string_view path) override;
  platform::DosStatus replaceFile(std::string_view path, std::string_view contents) override;
  platform::DosStatus patchFile(std::string_view path, std::int64_t offset,
                                std::string_view bytes) override;

 private:
  void Note(std::string_view dosPath);
  platform::HostDisk& host_;
  std::string root_;  // drive C:'s root, made canonical
};

// The invariants of the program at its main loop.
class SessionInvariants {
 public:
  SessionInvariants(platform::HeadlessMachine& machine, const WatchedDisk& disk);

  // Takes the screen as it stands now, at the first main loop, as the picture of the cells
  // that never change there: the frame, the box edges, the labels, the menu and the titles.
  void TakeFirstScreen();
  bool HasFirstScreen() const { return !first_.empty(); }
  // Checks the cards, their order and size, the card list and status figures on the screen,
  // the fixed cells, the menu letters, the settings copy and the files touched.
  std::vector<std::string> Check() const;
  // The store's cards, in order, as a save is to write them.
  static std::vector<std::string> Cards();
  // A save of `saved` to the host file followed by a load gave back the same cards, and the
  // file holds exactly their bytes.
  static std::vector<std::string> CheckRoundTrip(const std::vector<std::string>& saved,
                                                 const std::string& savedFile);

 private:
  platform::HeadlessMachine& machine_;
  const WatchedDisk& disk_;
  std::vector<platform::CellScreen::Cell> first_;
  std::uintmax_t exeSize_ = 0;
};

// Where the session's choices come from: a seeded generator or the bytes of a fuzz input.
class Choices {
 public:
  virtual ~Choices() = default;
  // A number from 0 to n - 1 (n at least 1).
  virtual std::uint32_t Below(std::uint32_t n) = 0;
  virtual bool Exhausted() const = 0;
};

class SeededChoices : public Choices {
 public:
  explicit SeededChoices(std::uint64_t seed) : state_(seed) {}
  std::uint32_t Below(std::uint32_t n) override;
  bool Exhausted() const override { return false; }

 private:
  std::uint64_t state_;
};

class ByteChoices : public Choices {
 public:
  ByteChoices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint32_t Below(std::uint32_t n) override;
  bool Exhausted() const override { return at_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Puts the address files and directories the session works on into C:\WORK: ordinary cards,
// odd line ends and an end-of-file mark, a file that fills the store, invalid and empty files.
void PrepareSessionFiles(const std::string& workDirectory);
// How a session starts, chosen by a number: with no file or a file named in the ways a user
// names one, and with the clock at an ordinary time or just before midnight at the ends of the
// dates the clock takes.
platform::HeadlessMachine::Setup SessionSetup(std::uint32_t choice);
// Writes a stand-in for VELLOBOX.EXE that holds the three settings records as a build appends
// them, for a harness that has no built executable at hand.
void WriteProgramStandIn(const std::string& path);

// Plays a user at the keyboard: each time the program waits for a key with nothing scripted,
// it looks at the screen, picks keys that fit what is asked (with weights, so every command
// runs often), and at every return to the main loop checks the invariants. Broken ones end
// the session.
class SessionDriver {
 public:
  struct Options {
    std::size_t keyBudget = 10'000;  // keys to type before the session stops
    int roundTripEvery = 40;         // commands between save-then-load round trips (0: never)
  };

  SessionDriver(platform::HeadlessMachine& machine, SessionInvariants& invariants, Choices& choices,
                Options options);

  // Schedules the first look; then run the program until the script runs out.
  void Start();

  // What went wrong, empty when the session held; the last commands, oldest first.
  const std::vector<std::string>& failures() const { return failures_; }
  std::string RecentCommands() const;
  std::size_t keysTyped() const { return keys_; }
  // How often each command was started, by name, and the most cards the store held.
  const std::map<std::string, int>& commandCounts() const { return counts_; }
  // How often the program was found waiting in each of its dialogs, by name.
  const std::map<std::string, int>& placesSeen() const { return seen_; }
  int mostCards() const { return mostCards_; }
  int roundTrips() const { return roundTrips_; }

 private:
  enum class Trip { kNone, kSaving, kLoading };

  void Look();
  void AtMainLoop();
  void InCommand();
  void StartCommand();
  void Fail(const std::string& what);
  void Note(const std::string& what);

  // Picking: an index by weights, a key list, text.
  std::size_t Weighted(std::initializer_list<int> weights);
  std::string RandomText(std::string_view alphabet, int minLength, int maxLength);
  platform::BiosKey MovementKey();
  platform::BiosKey AnyKey();

  // Typing, counted against the budget.
  void Key(platform::BiosKey k);
  void Type(std::string_view text);
  void Chord(std::uint8_t modifier, platform::BiosKey k);
  void ChooseEntry(int index);

  // The contexts the program can wait in.
  void AnswerYesNo(bool mayBeYes);
  void InSelector();
  void InNewFileName();
  void InEditor();
  void InDialler(bool callActive);

  std::string MessageRow() const;

  platform::HeadlessMachine& machine_;
  SessionInvariants& invariants_;
  Choices& choices_;
  Options options_;
  std::vector<std::string> failures_;
  std::deque<std::string> recent_;
  std::map<std::string, int> counts_;
  std::map<std::string, int> seen_;
  std::string command_;  // the command last started at the main loop
  std::size_t keys_ = 0;
  int commands_ = 0;
  int unknownLooks_ = 0;
  int editorSteps_ = 0;
  int mostCards_ = 0;
  int roundTrips_ = 0;
  Trip trip_ = Trip::kNone;
  std::vector<std::string> tripCards_;
  bool stopped_ = false;
};

}  // namespace vellobox::testing
