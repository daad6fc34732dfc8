// vCards, the form phones and mail programs exchange contacts in: versions 2.1 (with
// quoted-printable values and CHARSET), 3.0 and 4.0 are read, with folded lines and escapes;
// cards are written as vCard 3.0 in UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "exchange/card_exchange.h"

namespace vellobox {

// The contacts of a vCard file; a message instead when the file is not one (binary data, a
// line that is no property, a vCard cut short before its END:VCARD, or no vCard at all).
ContactsRead ReadVcards(std::string_view bytes);

// The line the import makes of a number with its note: the note's words that name a kind of
// telephone (home, work, cell, fax, pager, ...) go into the vCard and come back; other notes
// stay in the card's text only.
std::string VcardNumberLine(const TelephoneNumber& number);
// One card as a vCard 3.0 (FN the first line, N taken from it, then ADR, TEL, EMAIL, URL and
// NOTE), lines ended by CR LF and folded at 75 bytes; empty for a card without lines.
std::string VcardOfCard(std::string_view card);

}  // namespace vellobox
