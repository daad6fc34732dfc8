// System calls, as strace records them: those of a start without a file until its first
// screen, the program's beside the list program's, with what the program did among them (the
// directories it listed, its opens of VELLOBOX.EXE, its stat calls, its looks for lp on the
// PATH), and those of a clock tick on the idle main screen beside the bare clock program's.
// Without strace, the counts of /proc (read and write calls only) stand in for the start's.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "figures.h"

namespace bench {

namespace {

constexpr long kStartCallsTarget = 250;
constexpr double kTickCallsTarget = 2.0;
// The ticks counted after the first screen, once the start has settled.
constexpr int kCountedTicks = 3;
constexpr std::string_view kFloorMark = "vellobox floor";

// One system call of the record: its process, its name, the text of its arguments and what it
// returned (-1 for an error or a call whose end was not recorded).
struct Call {
  long pid = 0;
  std::string name;
  std::string arguments;
  long result = -1;
};

std::optional<std::string> onPath(const char* command) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string directory(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    const std::string candidate = (directory.empty() ? "." : directory) + "/" + command;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

long resultOf(std::string_view line) {
  const std::size_t equals = line.rfind(" = ");
  if (equals == std::string_view::npos) return -1;
  return std::strtol(std::string(line.substr(equals + 3)).c_str(), nullptr, 10);
}

// The calls of an strace -f record, in the order they began; a call another process
// interrupted gets its result where it resumes.
std::vector<Call> readTrace(const std::filesystem::path& path) {
  std::vector<Call> calls;
  std::map<long, std::size_t> unfinished;  // process to its call that has not ended yet
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    char* end = nullptr;
    const long pid = std::strtol(line.c_str(), &end, 10);
    if (end == line.c_str()) continue;
    std::string_view rest(end);
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    if (rest.starts_with("---") || rest.starts_with("+++")) continue;
    if (rest.starts_with("<...")) {
      const auto waiting = unfinished.find(pid);
      if (waiting != unfinished.end()) {
        calls[waiting->second].result = resultOf(rest);
        unfinished.erase(waiting);
      }
      continue;
    }
    const std::size_t open = rest.find('(');
    if (open == std::string_view::npos) continue;
    Call call{pid, std::string(rest.substr(0, open)), std::string(rest.substr(open + 1)), -1};
    if (rest.find("<unfinished ...>") != std::string_view::npos)
      unfinished[pid] = calls.size();
    else
      call.result = resultOf(rest);
    calls.push_back(std::move(call));
  }
  return calls;
}

bool writesTheTerminal(const Call& call) {
  return (call.name == "write" || call.name == "writev") && call.arguments.starts_with("1,");
}

// The index of the call whose write to the terminal brought what was written to `bytes`, or
// nothing when the record holds fewer.
std::optional<std::size_t> callReaching(const std::vector<Call>& calls, std::size_t bytes) {
  std::size_t written = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (!writesTheTerminal(calls[i]) || calls[i].result <= 0) continue;
    written += static_cast<std::size_t>(calls[i].result);
    if (written >= bytes) return i;
  }
  return std::nullopt;
}

// The first quoted path among a call's arguments.
std::string pathOf(const Call& call) {
  const std::size_t open = call.arguments.find('"');
  if (open == std::string::npos) return {};
  const std::size_t close = call.arguments.find('"', open + 1);
  return call.arguments.substr(open + 1, close - open - 1);
}

// A program started under strace: the tracer is the child, the program its child.
struct Traced {
  Child tracer;
  std::filesystem::path log;
};

Traced launchTraced(const std::filesystem::path& directory, const std::string& strace,
                    const std::string& program, const std::string& name) {
  Traced traced;
  traced.log = scratchDirectory() / (name + ".strace");
  traced.tracer =
      launchIn(directory, strace.c_str(), {"-f", "-qq", "-o", traced.log.string(), program});
  return traced;
}

// Ends the traced program with a signal of its own and waits for the tracer, which ends with
// it.
void stopTraced(Traced& traced, MiniTerminal& terminal) {
  std::ifstream children("/proc/" + std::to_string(traced.tracer.pid) + "/task/" +
                         std::to_string(traced.tracer.pid) + "/children");
  long program = 0;
  if (children >> program && program > 0) kill(static_cast<pid_t>(program), SIGTERM);
  int status = 0;
  waitFor(traced.tracer, terminal, 5000, "the traced program to end",
          [&] { return waitpid(traced.tracer.pid, &status, WNOHANG) == traced.tracer.pid; });
  if (waitpid(traced.tracer.pid, &status, WNOHANG) == 0) {
    stop(traced.tracer, terminal);
    return;
  }
  traced.tracer.pid = -1;
  stop(traced.tracer, terminal);
}

// Whether `path` lies above `directory`, both absolute.
bool isParentOf(const std::string& path, const std::string& directory) {
  if (path == directory) return false;
  if (path == "/") return true;
  return directory.starts_with(path) && directory[path.size()] == '/';
}

// What the program did before its first screen, from its calls up to `last`.
void reportStartCalls(const std::vector<Call>& calls, std::size_t last, std::size_t floorCalls,
                      const std::filesystem::path& directory, bool& allMet) {
  const std::size_t count = last + 1;
  std::printf("  %-27s%8zu   %10zu   target: at most %ld", "all of them", count, floorCalls,
              kStartCallsTarget);
  verdict(allMet, static_cast<long>(count) <= kStartCallsTarget);

  std::size_t stats = 0, statsOfRoot = 0, programOpens = 0, lpLooks = 0;
  std::map<long, std::string> directories;  // an open directory's descriptor to its path
  std::map<std::string, int> listings;
  std::vector<std::string> order;
  for (std::size_t i = 0; i < count; ++i) {
    const Call& call = calls[i];
    const std::string path = pathOf(call);
    if (call.name == "newfstatat" || call.name == "stat" || call.name == "lstat" ||
        call.name == "statx") {
      ++stats;
      if (path == "/") ++statsOfRoot;
    }
    if (path.size() >= 3 && path.ends_with("/lp")) ++lpLooks;
    if (call.name == "openat" || call.name == "open") {
      if (call.arguments.find("O_DIRECTORY") != std::string::npos && call.result >= 0)
        directories[call.result] = path;
      else if (path.ends_with("VELLOBOX.EXE"))
        ++programOpens;
    }
    if (call.name == "getdents64" || call.name == "getdents") {
      const long fd = std::strtol(call.arguments.c_str(), nullptr, 10);
      const auto open = directories.find(fd);
      if (open == directories.end()) continue;
      if (listings[open->second]++ == 0) order.push_back(open->second);
      directories.erase(open);  // one listing for each open, however many reads it takes
    }
  }
  std::printf("  %-27s%8zu   (of \"/\": %zu)\n", "stat calls", stats, statsOfRoot);

  const std::string here = std::filesystem::weakly_canonical(directory).string();
  bool listedWell = true;
  std::string listed;
  for (const std::string& path : order) {
    const int times = listings[path];
    const bool parent = isParentOf(std::filesystem::weakly_canonical(path).string(), here);
    if (times > 1 || parent) listedWell = false;
    if (!listed.empty()) listed += ", ";
    listed += (path == here || path == "." ? "the start directory" : path) + " " +
              std::to_string(times) + (times == 1 ? " time" : " times");
  }
  std::printf("  %-27s%8zu   (%s)   target: each once at most, no parent", "directories listed",
              order.size(), listed.empty() ? "none" : listed.c_str());
  verdict(allMet, listedWell);
  std::printf("  %-27s%8zu   target: once", "opens of VELLOBOX.EXE", programOpens);
  verdict(allMet, programOpens <= 1);
  std::printf("  %-27s%8zu   target: none until something is printed", "looks for lp on the PATH",
              lpLooks);
  verdict(allMet, lpLooks == 0);
}

// The calls of the ticks between the bytes `from` and `to` written, `ticks` of them.
std::optional<double> callsPerTick(const std::vector<Call>& calls, std::size_t from, std::size_t to,
                                   int ticks) {
  const std::optional<std::size_t> first = callReaching(calls, from);
  const std::optional<std::size_t> last = callReaching(calls, to);
  if (!first || !last || *last <= *first) return std::nullopt;
  return static_cast<double>(*last - *first) / ticks;
}

// Waits for the TIME field at row 20 to change `ticks` times.
bool waitTicks(Child& child, MiniTerminal& terminal, int ticks) {
  for (int tick = 0; tick < ticks; ++tick) {
    const std::u32string before = timeField(terminal);
    if (!waitFor(child, terminal, 5000, "the TIME field to change",
                 [&] { return timeField(terminal) != before; }))
      return false;
    drain(child, terminal, 20, 300);
  }
  return true;
}

struct TracedRun {
  std::vector<Call> calls;
  std::size_t firstScreen = 0;  // bytes written until the first screen was complete
  std::size_t settled = 0;      // bytes written when the ticks to count began, and when they ended
  std::size_t ticked = 0;
};

// A start under strace until its first screen, then `kCountedTicks` ticks after it settled.
// `program` is started in `directory`; `shown` tells that its first screen is complete.
template <class Shown>
std::optional<TracedRun> traceRun(const std::filesystem::path& directory, const std::string& strace,
                                  const std::string& program, const std::string& name,
                                  Shown shown) {
  MiniTerminal terminal;
  Traced traced = launchTraced(directory, strace, program, name);
  TracedRun run;
  bool ok =
      waitFor(traced.tracer, terminal, 20'000, "the first screen of " + name + " under strace",
              [&] { return shown(terminal); });
  run.firstScreen = traced.tracer.received;
  ok = ok && waitTicks(traced.tracer, terminal, 2);
  run.settled = traced.tracer.received;
  ok = ok && waitTicks(traced.tracer, terminal, kCountedTicks);
  run.ticked = traced.tracer.received;
  stopTraced(traced, terminal);
  if (!ok) return std::nullopt;
  run.calls = readTrace(traced.log);
  std::filesystem::remove(traced.log);
  return run;
}

// Read and write calls the kernel counted for a start until its first screen, where strace
// cannot be had.
void reportProcCounts(const std::filesystem::path& directory) {
  MiniTerminal terminal;
  Child child = launch(directory, {});
  if (waitFor(child, terminal, 10'000, "the first screen without a file",
              [&] { return mainScreenComplete(terminal); })) {
    const std::string io = "/proc/" + std::to_string(child.pid) + "/io";
    std::ifstream in(io);
    long reads = -1, writes = -1;
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("syscr:")) reads = std::atol(line.c_str() + 6);
      if (line.starts_with("syscw:")) writes = std::atol(line.c_str() + 6);
    }
    std::printf("  %-27s%8ld   (strace is not installed: the read and write calls of %s)\n",
                "read and write calls", reads + writes, io.c_str());
  }
  stop(child, terminal);
}

}  // namespace

