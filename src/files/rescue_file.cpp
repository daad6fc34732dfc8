#include "files/rescue_file.h"

#include <optional>
#include <string_view>

#include "cards/card_store.h"
#include "console/program_state.h"
#include "console/status_panel.h"

namespace vellobox {

namespace {

// The longest message the message row shows.
constexpr std::size_t kMessageRoom = 78;
const std::string kNoticeStart = "Cards of an interrupted session were kept in ";

// Whether the card in the editor is what its entry holds, and whether anything but blanks and
// line ends was typed into it, compared a piece at a time.
struct EditedCard {
  std::string_view stored;
  std::size_t at = 0;
  bool same = true;
  bool typed = false;
};

void Compare(void* context, std::string_view piece) {
  auto* card = static_cast<EditedCard*>(context);
  card->typed = card->typed || piece.find_first_not_of(" \r\n") != std::string_view::npos;
  card->same = card->same && card->at <= card->stored.size() &&
               card->stored.substr(card->at, piece.size()) == piece;
  card->at += piece.size();
}

void Give(void* context, std::string_view piece) {
  static_cast<platform::RescueSink*>(context)->put(piece);
}

void GiveCards(const void*, platform::RescueSink& sink) {
  // An empty store has nothing to lose.
  if (state.cardCount <= 0) return;
  const int edited = state.cardInEditor ? SelectedCard() : -1;
  EditedCard card;
  if (edited >= 0 && edited < state.cardCount) {
    card.stored = state.cards[edited];
    JoinedPieces(Compare, &card);
    card.same = card.same && card.at == card.stored.size();
  }
  // A new card nothing was typed into stays out, as the editor leaves it out of the store.
  const bool keepsNew = state.oldCardLength != 0 || card.typed;
  const bool editorChanged = edited >= 0 && !card.same && keepsNew;
  if (!state.cardsChanged && !editorChanged) return;
  for (int i = 0; i < state.cardCount; ++i) {
    if (i != edited)
      sink.put(state.cards[i]);
    else if (keepsNew)
      JoinedPieces(Give, &sink);
  }
}

}  // namespace

platform::RescueSource CardsToRescue() {
  return {GiveCards, nullptr};
}

bool KeepRescueFile() {
  return platform::rescue().keep(CardsToRescue()).has_value();
}

std::string RescueNotice() {
  const std::optional<std::string> name = platform::rescue().found();
  if (!name) return {};
  // A path too long for the row keeps its drive and its end, as the PATH field does.
  return kNoticeStart + ShortenedPath(*name, kMessageRoom - kNoticeStart.size() - 1) + ".";
}

}  // namespace vellobox
