// The whole program under the fuzzer: it starts on the headless machine with the session's
// address files in C:\WORK, and the session player takes every choice (which command, which
// entry, what to type, how to answer) from the bytes of the input, so that any command can be
// reached. After every command the invariants of the main loop must hold; a broken one, an end
// of the program or a crash aborts with the last commands and the screen.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "console/program_state.h"
#include "platform/headless_machine.h"
#include "platform/machine.h"
#include "shell/startup.h"
#include "support/session_invariants.h"

namespace {

[[noreturn]] void Abort(const std::string& what, const vellobox::testing::SessionDriver& driver) {
  std::fprintf(stderr, "%s\nlast commands:\n%s", what.c_str(), driver.RecentCommands().c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellobox::testing;
  // The first byte chooses how the program is started: with a file named or not, and the clock.
  const std::uint32_t start = size > 0 ? data[0] : 0;
  if (size > 0) {
    ++data;
    --size;
  }
  platform::HeadlessMachine machine(SessionSetup(start));
  // A stand-in executable: small, and the same whatever was built.
  WriteProgramStandIn((std::filesystem::path(machine.workDirectory()) / "VELLOBOX.EXE").string());
  PrepareSessionFiles(machine.workDirectory());
  WatchedDisk disk(machine);
  platform::Machine services = machine.services();
  services.disk = &disk;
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
  return 0;
}
