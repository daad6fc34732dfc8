#include "files/address_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "console/constants.h"
#include "console/program_state.h"

namespace vellobox {

namespace {
constexpr char kEndOfData = 26;
constexpr std::size_t kCardRoom = 256;
}  // namespace

AcceptanceTest::Verdict AcceptanceTest::feed(std::string_view bytes) {
  for (const char byte : bytes) {
    if (verdict_ != Verdict::kMore) break;
    take(byte);
  }
  return verdict_;
}

AcceptanceTest::Verdict AcceptanceTest::end() {
  if (verdict_ == Verdict::kMore) verdict_ = Verdict::kRefused;
  return verdict_;
}

void AcceptanceTest::take(char byte) {
  const std::size_t at = seen_++;
  if (byte == kEndOfData) {
    verdict_ = Verdict::kRefused;  // the data end here, before any line end that counts
    return;
  }
  // Within the first 275 bytes any CR LF; past them only the first line's end, as Save writes
  // a long title.
  if (lastCr_ && byte == '\n' && (at < kAcceptanceBytes || !loneCr_)) {
    verdict_ = Verdict::kAccepted;
    return;
  }
  if (lastCr_) loneCr_ = true;
  lastCr_ = byte == '\r';
  // Without that first line the pair must end within the first 275 bytes, which it no longer
  // can. A NUL byte is no character of a typed line, and a binary file's long run holds one.
  if ((loneCr_ && at + 1 >= kAcceptanceBytes) || (byte == '\0' && at >= kAcceptanceBytes))
    verdict_ = Verdict::kRefused;
}

bool IsAddressFileStart(std::string_view bytes) {
  AcceptanceTest test;
  return test.feed(bytes) == AcceptanceTest::Verdict::kAccepted ||
         test.end() == AcceptanceTest::Verdict::kAccepted;
}

bool LineReader::refill() {
  std::optional<std::string> chunk = source_();
  if (!chunk) failed_ = true;
  if (!chunk || chunk->empty()) {
    ended_ = true;
    return false;
  }
  buffer_ = std::move(*chunk);
  at_ = 0;
  return true;
}

bool LineReader::ready() {
  while (!ended_) {
    if (at_ >= buffer_.size() && !refill()) break;
    if (!skipLf_) return true;
    skipLf_ = false;
    if (buffer_[at_] == '\n') ++at_;
  }
  return false;
}

bool LineReader::atEnd() {
  if (ready() && buffer_[at_] == kEndOfData) ended_ = true;
  return ended_;
}

LineReader::Result LineReader::next(std::string& to) {
  bool seen = false;  // bytes of this line, so that the data's end closes a line
  while (ready()) {
    // A line runs to its CR, or to a byte 26 before it; both scans go at memory speed.
    const char* from = buffer_.data() + at_;
    const char* end = buffer_.data() + buffer_.size();
    const char* cr = static_cast<const char*>(std::memchr(from, '\r', end - from));
    const char* stop = cr != nullptr ? cr : end;
    if (const void* eof = std::memchr(from, kEndOfData, stop - from)) {
      stop = static_cast<const char*>(eof);
      cr = nullptr;
      ended_ = true;
    }
    to.append(from, static_cast<std::size_t>(stop - from));
    seen = seen || stop > from;
    at_ = static_cast<std::size_t>(stop - buffer_.data());
    if (cr != nullptr) {
      ++at_;
      skipLf_ = true;
      return Result::kLine;
    }
  }
  if (failed_) return Result::kFailed;
  return seen ? Result::kLine : Result::kEnd;
}

std::optional<std::string_view> LineReader::wholeCard() {
  if (!ready()) return std::nullopt;
  const char* from = buffer_.data() + at_;
  const char* end = buffer_.data() + buffer_.size();
  for (const char* line = from; line < end;) {
    const char* cr = static_cast<const char*>(std::memchr(line, '\r', end - line));
    if (cr == nullptr || cr + 1 == end || cr[1] != '\n' ||
        std::memchr(line, kEndOfData, cr - line) != nullptr)
      return std::nullopt;
    const bool empty = cr == line;
    line = cr + 2;
    if (empty) {
      at_ = static_cast<std::size_t>(line - buffer_.data());
      return std::string_view(from, static_cast<std::size_t>(line - from));
    }
  }
  return std::nullopt;
}

std::optional<std::string> CardBuilder::readLine(LineReader& reader, LineReader::Result& got) {
  if (card_.empty()) {
    // A file as the program writes it holds its cards' texts as they are: each is taken at once.
    if (const std::optional<std::string_view> whole = reader.wholeCard()) {
      got = LineReader::Result::kLine;
      return std::string(*whole);
    }
    // Most cards are a few short lines: room for them from the start saves growing the text.
    card_.reserve(kCardRoom);
  }
  const std::size_t before = card_.size();
  got = reader.next(card_);
  if (got != LineReader::Result::kLine) {
    card_.resize(before);
    return std::nullopt;
  }
  const bool emptyLine = card_.size() == before;
  card_ += crLf;
  if (!emptyLine) return std::nullopt;
  return Closed();
}

std::optional<std::string> CardBuilder::finish() {
  if (card_.empty()) return std::nullopt;
  card_ += crLf;
  return Closed();
}

std::string CardBuilder::Closed() {
  // A full store holds a thousand cards: the room a long card grew into is given back.
  if (card_.capacity() - card_.size() > kCardRoom / 4) card_.shrink_to_fit();
  return std::exchange(card_, std::string());
}

std::string AddressFileContents() {
  std::string contents;
  contents.reserve(static_cast<std::size_t>(std::max<std::int64_t>(state.storeSize, 0)));
  for (int i = 0; i < state.cardCount; ++i) contents += state.cards[i];
  return contents;
}

}  // namespace vellobox
