#include "cards/card_store.h"

#include <algorithm>
#include <utility>

#include "console/constants.h"
#include "console/number_text.h"
#include "console/program_state.h"

namespace vellobox {

int SelectedCard() {
  return state.listTop + state.listRow;
}

std::string FirstLine(std::string_view card) {
  const std::size_t end = card.find(crLf);
  if (end == std::string_view::npos) return {};
  return std::string(card.substr(0, end));
}

std::optional<std::string> AppendBlankCard() {
  if (state.cardCount >= kCardSlots) return std::nullopt;
  state.listTop = 0;
  state.listRow = state.cardCount;
  ++state.cardCount;
  return crLf + crLf;
}

void ReplaceCard(int index, const std::string& text, std::int64_t oldLength) {
  state.storeSize = state.storeSize - oldLength + static_cast<std::int64_t>(text.size());
  if (state.cards[index] != text) state.cardsChanged = true;
  state.cards[index] = text;
}

void RemoveCard(int index) {
  state.storeSize = std::max<std::int64_t>(
      state.storeSize - static_cast<std::int64_t>(state.cards[index].size()), 0);
  state.cardsChanged = true;
  // Later cards move down one place; the texts themselves are moved, not copied.
  for (int i = index; i + 1 < state.cardCount; ++i) state.cards[i] = std::move(state.cards[i + 1]);
  if (state.cardCount > 0) state.cards[state.cardCount - 1].clear();
  state.cardCount = std::max(state.cardCount - 1, 0);
}

void ClearStore() {
  for (std::string& card : state.cards) card.clear();
  state.cardCount = 0;
  state.storeSize = 0;
}

void StoreLoadedCard(std::string&& text) {
  state.storeSize += static_cast<std::int64_t>(text.size());
  state.cards[state.cardCount] = std::move(text);
  ++state.cardCount;
}

int CompareCards(std::string_view a, std::string_view b) {
  const auto collate = [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 'a' && u <= 'z' ? u - 32 : static_cast<int>(u);
  };
  const std::size_t common = std::min(a.size(), b.size());
  // Equal bytes collate equal: only where the bytes differ is the collating table asked. Cards
  // next to each other in a sorted store mostly share the start of their first line.
  std::size_t i = 0;
  while (i < common) {
    i = static_cast<std::size_t>(
        std::mismatch(a.begin() + i, a.begin() + common, b.begin() + i).first - a.begin());
    if (i == common) break;
    const int difference = collate(a[i]) - collate(b[i]);
    if (difference != 0) return difference;
    ++i;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

void SortCards() {
  const int n = state.cardCount;
  // A store read from a file the program saved is in order already, where the sort would swap
  // nothing: one look along the store tells so.
  bool ordered = true;
  for (int i = 0; ordered && i + 1 < n; ++i)
    ordered = CompareCards(state.cards[i], state.cards[i + 1]) <= 0;
  if (ordered) return;
  for (int gap = n / 2; gap > 0; gap /= 2) {
    for (int i = 0; i <= n - gap - 1; ++i) {
      for (int j = i; j >= 0 && CompareCards(state.cards[j], state.cards[j + gap]) > 0; j -= gap)
        std::swap(state.cards[j], state.cards[j + gap]);
    }
  }
}

std::optional<int> FindCardText(std::string_view text) {
  for (int i = 0; i < state.cardCount; ++i)
    if (state.cards[i] == text) return i;
  return std::nullopt;
}

void ShowCardInList(int index) {
  if (index <= 7) {
    state.listTop = 0;
    state.listRow = index;
    return;
  }
  state.listRow = 4;
  state.listTop = index - 4;
  while (state.listTop > state.cardCount - 8) {
    --state.listTop;
    ++state.listRow;
  }
}

void SplitCard(std::string_view text) {
  for (std::string& line : state.editLines) line.clear();
  state.editOverflow.clear();
  int n = 0;
  // The card of a file's lone empty line has no terminator entry of its own: it is split as
  // the new card it shows as, so that lines typed below its one line are joined too.
  std::string s = text == crLf ? crLf + crLf : std::string(text);
  for (;;) {
    // Past the 498th line only the terminator fits: the rest of a longer card is kept whole.
    if (n == kEditorLines && s != crLf) {
      state.editOverflow = s;
      state.editLines[n] = " ";
      ++n;
      break;
    }
    if (s.compare(0, 2, crLf) == 0) s.insert(0, " ");
    const std::size_t p = s.find(crLf);
    // Every card ends with CR LF; a text without one is taken whole as its last line.
    const std::size_t lineEnd = p == std::string::npos ? s.size() : p;
    state.editLines[n] = s.substr(0, std::max<std::size_t>(lineEnd, 1));
    s = p == std::string::npos ? std::string() : s.substr(p + 2);
    if (n == 499) break;
    ++n;
    if (s.empty()) break;
  }
  state.lineCount = n;
}

std::string JoinLines() {
  std::string text;
  JoinedPieces([](void* context,
                  std::string_view piece) { static_cast<std::string*>(context)->append(piece); },
               &text);
  return text;
}

void JoinedPieces(void (*put)(void* context, std::string_view piece), void* context) {
  for (int i = 0; i <= std::max(state.lineCount - 2, 0); ++i) {
    const std::string& line = state.editLines[i];
    put(context, line.find_first_not_of(' ') == std::string::npos ? " " : line);
    put(context, crLf);
  }
  // The lines kept past the 498th end with the card's terminator themselves.
  put(context, state.editOverflow.empty() ? std::string_view(crLf) : state.editOverflow);
}

}  // namespace vellobox
