// Where the cards of a session that ended without Quit are kept: VBRESCUE.VLX (or VBRESCU1.VLX
// to VBRESCU9.VLX) in the start directory, else in the current directory, else in the state
// directory; and the record, kept in the state directory, that tells a rescue file this program
// wrote from a user's file of the same name.
#pragma once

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

  // $XDG_STATE_HOME/vellobox, else ~/.local/state/vellobox; empty when neither is known.
  static std::string stateDirectoryFromEnvironment();

  // A free name is taken first; when all ten are taken, the oldest rescue file of this program
  // is replaced; a user's own file of such a name is never touched.
  std::optional<std::string> keep(std::string_view contents) override;
  std::optional<std::string> found() override;

 private:
  std::optional<std::string> keepIn(const std::string& dir, std::string_view contents);
  bool recorded(const std::string& hostPath) const;
  void record(const std::string& hostPath);

  HostDisk& disk_;
  std::string startDirectory_;
  std::string stateDirectory_;
};

}  // namespace platform
