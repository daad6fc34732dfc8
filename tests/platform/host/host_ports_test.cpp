#include "platform/host/host_ports.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/scratch_directory.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

using vellobox::testing::ScratchDirectory;

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::size_t openDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

bool pipeSignalPending() {
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  return sigismember(&pending, SIGPIPE) == 1;
}

bool pipeSignalBlocked() {
  sigset_t mask;
  sigemptyset(&mask);
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, SIGPIPE) == 1;
}

DeviceTable printerTable(const std::string& lpt1) {
  DeviceTable table;
  table.lpt[0] = lpt1;
  return table;
}

DeviceTable serialTable(const std::string& com1) {
  DeviceTable table;
  table.com[0] = com1;
  return table;
}

// A printout bigger than any pipe buffer, so that a reader that does not read stops the writer.
const std::string kLargePrintout(1 << 20, 'x');

// ---------------------------------------------------------------------------------------------
// The device table.

class DeviceTableTest : public ::testing::Test {
 protected:
  static constexpr std::array<const char*, 7> kNames = {
      "VELLOBOX_LPT1", "VELLOBOX_LPT2", "VELLOBOX_LPT3", "VELLOBOX_COM1",
      "VELLOBOX_COM2", "VELLOBOX_COM3", "VELLOBOX_COM4"};

