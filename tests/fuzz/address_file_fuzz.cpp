// Any bytes as an address file, loaded as the start-up load does: loading never fails and
// reads past nothing; what it builds are whole cards; and the file the program then saves
// loads back into the very same cards, but for the one kind the acceptance test takes for a
// binary file.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/program_state.h"
#include "files/address_file.h"
#include "files/file_selector.h"
#include "files/load_merge.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_machine.h"
#include "platform/machine.h"

namespace {

using vellobox::state;

std::vector<std::string> Cards() {
  return {state.cards.begin(), state.cards.begin() + state.cardCount};
}

// A card's text: lines that are not empty, each with CR LF, then one CR LF; or CR LF alone.
// No CR stands outside a line end, and no byte 26 in it at all.
bool IsWholeCard(std::string_view card) {
  if (card == "\r\n") return true;
  if (card.size() < 4 || card.substr(card.size() - 4) != "\r\n\r\n") return false;
  std::size_t at = 0;
  while (at < card.size() - 2) {
    const std::size_t end = card.find("\r\n", at);
    if (end == at) return false;  // an empty line before the card's end
    const std::string_view line = card.substr(at, end - at);
    if (line.find_first_of("\r\x1a") != std::string_view::npos) return false;
    at = end + 2;
  }
  return true;
}

// Loads C:\WORK\<name> into a fresh store, as a file named on the command line is loaded.
void Load(const std::string& name) {
  state = vellobox::ProgramState{};
  state.commandArgument = name;
  state.fileName = name;
  state.lastKey = vellobox::kFileChosen;
  try {
    vellobox::LoadOrMerge();
  } catch (const platform::MachineStopped&) {
    vellobox::fuzz::Failed("a load waits for no key", __FILE__, __LINE__);
  }
  FUZZ_CHECK(state.cardCount >= 0 && state.cardCount <= vellobox::kMostFileCards);
  std::int64_t size = 0;
  for (int i = 0; i < state.cardCount; ++i) {
    FUZZ_CHECK(IsWholeCard(state.cards[i]));
    size += static_cast<std::int64_t>(state.cards[i].size());
  }
  FUZZ_CHECK(state.storeSize == size);
  // What stood after the last card read is not part of the store; a full store has no entry
  // after its last card.
  for (int i = state.cardCount; i < vellobox::kCardSlots; ++i) FUZZ_CHECK(state.cards[i].empty());
}

// The one kind of file Save writes that Load refuses: a first line longer than the 275 bytes
// the acceptance test looks at, with a NUL byte past them, the sign by which a binary file is
// refused without being read whole. Only a card of a file made elsewhere, sorted first, has it.
bool RefusedAsBinary(std::string_view saved) {
  if (saved.substr(0, vellobox::kAcceptanceBytes).find("\r\n") != std::string_view::npos)
    return false;
  const std::string_view line = saved.substr(0, saved.find('\r'));
  return line.find('\0', vellobox::kAcceptanceBytes) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path work = vellobox::fuzz::SharedMachine().workDirectory();
  std::ofstream(work / "FUZZ.VLX", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  Load("FUZZ.VLX");
  const std::vector<std::string> loaded = Cards();

  // Save writes exactly the store's texts, through the same safe replacement.
  const std::string saved = vellobox::AddressFileContents();
  FUZZ_CHECK(static_cast<std::int64_t>(saved.size()) == state.storeSize);
  FUZZ_CHECK(platform::disk().replaceFile("SAVED.VLX", saved).ok());
  Load("SAVED.VLX");
  if (RefusedAsBinary(saved))
    FUZZ_CHECK(state.cardCount == 0);
  else
    FUZZ_CHECK(Cards() == loaded);
  vellobox::fuzz::ForgetState();
  return 0;
}
