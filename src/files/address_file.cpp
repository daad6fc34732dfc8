#include "files/address_file.h"

#include <algorithm>

#include "console/constants.h"
#include "console/program_state.h"

namespace vellobox {

namespace {
constexpr char kEndOfData = 26;
}  // namespace

bool IsAddressFileStart(std::string_view firstBytes) {
  std::string_view head = firstBytes.substr(0, kAcceptanceBytes);
  head = head.substr(0, head.find(kEndOfData));
  return head.find(crLf) != std::string_view::npos;
}

bool LineReader::fill() {
  while (!ended_ && at_ >= buffer_.size()) {
    std::optional<std::string> chunk = source_();
    if (!chunk) failed_ = true;
    if (!chunk || chunk->empty()) {
      ended_ = true;
      break;
    }
    buffer_ = std::move(*chunk);
    at_ = 0;
  }
  if (!ended_ && buffer_[at_] == kEndOfData) ended_ = true;
  return !ended_;
}

bool LineReader::atEnd() {
  if (skipLf_ && fill() && buffer_[at_] == '\n') ++at_;
  skipLf_ = false;
  return !fill();
}

LineReader::Result LineReader::next(std::string& line) {
  line.clear();
  if (atEnd()) return failed_ ? Result::kFailed : Result::kEnd;
  while (fill()) {
    const std::size_t start = at_;
    const std::size_t stop = buffer_.find_first_of(std::string_view("\r\x1a", 2), start);
    const std::size_t end = stop == std::string::npos ? buffer_.size() : stop;
    line.append(buffer_, start, end - start);
    at_ = end;
    if (end < buffer_.size() && buffer_[end] == '\r') {
      ++at_;
      skipLf_ = true;
      return Result::kLine;
    }
  }
  // The data ended inside the line: it is a line all the same, unless the read failed.
  return failed_ ? Result::kFailed : Result::kLine;
}

std::optional<std::string> CardBuilder::take(std::string_view line) {
  card_.append(line).append(crLf);
  if (!line.empty()) return std::nullopt;
  std::string card;
  card.swap(card_);
  return card;
}

std::optional<std::string> CardBuilder::finish() {
  if (card_.empty()) return std::nullopt;
  return take("");
}

std::string AddressFileContents() {
  std::string contents;
  contents.reserve(static_cast<std::size_t>(std::max<std::int64_t>(state.storeSize, 0)));
  for (int i = 0; i < state.cardCount; ++i) contents += state.cards[i];
  return contents;
}

}  // namespace vellobox
