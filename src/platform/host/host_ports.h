// Printer and serial ports on the host: a device table (defaults, overridden by environment
// variables), printers that are devices, files or "|command" pipes, and serial lines set to
// 300 bit/s, 7 data bits, even parity, 2 stop bits with the handshake lines raised.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/machine.h"

namespace platform {

// Whether a command of that name is an executable file in one of the directories of path (a
// PATH value: directories separated by colons, an empty entry meaning the current directory).
// Nothing is run.
bool commandOnPath(std::string_view name, std::string_view path);

// What the host offers when the first printer's default is chosen: whether a path exists and
// whether a command is on the PATH. Both must be set.
struct PrinterHost {
  std::function<bool(const std::string& path)> exists;
  std::function<bool(const std::string& command)> onPath;

  // Looks at this machine's files and at the PATH the program was started with.
  static PrinterHost ofThisMachine();
};

struct DeviceTable {
  std::array<std::string, 3> lpt;  // LPT1-LPT3: device or file path, or "|command"
  std::array<std::string, 4> com;  // COM1-COM4: device or file path
  // Where LPT1 is its default device: the host that says whether the spooler stands in for it.
  std::optional<PrinterHost> spoolerHost;

  // LPTn is /dev/lp(n-1) and COMn /dev/ttyS(n-1), unless VELLOBOX_LPTn / VELLOBOX_COMn say
  // otherwise. A variable that is set but empty leaves the default in place. Without /dev/lp0,
  // LPT1 is "|lp" when an lp command is on the PATH: the machine prints through its spooler.
  // Which of the two it is, is settled when something is printed (printer()), so that a start
  // looks for neither.
  static DeviceTable fromEnvironment(const PrinterHost& host = PrinterHost::ofThisMachine());

  // The entry of printer port 1 to 3 as a printout takes it, LPT1's default settled now.
  std::string printer(int port) const;
};

// The control flags of the modem line (termios c_cflag), from the device's present ones: 7 data
// bits, even parity, 2 stop bits, receiver on, no carrier needed, no hardware flow control, and
// DTR kept raised at close. Public because a pseudo-terminal cannot hold them all.
unsigned modemLineControl(unsigned present);

// A path outside /dev that does not exist is created as a file and appended to; a missing
// device stays missing. Every failure releases the port: a caller's close after it is harmless.
class HostPrinter : public Printer {
 public:
  // writeTimeout bounds each write and, for a "|command" printer, the wait for its end at close.
  explicit HostPrinter(DeviceTable table,
                       std::chrono::milliseconds writeTimeout = std::chrono::seconds(5));
  ~HostPrinter() override;
  HostPrinter(const HostPrinter&) = delete;
  HostPrinter& operator=(const HostPrinter&) = delete;
  DosStatus open(int port) override;
  DosStatus write(std::string_view bytes) override;
  DosStatus close() override;

 private:
  // Closes the port at once; a command still running is ended.
  void release();

  DeviceTable table_;
  std::chrono::milliseconds timeout_;
  int fd_ = -1;
  int child_ = -1;  // the process of a "|command" printer
};

class HostSerial : public SerialPort {
 public:
  explicit HostSerial(DeviceTable table,
                      std::chrono::milliseconds readyWait = std::chrono::seconds(1),
                      std::chrono::milliseconds writeTimeout = std::chrono::seconds(5));
  ~HostSerial() override;
  HostSerial(const HostSerial&) = delete;
  HostSerial& operator=(const HostSerial&) = delete;
  DosStatus open(int port) override;
  DosStatus write(std::string_view bytes) override;
  DosStatus close() override;

 private:
  void release();

  DeviceTable table_;
  std::chrono::milliseconds readyWait_;
  std::chrono::milliseconds writeTimeout_;
  int fd_ = -1;
};

}  // namespace platform
