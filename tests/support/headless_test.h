// A test fixture that runs the program's routines on the headless machine, with the program
// state fresh for every test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/program_state.h"
#include "platform/headless_machine.h"

namespace vellobox::testing {

class HeadlessTest : public ::testing::Test {
 protected:
  HeadlessTest() { Boot(platform::HeadlessMachine::Setup{}); }
  // The machine goes, so nothing may reach it through the installed services afterwards.
  ~HeadlessTest() override;

  // Starts over on a machine set up differently.
  void Boot(const platform::HeadlessMachine::Setup& setup);
  platform::HeadlessMachine& machine() { return *machine_; }
  const platform::HeadlessMachine& machine() const { return *machine_; }

  // Puts a copy of the built VELLOBOX.EXE into C:\WORK, as a user's directory holds it.
  void InstallExecutable();
  std::string WorkFile(const std::string& name) const;
  // Writes a file into C:\WORK, by a host path relative to it (such as "DATA/PHONE.VLX").
  void WriteWorkFile(const std::string& relative, std::string_view bytes) const;
  static std::string ReadFile(const std::string& hostPath);
  // Puts a disk in front of the machine's own, such as a FailingDisk that wraps it.
  void UseDisk(platform::Disk& disk);

  // Runs the program from start-up until the keyboard script runs out or the program ends;
  // answers the exit status when it ended.
  std::optional<int> RunProgram();
  // Runs one routine until it returns, the script runs out or the program ends.
  std::optional<int> Run(const std::function<void()>& routine);
  // Runs a routine as Run does: true when it returned, false when it still waited for a key.
  bool Returns(const std::function<void()>& routine);

  // Scripts Enter on the file box entry of that index: Home, Down to it, Enter.
  void ChooseEntry(int index);
  // The message row, without the frame's edge around it, each time the border turns red.
  std::vector<std::string> alerts;
  void WatchAlerts();

  // A region of the screen as a person sees it: its rows in UTF-8, joined by line feeds, to
  // compare with a picture written out in the test.
  std::string Picture(int top, int left, int rows, int columns) const;
  // The message row between the frame's corners, kEmptyMessageRow when nothing is on it.
  std::string MessageRowPicture() const { return Picture(22, 6, 1, 68); }

  // The row (0-7) of the card list box that shows the pointer, or -1.
  int PointerRow() const;
  // Fills the store with cards whose first lines are given.
  void FillCards(const std::vector<std::string>& firstLines);

 private:
  std::unique_ptr<platform::HeadlessMachine> machine_;
};

// The message row with nothing on it: the bottom edge of the frame.
inline constexpr std::string_view kEmptyMessageRow =
    "════════════════════════════════════════════════════════════════════";

// Makes these card texts the whole store, in this order, with its size counted.
void StoreCards(const std::vector<std::string>& texts);

}  // namespace vellobox::testing
