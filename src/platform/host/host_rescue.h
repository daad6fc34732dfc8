// Where the cards of a session that ended without Quit are kept: VBRESCUE.VLX (or VBRESCU1.VLX
// to VBRESCU9.VLX) in the start directory, else in the current directory, else in the state
// directory (which has VBRESC10.VLX to VBRESC99.VLX as well); and the record, kept in the state
// directory, of the rescue files this program wrote and the start directory of each session.
//
// A rescue file is written under a temporary name and then linked to the first rescue name no
// file has: two sessions that end together each get a file of their own, and no file is ever
// replaced, whoever made it. The writing needs no memory and calls only async-signal-safe
// functions, so that an end at once, from a signal handler, keeps the cards the same way.
#pragma once

#include <signal.h>
#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/host_disk.h"
#include "platform/machine.h"

namespace platform {

class HostRescue : public Rescue {
 public:
  // startDirectory: the host directory that was current at start. stateDirectory: the last
  // place a rescue file goes and where the record lives; made when needed; empty for none.
  HostRescue(HostDisk& disk, std::string startDirectory, std::string stateDirectory);
  ~HostRescue() override;
  HostRescue(const HostRescue&) = delete;
  HostRescue& operator=(const HostRescue&) = delete;

  // $XDG_STATE_HOME/vellobox, else ~/.local/state/vellobox; empty when neither is known.
  static std::string stateDirectoryFromEnvironment();

  std::optional<std::string> keep(RescueSource source) override;
  void keepAtOnceFrom(RescueSource source) override { atOnceSource_ = source; }
  std::optional<std::string> found() override;

  // The same, for contents at hand.
  std::optional<std::string> keep(std::string_view contents);

  // The end at once: the cards of the source given to keepAtOnceFrom, kept in the start or the
  // state directory, when the program waits in the host at this moment (HostWait) and no rescue
  // file has been begun yet. Async-signal-safe; true when a file was written.
  static bool keepAtOnce();
  // The same whatever the program does, for a caller that knows its state at rest: it needs no
  // memory, so that it keeps the cards when none is left.
  enum class Kept { kNothing, kWritten, kFailed };
  static Kept keepWithoutMemory();
  // The host path of the file the last end at once wrote.
  static const char* keptPath();

  static constexpr std::size_t kPathCapacity = 4096;

 private:
  using Path = std::array<char, kPathCapacity>;
  bool keepIn(const char* directory, std::size_t names, RescueSource source, Path& written);
  void record(const Path& written, const struct stat& identity);
  Kept keepFrom(const char* const* places, std::size_t count, RescueSource source, Path& written);

  HostDisk& disk_;
  std::string startDirectory_;
  std::string stateDirectory_;
  // The same, where a signal handler reads them.
  Path start_{};
  Path state_{};
  RescueSource atOnceSource_{};
  // Set once a rescue file is begun: a session keeps one.
  volatile sig_atomic_t begun_ = 0;
};

}  // namespace platform
