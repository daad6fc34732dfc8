// The address file (.VLX): the cards' texts one after another, nothing before, between or after
// them. Each card line ends in CR LF and each card in one empty line, so the file of a store is
// exactly its card texts and its length is storeSize. The reader is lenient with files prepared
// elsewhere: a line ends at CR (an LF straight after it goes with it, any other LF is a
// character of the line), and the data end at the file's end or at its first byte 26.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/program_state.h"

namespace vellobox {

// Files the validity test reads at most.
constexpr std::size_t kAcceptanceBytes = 275;
// The most cards a load or a merge puts in the store: as many as it holds, so that every file a
// Save writes loads back whole.
constexpr int kMostFileCards = kCardSlots;
// The most cards an address file made by an import holds: loaded, it leaves two entries of the
// store free for cards added then.
constexpr int kMostLoadedCards = kCardSlots - 2;

// The acceptance test, fed the file's bytes from its start a chunk at a time: the first 275
// bytes (all of it when shorter), up to a byte 26, hold the pair CR LF; or the file's first
// line is longer than that and ends in CR LF, as Save writes it when the first card's title is
// that long. Such a line is read to its end, however long; but a NUL byte in it past the first
// 275 bytes is a binary file's, which is refused there without being read further (a binary
// file mostly has a CR without an LF early, which settles the test at once).
class AcceptanceTest {
 public:
  enum class Verdict { kMore, kAccepted, kRefused };
  // Takes the next bytes; kMore while what came so far settles nothing.
  Verdict feed(std::string_view bytes);
  // The file has ended: a test not yet settled refuses it.
  Verdict end();

 private:
  void take(char byte);

  Verdict verdict_ = Verdict::kMore;
  std::size_t seen_ = 0;
  bool lastCr_ = false;  // the byte before was CR
  bool loneCr_ = false;  // a CR without an LF after it came: only the first 275 bytes may pass
};

// The acceptance test on bytes that hold the file's start, or all of it.
bool IsAddressFileStart(std::string_view bytes);

// Takes a file apart into lines as the reader's rules say, from the chunks a source gives.
class LineReader {
 public:
  // The next bytes of the file: empty at its end, nothing when the read failed.
  using Source = std::function<std::optional<std::string>()>;
  enum class Result { kLine, kEnd, kFailed };

  explicit LineReader(Source source) : source_(std::move(source)) {}
  // Appends the next line, without its line end, to `to`; kEnd once the data have ended.
  Result next(std::string& to);
  // True when no byte of data is left: the file's end, or a byte 26 next.
  bool atEnd();
  bool failed() const { return failed_; }
  // The next card whole, when its bytes stand in the buffer just as its lines read one by one
  // would build it: every line ended by CR LF, no byte 26, the empty line that closes it there
  // too. Nothing otherwise, and nothing is taken: the card is then read line by line.
  std::optional<std::string_view> wholeCard();

 private:
  // The next chunk in the buffer; false at the file's end or when the read failed.
  bool refill();
  // A byte waiting at at_, past an LF that went with the last line's CR; false once the data
  // have ended.
  bool ready();

  Source source_;
  std::string buffer_;
  std::size_t at_ = 0;
  bool ended_ = false;
  bool failed_ = false;
  bool skipLf_ = false;  // the last line ended at a CR: an LF next belongs to it
};

// Builds cards from the lines read: every line that is not empty adds itself and CR LF, an
// empty line adds CR LF and closes the card.
class CardBuilder {
 public:
  // Reads the next line onto the card being built (got tells how the read went); the card it
  // closes, if it was an empty line. Between cards, a card the reader has whole is taken at once.
  std::optional<std::string> readLine(LineReader& reader, LineReader::Result& got);
  // The card left open when the data end (a last card without its empty line, as files made
  // elsewhere may end), closed as if its empty line followed.
  std::optional<std::string> finish();

 private:
  // The card built so far, handed over; the builder starts the next one empty.
  std::string Closed();

  std::string card_;
};

// The file Save writes: the texts of cards 0 to cardCount - 1 in store order.
std::string AddressFileContents();

}  // namespace vellobox
