/*
 * Runs the program's routines on a headless machine and lets a test script keys, read the screen
 * and handle files in the work directory. Boot builds the machine and installs its services
 * globally, where routines run afterwards find them. Run turns the exceptions that end a routine
 * early into ordinary results, and RunProgram and Returns are built on it. The destructor installs
 * an empty machine before the real one is freed.
 */
#include "support/headless_test.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cards/card_store.h"
#include "platform/cp437.h"
#include "shell/startup.h"

namespace vellobox::testing {

void HeadlessTest::Boot(const platform::HeadlessMachine::Setup& setup) {
  // The old machine is destroyed before its successor is constructed, so the two never overlap.
  machine_.reset();
  machine_ = std::make_unique<platform::HeadlessMachine>(setup);
  state = ProgramState{};
  alerts.clear();
  platform::installMachine(machine_->services());
}

HeadlessTest::~HeadlessTest() {
  platform::installMachine(platform::Machine{});
}

void HeadlessTest::WriteWorkFile(const std::string& relative, std::string_view bytes) const {
  std::ofstream(WorkFile(relative), std::ios::binary) << bytes;
}

void HeadlessTest::UseDisk(platform::Disk& disk) {
  // The copy changes only the disk. The given disk is borrowed by pointer, so it must outlive its
  // use, and a later Boot drops it.
  platform::Machine services = machine_->services();
  services.disk = &disk;
  platform::installMachine(services);
}

bool HeadlessTest::Returns(const std::function<void()>& routine) {
  bool returned = false;
  Run([&] {
    routine();
    // Reached only when nothing was thrown; Run catches both ways of ending early, and the flag
    // then stays false.
    returned = true;
  });
  return returned;
}

void HeadlessTest::ChooseEntry(int index) {
  machine_->key(platform::keys::kHome);
  for (int i = 0; i < index; ++i) machine_->key(platform::keys::kDown);
  machine_->key(platform::keys::kEnter);
}

// The callback is registered on the current machine, so call this again after Boot.
void HeadlessTest::WatchAlerts() {
  machine_->onBorder([this](std::uint8_t colour) {
    if (colour != 4) return;
    const std::string row = machine_->text(22, 6, 68);
    const std::size_t first = row.find_first_not_of('\xCD');
    const std::size_t last = row.find_last_not_of('\xCD');
    // A row made up only of edge characters has no first position, so it is recorded as an empty
    // alert.
    alerts.push_back(first == std::string::npos ? "" : row.substr(first, last - first + 1));
  });
}

void HeadlessTest::InstallExecutable() {
  std::filesystem::copy_file(VELLOBOX_EXE_PATH, WorkFile("VELLOBOX.EXE"),
                             std::filesystem::copy_options::overwrite_existing);
}

std::string HeadlessTest::WorkFile(const std::string& name) const {
  return (std::filesystem::path(machine_->workDirectory()) / name).string();
}

std::string HeadlessTest::ReadFile(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::optional<int> HeadlessTest::Run(const std::function<void()>& routine) {
  try {
    routine();
  } catch (const platform::MachineStopped&) {
    return std::nullopt;
  } catch (const platform::ProgramEnd& end) {
    return end.status;
  }
  return std::nullopt;
}

std::optional<int> HeadlessTest::RunProgram() {
  return Run([] { StartProgram(); });
}

std::string HeadlessTest::Picture(int top, int left, int rows, int columns) const {
  std::string picture;
  for (int r = top; r < top + rows; ++r) {
    if (r > top) picture += '\n';
    for (const char c : machine_->text(r, left, columns))
      platform::appendUtf8(picture, platform::cp437ToUnicode(static_cast<std::uint8_t>(c)));
  }
  return picture;
}

int HeadlessTest::PointerRow() const {
  for (int r = 0; r < 8; ++r)
    if (machine_->text(6 + r, 12, 1) == "\x10") return r;
  return -1;
}

void HeadlessTest::FillCards(const std::vector<std::string>& firstLines) {
  std::vector<std::string> texts;
  for (const std::string& line : firstLines) texts.push_back(line + "\r\n\r\n");
  StoreCards(texts);
}

void StoreCards(const std::vector<std::string>& texts) {
  ClearStore();
  for (const std::string& text : texts) StoreLoadedCard(std::string(text));
}

}  // namespace vellobox::testing