bool measureCalls(const std::filesystem::path& directory, bool& allMet) {
  std::printf("system calls before the first screen  VELLOBOX  list program\n");
  const std::optional<std::string> strace = onPath("strace");
  if (!strace) {
    reportProcCounts(directory);
    return true;
  }
  const auto programShown = [](const MiniTerminal& t) { return mainScreenComplete(t); };
  const std::optional<TracedRun> ours =
      traceRun(directory, *strace, "./VELLOBOX.EXE", "VELLOBOX.EXE", programShown);
  if (!ours) return false;
  removeRescueFiles(directory);
  // The list program shows no clock: its first screen alone is counted, up to its mark.
  MiniTerminal terminal;
  Traced list = launchTraced(directory, *strace, VELLOBOX_LIST_PATH, "list");
  const bool listShown =
      waitFor(list.tracer, terminal, 20'000, "the list program's first screen under strace",
              [&] { return terminal.stringsEnded() > 0; });
  stopTraced(list, terminal);
  if (!listShown) return false;
  const std::vector<Call> listCalls = readTrace(list.log);
  std::filesystem::remove(list.log);
  std::size_t listCount = 0;
  while (listCount < listCalls.size() &&
         listCalls[listCount].arguments.find(kFloorMark) == std::string::npos)
    ++listCount;

  const std::optional<std::size_t> last = callReaching(ours->calls, ours->firstScreen);
  if (!last) {
    std::fprintf(stderr, "the record of strace holds less than the first screen\n");
    return false;
  }
  reportStartCalls(ours->calls, *last, listCount, directory, allMet);

  const std::optional<TracedRun> clock =
      traceRun(directory, *strace, VELLOBOX_CLOCK_PATH, "the bare clock",
               [](const MiniTerminal& t) { return t.stringsEnded() > 0; });
  if (!clock) return false;
  const std::optional<double> ourTick =
      callsPerTick(ours->calls, ours->settled, ours->ticked, kCountedTicks);
  const std::optional<double> clockTick =
      callsPerTick(clock->calls, clock->settled, clock->ticked, kCountedTicks);
  if (!ourTick || !clockTick) {
    std::fprintf(stderr, "the record of strace holds fewer ticks than were seen\n");
    return false;
  }
  std::printf("  %-27s%8.1f   %10.1f   target: at most %.0f (bare clock; mean of %d ticks)",
              "a clock tick, when idle", *ourTick, *clockTick, kTickCallsTarget, kCountedTicks);
  verdict(allMet, *ourTick <= kTickCallsTarget);
  return true;
}

}  // namespace bench
