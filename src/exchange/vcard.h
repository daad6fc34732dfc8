// vCards, the form phones and mail programs exchange contacts in: versions 2.1 (with
// quoted-printable values and CHARSET), 3.0 and 4.0 are read, with folded lines and escapes;
// cards are written as vCard 3.0 in UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "exchange/card_exchange.h"

namespace vellobox {

// The contacts of a vCard file, in UTF-8 or UTF-16; a message instead when the file is not
// one (binary data, a vCard cut short before its END:VCARD, or no vCard at all). A line that is
// no property goes on the property before it, one outside the vCards is left out; the
// warnings count them.
ContactsRead ReadVcards(std::string_view bytes);

// The line the import makes of a number with its note: the note's words that name a kind of
// telephone (home, work, cell, fax, pager, ...) go into the vCard and come back; other notes
// stay in the card's text only.
std::string VcardNumberLine(const TelephoneNumber& number);
// One card as a vCard 3.0, lines ended by CR LF and folded at 75 bytes: a UID made of its
// first line and its rank among the cards of that first line, N and FN the name of the first
// line, the first line itself where the import would not make it again of them, then ADR,
// TEL, EMAIL, URL, the details that the import writes as lines of the note (ORG, TITLE, BDAY,
// NICKNAME, IMPP, ...) and NOTE. Empty for a card without lines.
std::string VcardOfCard(std::string_view card, int rank = 0);
// The cards one after another, each ranked among those of the same first line.
std::string VcardsOfCards(const std::vector<std::string>& cards);

}  // namespace vellobox
