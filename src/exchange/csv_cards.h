// Cards as comma-separated values, the table form spreadsheets and mail programs exchange
// contacts in: a header row naming the columns, then one row per contact; a field in double
// quotes may hold commas, doubled quotes and line breaks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "exchange/card_exchange.h"

namespace vellobox {

// Cards as CSV in UTF-8, in the columns of a web address book's export that mail programs
// import as they are: Name, Given Name, Additional Name, Family Name, Name Prefix, Name Suffix,
// E-mail N - Value, Phone N - Type and Phone N - Value for each number, Address 1 - Formatted,
// Website N - Value and Notes (the address and notes over several lines), and VELLOBOX Title
// with the first lines the import would not make again; rows ended by CR LF. A field that
// begins as a formula (=, +, - or @) has a quote in front, so that no spreadsheet runs it.
std::string CsvOfCards(const std::vector<std::string>& cards);

// The contacts of a CSV file (UTF-8, Windows-1252 or UTF-16) whose header names its columns,
// as this program, mail programs and web address books write them (Name, or First Name and
// Last Name and the other parts of a name; phones with their types or labels, e-mail, web,
// address parts and notes; any other column goes into the notes as "Header: value"); a list
// of e-mail addresses without names too. The separator is the comma, or the semicolon or tab
// where the header row uses that instead. A message instead when the file is binary, its
// header names no name or e-mail column, or a quoted field never ends.
ContactsRead ReadCsvContacts(std::string_view file);

}  // namespace vellobox
