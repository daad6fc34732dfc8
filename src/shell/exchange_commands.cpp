/*
 * Carries out one exchange command from start to finish and turns its outcome into an exit status.
 * RunExchangeArguments sorts out command lines that name no exchange command and passes the others
 * to RunExchangeCommand, which checks the operands and calls Export, Import or Query. Each of
 * these reads its one file, converts it in memory and only then writes the result. Results go to
 * standard output, or for an import to a named file, while messages go to standard error, so that
 * redirected output holds nothing but data.
 */
#include "shell/exchange_commands.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/card_exchange.h"
#include "exchange/csv_cards.h"
#include "exchange/number_matcher.h"
#include "exchange/text_encoding.h"
#include "exchange/vcard.h"
#include "platform/host/host_files.h"
#include "platform/host/safe_replacement.h"
#include "platform/host/telephone_region.h"

namespace vellobox {

namespace {

// Begins the messages below. MessageOf in main.cpp strips this same text before showing an
// import's message on the screen, so the two must stay alike.
constexpr std::string_view kName = "VELLOBOX.EXE: ";
constexpr std::string_view kExportUsage = "Usage: VELLOBOX.EXE --export vcard|csv FILE.VLX\n";
constexpr std::string_view kImportUsage =
    "Usage: VELLOBOX.EXE --import vcard|csv FILE [--output NEW.VLX]\n";
constexpr std::string_view kQueryUsage = "Usage: VELLOBOX.EXE --query TEXT FILE.VLX\n";

enum class Format { kVcard, kCsv };

std::optional<Format> FormatNamed(std::string_view name) {
  if (name == "vcard") return Format::kVcard;
  if (name == "csv") return Format::kCsv;
  return std::nullopt;
}

// Returns the status for wrong arguments, so that a caller can report and leave in one statement;
// Failure does the same with status 1.
int Usage(std::string_view usage) {
  platform::writeStandardError(usage);
  return 2;
}

int Failure(const std::string& text) {
  platform::writeStandardError(std::string(kName) + text + "\n");
  return 1;
}

// Sets status only on failure, after the message has gone out. An empty result therefore means the
// caller just returns status and says nothing more.
std::optional<std::string> Read(const std::string& path, int& status) {
  std::string error;
  std::optional<std::string> bytes = platform::readHostFile(path, error);
  if (!bytes) status = Failure("cannot read " + ShownText(path) + ": " + error);
  return bytes;
}

// Empty for two reasons, a file that cannot be read and one that is no address file; status is set
// and the message written in both.
std::optional<std::vector<std::string>> ReadCards(const std::string& path, int& status) {
  const std::optional<std::string> bytes = Read(path, status);
  if (!bytes) return std::nullopt;
  std::optional<std::vector<std::string>> cards = CardsOfAddressFile(*bytes);
  if (!cards) status = Failure(ShownText(path) + " is not an address file");
  return cards;
}

int WriteOut(std::string_view bytes) {
  std::string error;
  if (!platform::writeStandardOutput(bytes, error))
    return Failure("cannot write to standard output: " + error);
  return 0;
}

int Export(Format format, const std::string& path) {
  int status = 0;
  const std::optional<std::vector<std::string>> cards = ReadCards(path, status);
  if (!cards) return status;
  return WriteOut(format == Format::kCsv ? CsvOfCards(*cards) : VcardsOfCards(*cards));
}

// Says nothing for a count of zero, and may write both lines for one file. The wording follows the
// number: "1 character has", "3 characters have".
void SayCounts(const std::string& path, const Cp437Counts& counts) {
  if (counts.replaced > 0)
    platform::writeStandardError(std::string(kName) + ShownText(path) + ": " +
                                 std::to_string(counts.replaced) +
                                 (counts.replaced == 1 ? " character has" : " characters have") +
                                 " no form in code page 437 and became \"?\"\n");
  if (counts.approximated > 0)
    platform::writeStandardError(
        std::string(kName) + ShownText(path) + ": " + std::to_string(counts.approximated) +
        (counts.approximated == 1 ? " character was" : " characters were") +
        " written in a close form (\"l\" for \"\xC5\x82\", \"EUR\" for \"\xE2\x82\xAC\")\n");
}

int Import(Format format, const std::string& path, const std::optional<std::string>& output) {
  int status = 0;
  const std::optional<std::string> bytes = Read(path, status);
  if (!bytes) return status;
  const ContactsRead read = format == Format::kVcard ? ReadVcards(*bytes) : ReadCsvContacts(*bytes);
  // An error ends the import here, before anything is written; warnings are passed on and the
  // import continues.
  if (!read.error.empty()) return Failure(ShownText(path) + " " + read.error);
  for (const std::string& warning : read.warnings)
    platform::writeStandardError(std::string(kName) + ShownText(path) + ": " + warning + "\n");
  Cp437Counts counts;
  const ImportedFile file = AddressFileOfContacts(read.contacts, counts);
  // The whole address file is built before the output is touched, so a failed conversion leaves an
  // existing output file as it was.
  if (!file.bytes) return Failure(ShownText(path) + " " + file.error + ": nothing written");
  if (output) {
    std::string error;
    if (!platform::replaceHostFile(*output, *file.bytes, error))
      return Failure("cannot write " + ShownText(*output) + ": " + error);
  } else if (const int written = WriteOut(*file.bytes); written != 0) {
    // WriteOut has already reported the failure. On success control falls through to the counts,
    // as it does after a replaced file.
    return written;
  }
  SayCounts(path, counts);
  // The cards written are all an address file holds; the contacts after them are missing from
  // it, which the status says as well as the message.
  if (file.leftOut > 0)
    return Failure(ShownText(path) + ": the first " + std::to_string(file.cards) +
                   " contacts were written, as many as an address file holds; the other " +
                   std::to_string(file.leftOut) + " were left out");
  return 0;
}

int Query(const std::string& text, const std::string& path) {
  int status = 0;
  const std::optional<std::vector<std::string>> cards = ReadCards(path, status);
  if (!cards) return status;
  // The status depends on the write alone, not on whether the query found a card.
  return WriteOut(AddressQuery(text, ShownText(path), *cards));
}

}  // namespace

std::string_view ExchangeUsage(std::string_view command) {
  if (command == "--export") return kExportUsage;
  if (command == "--import") return kImportUsage;
  if (command == "--query") return kQueryUsage;
  return {};
}

int RunExchangeCommand(const platform::CommandLine& line) {
  using Command = platform::CommandLine::Command;
  // Set before the switch, so that it is in place whichever command runs.
  SetTelephoneRegion(platform::telephoneRegion());
  // The options are taken apart already; each command takes one file.
  const std::vector<std::string>& files = line.operands;
  switch (line.command) {
    case Command::kExport: {
      const std::optional<Format> format = FormatNamed(line.value);
      if (!format || files.size() != 1) return Usage(kExportUsage);
      return Export(*format, files[0]);
    }
    case Command::kImport: {
      const std::optional<Format> format = FormatNamed(line.value);
      // No --output at all means standard output; an --output with an empty name is a usage error.
      if (!format || files.size() != 1 || (line.output && line.output->empty()))
        return Usage(kImportUsage);
      return Import(*format, files[0], line.output);
    }
    case Command::kQuery:
      if (files.size() != 1) return Usage(kQueryUsage);
      return Query(line.value, files[0]);
    default:
      // RunExchangeArguments lets only the three commands through; a direct caller with another
      // one gets the status without a message.
      return 2;
  }
}

int RunExchangeArguments(const platform::CommandLine& line) {
  using Command = platform::CommandLine::Command;
  if (line.command == Command::kExport || line.command == Command::kImport ||
      line.command == Command::kQuery)
    return RunExchangeCommand(line);
  // An attempted "--import" brings up its own usage line alone; a name that ExchangeUsage does not
  // know gives an empty text, and all three lines are shown.
  const std::string_view usage = ExchangeUsage(line.attempted);
  const std::string error = line.command == Command::kWrong ? line.error : "no exchange command";
  platform::writeStandardError(
      std::string(kName) + error + "\n" +
      (usage.empty()
           ? std::string(kExportUsage) + std::string(kImportUsage) + std::string(kQueryUsage)
           : std::string(usage)));
  return 2;
}

}  // namespace vellobox
