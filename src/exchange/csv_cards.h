// Cards as comma-separated values, the table form spreadsheets and mail programs exchange
// contacts in: a header row naming the columns, then one row per contact; a field in double
// quotes may hold commas, doubled quotes and line breaks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "exchange/card_exchange.h"

namespace vellobox {

// Cards as CSV in UTF-8: Name, then Telephone N and Telephone N type for each number, E-mail N,
// Web N, Address and Notes (the last two over several lines), rows ended by CR LF.
std::string CsvOfCards(const std::vector<std::string>& cards);

// The contacts of a CSV file whose header names its columns, as this program, mail programs
// and web address books write them (Name or First Name and Last Name; phones, e-mail, web,
// address parts and notes; any other column goes into the notes as "Header: value"). The
// separator is the comma, or the semicolon or tab where the header row uses that instead. A
// message instead when the file is binary, its header names no name column, or a quoted field
// never ends.
ContactsRead ReadCsvContacts(std::string_view bytes);

}  // namespace vellobox