  void SetUp() override {
    for (const char* name : kNames) {
      const char* value = getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
  }
  void TearDown() override {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
      if (saved_[i]) {
        setenv(kNames[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(kNames[i]);
      }
    }
  }

 private:
  std::vector<std::optional<std::string>> saved_;
};

// A host with or without the first parallel device and the lp command. It answers only for the
// names the device table should ask about.
PrinterHost hostWith(bool firstPrinterDevice, bool lpCommand) {
  return {[=](const std::string& path) { return firstPrinterDevice && path == "/dev/lp0"; },
          [=](const std::string& command) { return lpCommand && command == "lp"; }};
}

TEST_F(DeviceTableTest, DefaultsAreTheHostsParallelAndSerialDevices) {
  const DeviceTable table = DeviceTable::fromEnvironment(hostWith(true, true));
  EXPECT_EQ(table.lpt, (std::array<std::string, 3>{"/dev/lp0", "/dev/lp1", "/dev/lp2"}));
  EXPECT_EQ(table.printer(1), "/dev/lp0");
  EXPECT_EQ(table.com,
            (std::array<std::string, 4>{"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"}));
}

TEST_F(DeviceTableTest, EnvironmentOverridesSingleEntries) {
  setenv("VELLOBOX_LPT2", "|lp -d labels", 1);
  setenv("VELLOBOX_LPT3", "/home/ann/print.txt", 1);
  setenv("VELLOBOX_COM1", "/dev/ttyUSB0", 1);
  setenv("VELLOBOX_COM4", "/tmp/modem.log", 1);
  setenv("VELLOBOX_LPT1", "", 1);  // set but empty: the default stays
  const DeviceTable table = DeviceTable::fromEnvironment(hostWith(true, false));
  EXPECT_EQ(table.lpt,
            (std::array<std::string, 3>{"/dev/lp0", "|lp -d labels", "/home/ann/print.txt"}));
  EXPECT_EQ(table.printer(2), "|lp -d labels");
  EXPECT_EQ(table.com, (std::array<std::string, 4>{"/dev/ttyUSB0", "/dev/ttyS1", "/dev/ttyS2",
                                                   "/tmp/modem.log"}));
}

TEST_F(DeviceTableTest, WithoutTheFirstParallelDeviceTheSpoolerPrints) {
  struct Case {
    const char* variable;  // VELLOBOX_LPT1, or nullptr for not set
    bool device;           // /dev/lp0 exists
    bool lp;               // lp is on the PATH
    const char* lpt1;
  };
  const Case cases[] = {
      {"/home/ann/print.txt", false, true, "/home/ann/print.txt"},
      {"/dev/lp0", false, true, "/dev/lp0"},
      {nullptr, true, true, "/dev/lp0"},
      {nullptr, false, true, "|lp"},
      {"", false, true, "|lp"},             // set but empty counts as not set
      {nullptr, false, false, "/dev/lp0"},  // fails to open: a printer that does not respond
      {nullptr, true, false, "/dev/lp0"},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.variable ? c.variable : "(not set)") +
                              (c.device ? " device" : "") + (c.lp ? " lp" : "");
    if (c.variable) {
      setenv("VELLOBOX_LPT1", c.variable, 1);
    } else {
      unsetenv("VELLOBOX_LPT1");
    }
    const DeviceTable table = DeviceTable::fromEnvironment(hostWith(c.device, c.lp));
    EXPECT_EQ(table.printer(1), c.lpt1) << label;
    // The other printers never fall back to the spooler.
    EXPECT_EQ(table.printer(2), "/dev/lp1") << label;
    EXPECT_EQ(table.printer(3), "/dev/lp2") << label;
  }
}

// A start prints nothing: the table is made without a look at the host, which is asked when
// the first printer takes a printout, and asked again each time.
TEST_F(DeviceTableTest, TheSpoolerIsLookedForOnlyWhenTheFirstPrinterPrints) {
  int looks = 0;
  bool lp = false;
  const PrinterHost counting{[&](const std::string&) { return ++looks, false; },
                             [&](const std::string&) { return ++looks, lp; }};
  const DeviceTable table = DeviceTable::fromEnvironment(counting);
  EXPECT_EQ(looks, 0);
  EXPECT_EQ(table.printer(2), "/dev/lp1");
  EXPECT_EQ(table.printer(3), "/dev/lp2");
  EXPECT_EQ(looks, 0);
  EXPECT_EQ(table.printer(1), "/dev/lp0");
  EXPECT_EQ(looks, 2);
  lp = true;  // installed meanwhile
  EXPECT_EQ(table.printer(1), "|lp");
}

TEST(CommandOnPath, OnlyAnExecutableFileInADirectoryOfThePathCounts) {
  const ScratchDirectory dir("ports-test");
  const std::string ran = dir.file("ran");
  // Each lp leaves a mark when it is run, so that the search can be seen to run nothing.
  const std::string script = "#!/bin/sh\ntouch '" + ran + "'\n";
  const auto makeLp = [&](const std::string& folder, fs::perms mode) {
    fs::create_directories(dir.file(folder));
    const std::string lp = dir.file(folder + "/lp");
    writeAll(lp, script);
    fs::permissions(lp, mode);
    return dir.file(folder);
  };
  const std::string runnable = makeLp("bin", fs::perms::owner_all | fs::perms::group_exec);
  const std::string plain = makeLp("plain", fs::perms::owner_read | fs::perms::owner_write);
  const std::string folderNamedLp = dir.file("folder");
  fs::create_directories(folderNamedLp + "/lp");
  const std::string missing = dir.file("missing");

  struct Case {
    std::string path;
    bool found;
  };
  const std::vector<Case> cases = {
      {runnable, true},
      {missing + ":" + plain + "::" + runnable, true},  // later entries are searched too
      {plain, false},                                   // lp is not executable
      {runnable + "/lp", false},  // the entry is the program itself, not a directory
      {folderNamedLp, false},
      {missing, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(commandOnPath("lp", c.path), c.found) << c.path;
  }
  EXPECT_FALSE(commandOnPath("bin/lp", dir.file("")));  // a name, not a path
  EXPECT_FALSE(fs::exists(ran));
}

// ---------------------------------------------------------------------------------------------
// Opening: port numbers and paths that cannot be used.

TEST(HostPortsOpen, PortNumbersOutsideTheDevicesFail) {
  const ScratchDirectory dir("ports-test");
  DeviceTable table;
  for (auto& entry : table.lpt) entry = dir.file("printer.out");
  for (auto& entry : table.com) entry = dir.file("serial.out");
  HostPrinter printer(table);
  HostSerial serial(table);
  // The options take the digits 1 to 9: the digits past the devices are ports that are not ready.
  for (int port : {-1, 0, 4, 5, 6, 7, 8, 9}) {
    EXPECT_EQ(printer.open(port).error, kDosNotReady) << "LPT" << port;
  }
  for (int port : {-1, 0, 5, 6, 7, 8, 9}) {
    EXPECT_EQ(serial.open(port).error, kDosNotReady) << "COM" << port;
  }
  EXPECT_FALSE(fs::exists(dir.file("printer.out")));
  EXPECT_FALSE(fs::exists(dir.file("serial.out")));
  EXPECT_TRUE(printer.open(3).ok());
  EXPECT_TRUE(serial.open(4).ok());
}

TEST(HostPortsOpen, UnusablePathsFailForBothKindsOfPort) {
  const ScratchDirectory dir("ports-test");
  const std::string fifo = dir.file("no-reader");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(dir.file("folder"));
  struct Case {
    std::string path;
    int error;
  };
  const std::vector<Case> cases = {
      {"/dev/vellobox-no-such-port", kDosFileNotFound},  // a missing device is not created
      {dir.file("missing/out.txt"), kDosFileNotFound},
      {dir.file("folder"), kDosAccessDenied},  // as DOS answers for a directory opened as a file
      {fifo, kDosNotReady},                    // nobody reads it
  };
  const std::size_t before = openDescriptors();
  for (const Case& c : cases) {
    HostPrinter printer(printerTable(c.path));
    HostSerial serial(serialTable(c.path));
    EXPECT_EQ(printer.open(1).error, c.error) << c.path;
    EXPECT_EQ(serial.open(1).error, c.error) << c.path;
    EXPECT_EQ(printer.write("x").error, kDosInvalidHandle) << c.path;
    EXPECT_EQ(serial.write("x").error, kDosInvalidHandle) << c.path;
  }
  EXPECT_FALSE(fs::exists("/dev/vellobox-no-such-port"));
  EXPECT_EQ(openDescriptors(), before);
}

TEST(HostPortsOpen, WriteAndCloseNeedAnOpenPort) {
  HostPrinter printer(DeviceTable{});
  HostSerial serial(DeviceTable{});
  EXPECT_EQ(printer.write("x").error, kDosInvalidHandle);
  EXPECT_EQ(printer.close().error, kDosInvalidHandle);
  EXPECT_EQ(serial.write("x").error, kDosInvalidHandle);
  EXPECT_EQ(serial.close().error, kDosInvalidHandle);
}

// ---------------------------------------------------------------------------------------------
// Printers that are files, pipes into commands and FIFOs.

TEST(HostPrinterFile, PrintoutsAreAppendedByteForByte) {
  const ScratchDirectory dir("ports-test");
  const std::string path = dir.file("labels.txt");
  writeAll(path, "earlier\r\n");
  HostPrinter printer(printerTable(path));
  const std::string card = std::string("     Ann Smith\r\n     \x81\xE1\xFF") + '\0' + "\r\n";
  ASSERT_TRUE(printer.open(1).ok());
  ASSERT_TRUE(printer.write(card).ok());
  ASSERT_TRUE(printer.write("     \r\n").ok());
  ASSERT_TRUE(printer.close().ok());
  ASSERT_TRUE(printer.open(1).ok());
  ASSERT_TRUE(printer.write("second\r\n").ok());
  ASSERT_TRUE(printer.close().ok());
  EXPECT_EQ(readAll(path), "earlier\r\n" + card + "     \r\nsecond\r\n");
}

TEST(HostPrinterFile, AMissingFileIsCreated) {
  const ScratchDirectory dir("ports-test");
  const std::string path = dir.file("new.txt");
  HostPrinter printer(printerTable(path));
  ASSERT_TRUE(printer.open(1).ok());
  ASSERT_TRUE(printer.write("line\r\n").ok());
  ASSERT_TRUE(printer.close().ok());
  EXPECT_EQ(readAll(path), "line\r\n");
}

TEST(HostPrinterPipe, TheCommandReceivesThePrintout) {
  const ScratchDirectory dir("ports-test");
  const std::string out = dir.file("piped.txt");
  HostPrinter printer(printerTable("|cat > '" + out + "'"));
  ASSERT_TRUE(printer.open(1).ok());
  ASSERT_TRUE(printer.write("     Bob\r\n").ok());
  ASSERT_TRUE(printer.write("     \r\n").ok());
  ASSERT_TRUE(printer.close().ok());
  EXPECT_EQ(readAll(out), "     Bob\r\n     \r\n");
}

TEST(HostPrinterPipe, ACommandThatFailsFailsThePrintout) {
  struct Case {
    const char* entry;
    int error;
  };
  const Case cases[] = {
      {"|cat > /dev/null; exit 3", kDosWriteFault},
      {"|vellobox-no-such-command", kDosNotReady},  // the shell answers 127
      {"|kill -TERM $$", kDosWriteFault},
  };
  for (const Case& c : cases) {
    HostPrinter printer(printerTable(c.entry));
    ASSERT_TRUE(printer.open(1).ok()) << c.entry;
    EXPECT_EQ(printer.close().error, c.error) << c.entry;
  }
}

TEST(HostPrinterPipe, AnEmptyCommandIsNoPrinter) {
  for (const char* entry : {"|", "|  "}) {
    HostPrinter printer(printerTable(entry));
    EXPECT_EQ(printer.open(1).error, kDosNotReady) << '"' << entry << '"';
  }
}

TEST(HostPrinterPipe, AReaderThatHasGoneIsAWriteFaultNotTheEnd) {
  const std::size_t before = openDescriptors();
  HostPrinter printer(printerTable("|exit 0"));
  ASSERT_TRUE(printer.open(1).ok());
  EXPECT_EQ(printer.write(kLargePrintout).error, kDosWriteFault);
  EXPECT_FALSE(pipeSignalPending());
  EXPECT_FALSE(pipeSignalBlocked());
  EXPECT_EQ(openDescriptors(), before);
  EXPECT_EQ(printer.close().error, kDosInvalidHandle);  // released by the failed write
}

TEST(HostPrinterPipe, ACommandThatDoesNotEndIsEndedAtClose) {
  HostPrinter printer(printerTable("|sleep 30"), milliseconds(50));
  ASSERT_TRUE(printer.open(1).ok());
  EXPECT_EQ(printer.close().error, kDosNotReady);
}

TEST(HostPrinterFifo, AWriteThatCannotFinishTimesOut) {
  const ScratchDirectory dir("ports-test");
  const std::string fifo = dir.file("stuck");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The reader is there but never reads.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::size_t before = openDescriptors();
  HostPrinter printer(printerTable(fifo), milliseconds(50));
  ASSERT_TRUE(printer.open(1).ok());
  EXPECT_TRUE(printer.write("fits in the pipe\r\n").ok());
  EXPECT_EQ(printer.write(kLargePrintout).error, kDosNotReady);
  EXPECT_EQ(openDescriptors(), before);
  ::close(reader);
}

// ---------------------------------------------------------------------------------------------
// Serial ports: a pseudo-terminal stands in for the line to the modem.

class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    char name[128] = {};
    if (ptsname_r(master_, name, sizeof name) == 0) slave_ = name;
  }
  ~PseudoTerminal() {
    if (master_ >= 0) ::close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool ready() const { return !slave_.empty(); }
  const std::string& slave() const { return slave_; }

  // What the far end has received, once count bytes are there or nothing more comes.
  std::string receive(std::size_t count) {
    std::string got;
    char buffer[256];
    while (got.size() < count) {
      pollfd in{master_, POLLIN, 0};
      if (::poll(&in, 1, 2000) <= 0) break;
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

 private:
  int master_ = -1;
  std::string slave_;
};

TEST(HostSerialLine, TheCommandLineArrivesWithTheLineSettingsInForce) {
  PseudoTerminal modem;
  ASSERT_TRUE(modem.ready());
  DeviceTable table;
  table.com[1] = modem.slave();
  HostSerial serial(table);
  ASSERT_TRUE(serial.open(2).ok());

  const int view = ::open(modem.slave().c_str(), O_RDONLY | O_NOCTTY);
  ASSERT_GE(view, 0);
  termios line{};
  ASSERT_EQ(tcgetattr(view, &line), 0);
  ::close(view);
  // A pseudo-terminal keeps the speed and the stop bits but always reports 8 data bits without
  // parity; the data bits and parity asked for are checked with modemLineControl below.
  EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B300));
  EXPECT_EQ(cfgetispeed(&line), static_cast<speed_t>(B300));
  EXPECT_NE(line.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(line.c_cflag & HUPCL, 0u);  // DTR stays up after close: the modem keeps the call
  EXPECT_EQ(line.c_oflag & OPOST, 0u);
  EXPECT_EQ(line.c_lflag & ECHO, 0u);

  const std::string command = "ATL3M1S11=75H1DT555-123-4567\r\n";
  ASSERT_TRUE(serial.write(command).ok());
  EXPECT_EQ(modem.receive(command.size()), command);
  EXPECT_TRUE(serial.close().ok());
}

TEST(HostSerialLine, EveryOpeningOfAPseudoTerminalReachesTheModem) {
  // A dial and its hang-up open the same line twice; the second opening used to fail because the
  // pseudo-terminal refuses the data bits and parity asked for.
  PseudoTerminal modem;
  ASSERT_TRUE(modem.ready());
  HostSerial serial(serialTable(modem.slave()));
  for (const std::string command : {"ATL3M1S11=75H1DT555-123-4567\r\n", "ATH0\r\n"}) {
    ASSERT_TRUE(serial.open(1).ok()) << command;
    ASSERT_TRUE(serial.write(command).ok()) << command;
    ASSERT_TRUE(serial.close().ok()) << command;
    EXPECT_EQ(modem.receive(command.size()), command);
  }
}

TEST(HostSerialLine, TheModemLineIsSevenBitsEvenParityTwoStopBits) {
  // What a port may come with: 8 bits without parity, odd parity, hang-up on close, hardware
  // flow control.
  const tcflag_t cases[] = {0, CS8 | CREAD | HUPCL, CS8 | PARENB | PARODD | CRTSCTS | B9600};
  for (const tcflag_t present : cases) {
    const tcflag_t set = modemLineControl(present);
    EXPECT_EQ(set & CSIZE, static_cast<tcflag_t>(CS7)) << present;
    EXPECT_EQ(set & (PARENB | PARODD), static_cast<tcflag_t>(PARENB)) << present;
    EXPECT_NE(set & CSTOPB, 0u) << present;
    EXPECT_EQ(set & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD)) << present;
    EXPECT_EQ(set & (HUPCL | CRTSCTS), 0u) << present;
    EXPECT_EQ(set & CBAUD, present & CBAUD) << present;  // the speed is set on its own
  }
}

TEST(HostSerialFile, AFileCountsAsAReadyPortAndIsAppendedTo) {
  const ScratchDirectory dir("ports-test");
  const std::string path = dir.file("modem.log");
  writeAll(path, "ATH0\r\n");
  HostSerial serial(serialTable(path));
  ASSERT_TRUE(serial.open(1).ok());
  ASSERT_TRUE(serial.write("ATDT123\r\n").ok());
  ASSERT_TRUE(serial.close().ok());
  EXPECT_EQ(readAll(path), "ATH0\r\nATDT123\r\n");
}

}  // namespace
}  // namespace platform
