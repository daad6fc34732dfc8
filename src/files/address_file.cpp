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

bool IsAddressFileStart(std::string_view firstBytes) {
  const std::string_view data = firstBytes.substr(0, firstBytes.find(kEndOfData));
  if (data.substr(0, kAcceptanceBytes).find(crLf) != std::string_view::npos) return true;
  // Without this a file saved from cards loaded elsewhere could not be loaded again.
  const std::size_t cr = data.find('\r');
  return cr != std::string_view::npos && cr + 1 >= kAcceptanceBytes && data.substr(cr, 2) == crLf;
}

bool AcceptanceNeedsMore(std::string_view firstBytes) {
  const std::size_t stop = firstBytes.find_first_of(std::string_view("\r\x1a", 2));
  return stop == std::string_view::npos ||
         (firstBytes[stop] == '\r' && stop + 1 == firstBytes.size());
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

std::optional<std::string> CardBuilder::readLine(LineReader& reader, LineReader::Result& got) {
  // Most cards are a few short lines: room for them from the start saves growing the text.
  if (card_.empty()) card_.reserve(kCardRoom);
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
