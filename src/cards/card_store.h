// The card store: every card of the file in memory, in sorted order, and the operations the
// commands call on it. A card is its lines, each followed by CR LF, and one more CR LF.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellobox {

// The card the list cursor is on: listTop + listRow.
int SelectedCard();
// The text before the first CR LF; empty when there is none.
std::string FirstLine(std::string_view card);
// Reserves entry cardCount for a new card and selects it; returns the new card's text, CR LF
// CR LF. The entry stays empty until ReplaceCard stores the card. Refused (nothing) when all
// entries are in use.
std::optional<std::string> AppendBlankCard();
void ReplaceCard(int index, const std::string& text, std::int64_t oldLength);
void RemoveCard(int index);
// Empties every entry; cardCount and storeSize become 0.
void ClearStore();
// Puts a card read from a file into entry cardCount and counts it in cardCount and storeSize.
// The caller keeps within the store's entries.
void StoreLoadedCard(std::string&& text);
// Collating comparison: a-z count as A-Z, every other byte as itself; a prefix comes first.
int CompareCards(std::string_view a, std::string_view b);
// Shell sort of entries 0 to cardCount - 1.
void SortCards();
// The smallest index whose card equals the text byte for byte.
std::optional<int> FindCardText(std::string_view text);
// Places the card list window on a card: on the fifth row where the store allows.
void ShowCardInList(int index);
// The most lines of a card the editor takes: its buffer holds them and the terminator entry.
constexpr int kEditorLines = 498;
// Cuts a card into editLines, with the terminator entry last; sets lineCount. The lines after
// the 498th go whole into editOverflow.
void SplitCard(std::string_view text);
// The card made from editLines, blank lines stored as a single space, followed by editOverflow.
std::string JoinLines();
// The same card a piece at a time, without a copy: what a rescue reads while the editor is
// open.
void JoinedPieces(void (*put)(void* context, std::string_view piece), void* context);

}  // namespace vellobox
