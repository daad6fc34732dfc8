// Any bytes as the program's executable: reading the three settings never fails and gives the
// bytes after each marker where the search finds it (blanks where it finds none), and writing
// a setting changes that record's value bytes and nothing else, the file's length included.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "console/constants.h"
#include "console/program_state.h"
#include "console/settings.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_machine.h"

namespace {

using vellobox::state;

struct Record {
  const char* number;
  std::size_t width;
  const char* written;  // a value that differs from the built-in ones
};
constexpr Record kRecords[] = {
    {"09", 2, "73"},
    {"10", 40, "ATZ fuzz calling codes 0123456789 ,,,,,W"},
    {"11", 40, "+++ATH fuzz hang-up codes              ."},
};

// Where the records are looked for: 250-byte blocks 200 bytes apart, from 6,000 bytes before
// the end to 250 before it, the first block holding the marker winning.
constexpr std::size_t kRegion = 6000;
constexpr std::size_t kBlock = 250;
constexpr std::size_t kStride = 200;

std::filesystem::path Executable() {
  return std::filesystem::path(vellobox::fuzz::SharedMachine().workDirectory()) / "VELLOBOX.EXE";
}

std::string ReadExecutable() {
  std::ifstream in(Executable(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The offset of the value after the marker, as the search over the blocks finds it.
std::optional<std::size_t> ValueOffset(const std::string& file, const std::string& marker) {
  if (file.size() < kBlock) return std::nullopt;
  for (std::size_t start = file.size() > kRegion ? file.size() - kRegion : 0;
       start <= file.size() - kBlock; start += kStride) {
    const std::size_t hit = file.substr(start, kBlock).find(marker);
    if (hit != std::string::npos) return start + hit + marker.size();
  }
  return std::nullopt;
}

// Whether the setting says it was kept.
bool Write(const Record& record) {
  return vellobox::WriteSetting(record.number, record.written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::ofstream(Executable(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  state = vellobox::ProgramState{};
  state.programPath = "C:\\WORK\\VELLOBOX.EXE";

  for (const Record& record : kRecords) {
    const std::string marker = vellobox::SettingMarker(record.number);
    const std::string before = ReadExecutable();
    const std::optional<std::size_t> at = ValueOffset(before, marker);

    const std::optional<std::string> read = vellobox::ReadSetting(marker, int(record.width));
    FUZZ_CHECK(read.has_value());
    std::string expected(record.width, ' ');
    if (at) {
      const std::string stored = before.substr(*at, record.width);
      expected.replace(0, stored.size(), stored);
    }
    FUZZ_CHECK(*read == expected);

    const bool kept = Write(record);
    const std::string after = ReadExecutable();
    FUZZ_CHECK(after.size() == before.size());
    if (!at) {
      FUZZ_CHECK(!kept);
      FUZZ_CHECK(after == before);
      continue;
    }
    // Bytes outside the record's value never change; a value that fits is written whole.
    const std::size_t end = *at + record.width;
    FUZZ_CHECK(after.compare(0, *at, before, 0, *at) == 0);
    if (end <= before.size()) {
      FUZZ_CHECK(kept);
      FUZZ_CHECK(after.compare(*at, record.width, record.written) == 0);
      FUZZ_CHECK(after.compare(end, std::string::npos, before, end) == 0);
    }
  }
  vellobox::fuzz::ForgetState();
  return 0;
}
