// The whole program under the fuzzer: it starts on the headless machine with the session's
// address files in C:\WORK, and the session player takes every choice (which command, which
// entry, what to type, how to answer) from the bytes of the input, so that any command can be
// reached. After every command the invariants of the main loop must hold; a broken one, an end
// of the program or a crash aborts with the last commands and the screen.
//
// One machine serves the whole run, as a new machine of each input's setup would be: after an
// input its files are put back, before the next its current directory, clock, command line and
// screen are set, which costs a few comparisons instead of a drive made and removed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "console/program_state.h"
#include "fuzz/fuzz_machine.h"
#include "platform/headless_machine.h"
#include "platform/machine.h"
#include "shell/startup.h"
#include "support/session_invariants.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Abort(const std::string& what, const vellobox::testing::SessionDriver& driver) {
  std::fprintf(stderr, "%s\nlast commands:\n%s", what.c_str(), driver.RecentCommands().c_str());
  std::abort();
}

[[noreturn]] void SetupFailed(const std::string& what) {
  std::fprintf(stderr, "the machine could not be set back for the next input: %s\n", what.c_str());
  std::abort();
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The program's process on the shared machine: the command tail of the input's setup, and the
// end as the machine has it.
class SessionProcess : public platform::Process {
 public:
  explicit SessionProcess(platform::HeadlessMachine& machine) : machine_(machine) {}
  void setTail(std::string tail) { tail_ = std::move(tail); }
  std::string commandTail() override { return tail_; }
  [[noreturn]] void endProgram(int status) override { machine_.endProgram(status); }

 private:
  platform::HeadlessMachine& machine_;
  std::string tail_;
};

// The machine of the run and the files it starts every session with.
class SessionMachine {
 public:
  SessionMachine() : process_(machine_) {
    const fs::path work(machine_.workDirectory());
    // A stand-in executable: small, and the same whatever was built.
    vellobox::testing::WriteProgramStandIn((work / "VELLOBOX.EXE").string());
    vellobox::testing::PrepareSessionFiles(machine_.workDirectory());
    // Everything beside drive C:'s directory (the ports' output) goes after every input.
    base_ = fs::path(machine_.rootDirectory()).parent_path();
    kept_.insert(machine_.rootDirectory());
    dosDirectories_.push_back("C:");
    for (const fs::directory_entry& entry :
         fs::recursive_directory_iterator(machine_.rootDirectory())) {
      kept_.insert(entry.path());
      if (entry.is_directory()) {
        directories_.push_back(entry.path());
        std::string dos = "C:";
        for (const fs::path& part : entry.path().lexically_relative(machine_.rootDirectory()))
          dos += "\\" + part.string();
        dosDirectories_.push_back(dos);
      } else {
        files_.push_back({entry.path(), ReadFile(entry.path())});
      }
    }
  }

  platform::HeadlessMachine& machine() { return machine_; }
  platform::Process& process() { return process_; }

  // Sets the machine back to a new machine of `setup`; the files are those of the session's
  // start already (Finish put them back).
  void Begin(const platform::HeadlessMachine::Setup& setup) {
    platform::HostDisk& disk = machine_.hostDisk();
    disk.closeAll();
    disk.selectDisk(2);
    if (!disk.changeDirectory("C:\\WORK").ok()) SetupFailed("C:\\WORK cannot be made current");
    if (!machine_.setDate(setup.date.year, setup.date.month, setup.date.day) ||
        !machine_.setTime(setup.time.hour, setup.time.minute, setup.time.second,
                          setup.time.hundredths))
      SetupFailed("the clock does not take the setup's date and time");
    if (machine_.shiftFlags() != 0 || !machine_.scriptDone())
      SetupFailed("the last session left keys or modifiers behind");
    process_.setTail(setup.commandTail);
    // A new screen: blank cells in grey on black, the cursor at the top and a black border.
    machine_.clear(7);
    machine_.setCursor(0, 0);
    machine_.setBorder(0);
  }

  // Puts back the files of the session's start, and lets the disk see every directory again:
  // what it learnt of the names the session made is forgotten, and freed, within the input
  // that made them, as it was when the machine went with its input.
  void Finish() {
    RestoreFiles();
    for (const std::string& directory : dosDirectories_)
      machine_.hostDisk().findFirst(directory + "\\*.*", platform::kAttrDirectory);
  }

 private:
  struct File {
    fs::path path;
    std::string contents;
  };

  // What the last session made goes, what it changed or deleted comes back.
  void RestoreFiles() {
    std::vector<fs::path> made;
    for (auto it = fs::recursive_directory_iterator(base_);
         it != fs::recursive_directory_iterator(); ++it)
      if (kept_.count(it->path()) == 0) {
        made.push_back(it->path());
        it.disable_recursion_pending();
      }
    for (const fs::path& path : made) fs::remove_all(path);
    for (const fs::path& directory : directories_) fs::create_directories(directory);
    for (const File& file : files_) {
      std::error_code error;
      if (fs::is_regular_file(file.path, error) && ReadFile(file.path) == file.contents) continue;
      fs::remove_all(file.path);
      std::ofstream(file.path, std::ios::binary) << file.contents;
    }
  }

  platform::HeadlessMachine machine_;
  SessionProcess process_;
  fs::path base_;
  std::set<fs::path> kept_;
  std::vector<fs::path> directories_;  // in the order they were found, parents first
  std::vector<File> files_;
  std::vector<std::string> dosDirectories_;  // the same directories as DOS paths, C: first
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellobox::testing;
  static SessionMachine session;
  // The first byte chooses how the program is started: with a file named or not, and the clock.
  const std::uint32_t start = size > 0 ? data[0] : 0;
  if (size > 0) {
    ++data;
    --size;
  }
  session.Begin(SessionSetup(start));
  platform::HeadlessMachine& machine = session.machine();
  WatchedDisk disk(machine);
  platform::Machine services = machine.services();
  services.disk = &disk;
  services.process = &session.process();
  platform::installMachine(services);
  vellobox::state = vellobox::ProgramState{};

  SessionInvariants invariants(machine, disk);
  ByteChoices choices(data, size);
  // The input's end ends the session, not a count of keys.
  SessionDriver driver(machine, invariants, choices, {static_cast<std::size_t>(-1) / 2, 6});
  driver.Start();
  try {
    vellobox::StartProgram();
  } catch (const platform::MachineStopped&) {
  } catch (const platform::ProgramEnd& end) {
    Abort("the program ended with status " + std::to_string(end.status), driver);
  }
  platform::installMachine(platform::Machine{});
  if (!driver.failures().empty()) {
    std::string what;
    for (const std::string& failure : driver.failures()) what += failure + "\n";
    Abort(what, driver);
  }
  session.Finish();
  vellobox::fuzz::ForgetState();
  return 0;
}
