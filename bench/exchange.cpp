// The exchange commands beside a peer's converter on the same data: abook --convert (installed
// by the benchmark where it is missing). The import of 1,000 and 10,000 vCards, the export of
// 1,000 and 10,000 cards as vCard and as CSV and the mail query in 999 cards, each the median of
// several runs, and the export of one card of 4,000 and of 8,000 e-mail lines, whose times must
// grow with the lines, not with their square.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>

#include "cards.h"
#include "figures.h"

extern char** environ;

#ifndef VELLOBOX_NEED_PACKAGES
#define VELLOBOX_NEED_PACKAGES "need-packages"
#endif

namespace bench {

namespace {

constexpr int kRuns = 5;

// Runs a command with its standard output to a file and the error stream kept; the time it
// took in ms, or a negative figure when it did not end well.
double timed(const std::vector<std::string>& command, const std::filesystem::path& out,
             const std::filesystem::path& home, bool anyStatus = false) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The peer keeps its files in the home directory: one of the benchmark's own.
  std::vector<std::string> environment = {"HOME=" + home.string(), "LANG=C.UTF-8",
                                          "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const Clock::time_point start = Clock::now();
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  const double ms = msSince(start);
  if (!WIFEXITED(status) || (!anyStatus && WEXITSTATUS(status) != 0)) return -1;
  return ms;
}

double medianOf(const std::vector<std::string>& command, const std::filesystem::path& out,
                const std::filesystem::path& home, bool anyStatus = false) {
  std::vector<double> times;
  for (int run = 0; run < kRuns; ++run) {
    const double ms = timed(command, out, home, anyStatus);
    if (ms < 0) return -1;
    times.push_back(ms);
  }
  return median(times);
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The benchmark's cards have one name for each pair of its first names and surnames: past
// 2,000 the same cards come again, numbered after the name on their first line.
std::string addressFile(int count) {
  constexpr int kNamed = 2000;
  const std::vector<std::string> named = makeCards(std::min(count, kNamed));
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    std::string card = named[static_cast<std::size_t>(i % kNamed)];
    if (i >= kNamed) card.insert(card.find("\r\n"), " " + std::to_string(i / kNamed + 1));
    bytes += card;
  }
  return bytes;
}

// One figure: the program's time beside the peer's, and their ratio against "no slower".
bool report(const char* label, double ours, double peer, bool& allMet) {
  if (ours < 0 || peer < 0) {
    std::printf("%-28s could not be measured (%s failed)\n", label,
                ours < 0 ? "VELLOBOX" : "abook");
    return false;
  }
  std::printf("%-28s %9.1f ms  %9.1f ms   ratio %.2f, target: at most 1.00 ", label, ours, peer,
              ours / peer);
  verdict(allMet, ours <= peer);
  return true;
}

}  // namespace

bool measureExchange(const std::filesystem::path& directory, const std::filesystem::path& program,
                     bool& allMet) {
  if (std::system("command -v abook > /dev/null") != 0 &&
      std::system(VELLOBOX_NEED_PACKAGES " abook") != 0) {
    std::fprintf(stderr, "abook, the peer, is not installed and cannot be\n");
    return false;
  }
  const std::filesystem::path home = directory / "home";
  std::filesystem::create_directories(home);
  const std::string exe = std::filesystem::absolute(program).string();
  const std::filesystem::path sink = directory / "out";
  const auto ours = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), exe);
    return arguments;
  };
  const auto peer = [](const std::string& in, const std::string& from, const std::string& to,
                       const std::string& out) {
    return std::vector<std::string>{"/usr/bin/abook", "--convert", "--informat",  from,
                                    "--infile",       in,          "--outformat", to,
                                    "--outfile",      out};
  };
  std::printf("exchange                      VELLOBOX      abook  (medians of %d runs)\n", kRuns);
  bool ok = true;
  for (const int count : {1000, 10000}) {
    const std::string n = std::to_string(count);
    const std::filesystem::path vlx = directory / ("CARDS" + n + ".VLX");
    writeFile(vlx, addressFile(count));
    // The same contacts for both: the vCards the program writes, and the peer's own file of them.
    const std::filesystem::path vcf = directory / ("cards" + n + ".vcf");
    const std::filesystem::path book = directory / ("cards" + n + ".abook");
    if (timed(ours({"--export", "vcard", vlx.string()}), vcf, home) < 0 ||
        timed(peer(vcf.string(), "vcard", "abook", book.string()), sink, home) < 0) {
      std::fprintf(stderr, "the files of %d cards could not be made\n", count);
      return false;
    }
    // More contacts than an address file holds end with status 1 after the first 999.
    ok = report(("import, " + n + " vCards").c_str(),
                medianOf(ours({"--import", "vcard", vcf.string(), "--output",
                               (directory / "IN.VLX").string()}),
                         sink, home, count > 999),
                // The peer writes no file that is there already: its output goes to the sink.
                medianOf(peer(vcf.string(), "vcard", "abook", "-"), sink, home), allMet) &&
         ok;
    ok = report(("export, " + n + " cards, vCard").c_str(),
                medianOf(ours({"--export", "vcard", vlx.string()}), sink, home),
                medianOf(peer(book.string(), "abook", "vcard", "-"), sink, home), allMet) &&
         ok;
    ok = report(("export, " + n + " cards, CSV").c_str(),
                medianOf(ours({"--export", "csv", vlx.string()}), sink, home),
                medianOf(peer(book.string(), "abook", "csv", "-"), sink, home), allMet) &&
         ok;
  }
  // The query a mail program makes at every lookup, in a full address file: it looks for no
  // telephone number, and the peer answers it from its own file of the same contacts.
  {
    const std::filesystem::path vlx = directory / "CARDS999.VLX";
    writeFile(vlx, addressFile(999));
    const std::filesystem::path vcf = directory / "cards999.vcf";
    const std::filesystem::path book = directory / "cards999.abook";
    if (timed(ours({"--export", "vcard", vlx.string()}), vcf, home) < 0 ||
        timed(peer(vcf.string(), "vcard", "abook", book.string()), sink, home) < 0) {
      std::fprintf(stderr, "the files of 999 cards could not be made\n");
      return false;
    }
    ok = report("query, 999 cards", medianOf(ours({"--query", "Baker", vlx.string()}), sink, home),
                medianOf({"/usr/bin/abook", "--datafile", book.string(), "--mutt-query", "Baker"},
                         sink, home),
                allMet) &&
         ok;
  }
  // One card of many lines: twice the lines may take about twice the time, not four times.
  std::vector<double> longCard;
  for (const int lines : {4000, 8000}) {
    std::string card = "Long, Card\r\n";
    for (int i = 0; i < lines; ++i) card += "person" + std::to_string(i) + "@mail.example\r\n";
    const std::filesystem::path vlx = directory / ("LONG" + std::to_string(lines) + ".VLX");
    writeFile(vlx, card + "\r\n");
    longCard.push_back(medianOf(ours({"--export", "vcard", vlx.string()}), sink, home));
    std::printf("export, one card of %d e-mail lines   %9.1f ms\n", lines, longCard.back());
  }
  if (longCard[0] < 0 || longCard[1] < 0) return false;
  const double growth = longCard[1] / longCard[0];
  std::printf("  twice the lines                %.2f times the time, target: at most 2.5 (linear) ",
              growth);
  verdict(allMet, growth <= 2.5);
  return ok;
}

}  // namespace bench
