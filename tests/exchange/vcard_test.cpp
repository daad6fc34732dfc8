#include "exchange/vcard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellobox {
namespace {

// The card each contact of a vCard file becomes.
std::vector<std::string> CardsOf(const std::string& vcards, Cp437Counts& counts) {
  const ContactsRead read = ReadVcards(vcards);
  EXPECT_EQ(read.error, "");
  return CardsOfContacts(read.contacts, counts);
}

TEST(VcardTest, ContactsAsPhonesAndMailProgramsExportThemBecomeCards) {
  struct Case {
    const char* name;
    std::string vcards;
    std::vector<std::string> cards;
    int replaced;
    int approximated;
  } cases[] = {
      {"a phone's 2.1 export: quoted-printable UTF-8, bare types, a soft line break, a picture",
       "BEGIN:VCARD\r\n"
       "VERSION:2.1\r\n"
       "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=BCrgen;;;\r\n"
       "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=BCrgen M=C3=BCller\r\n"
       "TEL;CELL;PREF:+49 170 1234567\r\n"
       "TEL;HOME:030 12345678\r\n"
       "EMAIL;HOME:juergen@example.de\r\n"
       "ADR;HOME;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:;;Stra=C3=9Fe "
       "1;Berlin;;10115;Deutschl=\r\n"
       "and\r\n"
       "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:Erste Zeile=0D=0AZweite Zeile mit ein=\r\n"
       "em langen Text\r\n"
       "PHOTO;ENCODING=BASE64;JPEG:/9j/4AAQSkZJRgABAQ\r\n"
       " AAAQABAAD/2wBDAAMCAgMCAgMDAwMEAwMEBQgFBQQEBQoHBwYIDAoMDAsKCwsNDhIQ\r\n"
       "\r\n"
       "END:VCARD\r\n"
       "BEGIN:VCARD\r\n"
       "VERSION:2.1\r\n"
       "N;CHARSET=ISO-8859-1:Garc\xED"
       "a;Jos\xE9\r\n"
       "TEL;WORK;VOICE:+34 91 123 45 67\r\n"
       "END:VCARD\r\n",
       {"J\x81rgen M\x81ller\r\nStra\xE1"
        "e 1\r\nBerlin 10115\r\nDeutschland\r\n"
        "+49 170 1234567 [cell]\r\n030 12345678 [home]\r\njuergen@example.de\r\n"
        "Erste Zeile\r\nZweite Zeile mit einem langen Text\r\n\r\n",
        "Garc\xA1"
        "a, Jos\x82\r\n+34 91 123 45 67 [work]\r\n\r\n"},
       0,
       0},
      {"a mail program's 3.0: groups, type lists, escapes, an organisation and categories",
       "BEGIN:VCARD\n"
       "VERSION:3.0\n"
       "PRODID:-//Example//Mail 10.15//EN\n"
       "N:O'Brien;Se\xC3\xA1n;;Dr.;\n"
       "FN:Dr. Se\xC3\xA1n O'Brien\n"
       "ORG:Acme\\, Inc.;Research\n"
       "TITLE:Chief Scientist\n"
       "item1.EMAIL;type=INTERNET;type=pref:sean@acme.example\n"
       "TEL;type=WORK;type=VOICE;type=pref:+1 (555) 010-2000\n"
       "TEL;TYPE=FAX,WORK:+1 555 010 2001\n"
       "item2.ADR;type=WORK:;Suite 5;1 Main St.;Springfield;IL;62701;USA\n"
       "item2.X-ABADR:us\n"
       "URL;type=pref:http\\://acme.example/~sean\n"
       "NOTE:Met at the conference\\, 2019.\\nLikes tea.\n"
       "CATEGORIES:Work,Science\n"
       "END:VCARD\n",
       {"Dr. Se\xA0n O'Brien\r\nSuite 5\r\n1 Main St.\r\nSpringfield, IL 62701\r\nUSA\r\n"
        "+1 (555) 010-2000 [work]\r\n+1 555 010 2001 [fax work]\r\nsean@acme.example\r\n"
        "http://acme.example/~sean\r\nOrganization: Acme, Inc., Research\r\n"
        "Title: Chief Scientist\r\nMet at the conference, 2019.\r\nLikes tea.\r\n"
        "Categories: Work, Science\r\n\r\n"},
       0,
       0},
      {"a 4.0: folded lines, quoted parameters, tel: numbers, escapes, letters without CP437",
       "BEGIN:VCARD\r\n"
       "VERSION:4.0\r\n"
       "FN:Zo\xC3\xAB \xC5\x81ukasiewicz-\xC3\x98rsted\r\n"
       "N:\xC5\x81ukasiewicz-\xC3\x98rsted;Zo\xC3\xAB;;;\r\n"
       "TEL;VALUE=uri;TYPE=\"cell,voice\":tel:+44-20-7946-0958\r\n"
       "TEL;VALUE=uri;TYPE=home:tel:+44-20-7946-0000;ext=12\r\n"
       "EMAIL;TYPE=work:zoe@example.org\r\n"
       "ADR;TYPE=home;LABEL=\"12 Long Road\\nLondon\":;;12 Long Road;London;;SW1A 1AA;Unite\r\n"
       " d Kingdom\r\n"
       "NOTE:A note folded over several lines\\, with a\r\n"
       "  comma\\; a semicolon\\, a backslash \\\\ and a line break\\nhere. \xE6\x9D\x8E\r\n"
       "END:VCARD\r\n",
       {"Zo\x89 Lukasiewicz-Orsted\r\n12 Long Road\r\nLondon SW1A 1AA\r\nUnited Kingdom\r\n"
        "+44-20-7946-0958 [cell]\r\n+44-20-7946-0000 ext 12 [home]\r\nzoe@example.org\r\n"
        "A note folded over several lines, with a comma; a semicolon, a backslash \\ and a "
        "line break\r\nhere. ?\r\n\r\n"},
       1,
       2},
      {"a contact with no name is named by its first e-mail address; LABEL stands in for ADR",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\r\nEMAIL:desk@example.com\r\n"
       "LABEL:1 Quay Street\\nDublin\r\nEND:VCARD\r\n",
       {"desk@example.com\r\n1 Quay Street\r\nDublin\r\n\r\n"},
       0,
       0},
  };
  for (const Case& c : cases) {
    Cp437Counts counts;
    EXPECT_EQ(CardsOf(c.vcards, counts), c.cards) << c.name;
    EXPECT_EQ(counts.replaced, c.replaced) << c.name;
    EXPECT_EQ(counts.approximated, c.approximated) << c.name;
  }
}

TEST(VcardTest, BadInputIsRefusedWithWhatIsWrong) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"cut short", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna\r\n",
       "is cut short: the vCard that begins on line 1 has no END:VCARD"},
      {"cut short after a whole one", "BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:B\r\n",
       "is cut short: the vCard that begins on line 4 has no END:VCARD"},
      {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
       "is not a vCard file: it holds binary data"},
      {"plain text", "Dear Anna,\nthank you.\n",
       "is not a vCard file: line 1 is not a vCard property"},
      {"a property outside", "FN:Anna\r\n",
       "is not a vCard file: line 1 stands outside BEGIN:VCARD and END:VCARD"},
      {"a line that is no property", "BEGIN:VCARD\r\nFN:A\r\nno colon here\r\nEND:VCARD\r\n",
       "line 3 is not a vCard property"},
      {"an end without a beginning", "BEGIN:VCARD\r\nEND:VCARD\r\nEND:VCARD\r\n",
       "line 3 ends a vCard that never began"},
      {"empty", "", "holds no vCard"},
  };
  for (const Case& c : cases) {
    const ContactsRead read = ReadVcards(c.bytes);
    EXPECT_EQ(read.error, c.error) << c.name;
  }
}

TEST(VcardTest, ACardIsWrittenAsAVcard30WithEscapesAndFoldedLines) {
  const std::string card =
      "M\x81ller, Anna  (555) 123-4567 [home]\r\n"
      "12 Elm Street; Flat 2\r\n"
      "anna@example.com\r\n"
      "Long note " +
      std::string(80, 'x') + "\r\n\r\n";
  const std::string vcard = VcardOfCard(card);
  EXPECT_EQ(vcard,
            "BEGIN:VCARD\r\n"
            "VERSION:3.0\r\n"
            "N:M\xC3\xBCller;Anna;;;\r\n"
            "FN:M\xC3\xBCller\\, Anna  (555) 123-4567 [home]\r\n"
            "ADR:;;12 Elm Street\\; Flat 2;;;;\r\n"
            "TEL;TYPE=HOME:(555) 123-4567\r\n"
            "EMAIL;TYPE=INTERNET:anna@example.com\r\n"
            "NOTE:Long note xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\r\n"
            " xxxxxxxxxxxxxxxxxxxx\r\n"
            "END:VCARD\r\n");
  // No line is longer than 75 bytes, and a fold never splits a UTF-8 character.
  const std::string wide = "A\r\n" + std::string(60, '\x82') + "\r\n\r\n";
  const std::string folded = VcardOfCard(wide);
  std::size_t start = 0;
  for (std::size_t end; (end = folded.find("\r\n", start)) != std::string::npos; start = end + 2) {
    EXPECT_LE(end - start, 75u);
    const std::size_t next = end + 2;
    if (next < folded.size() && folded[next] == ' ' && next + 1 < folded.size()) {
      EXPECT_NE(static_cast<unsigned char>(folded[next + 1]) & 0xC0, 0x80);
    }
  }
  Cp437Counts counts;
  EXPECT_EQ(CardsOf(folded, counts), std::vector<std::string>{wide});
  EXPECT_EQ(VcardOfCard("\r\n"), "");
}

TEST(VcardTest, AFileCutAnywhereIsRefusedAndNeverReadInPart) {
  const std::string vcard =
      "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;=\r\n"
      "Anna\r\nTEL;HOME:555-123-4567\r\nNOTE:folded\r\n  note\r\nEND:VCARD\r\n";
  for (std::size_t length = 0; length < vcard.size(); ++length) {
    const ContactsRead read = ReadVcards(vcard.substr(0, length));
    // Only the line ends after END:VCARD may be missing.
    if (length >= vcard.size() - 2) {
      EXPECT_EQ(read.error, "") << length;
      ASSERT_EQ(read.contacts.size(), 1u) << length;
    } else {
      EXPECT_NE(read.error, "") << length;
    }
  }
  const ContactsRead whole = ReadVcards(vcard);
  ASSERT_EQ(whole.contacts.size(), 1u);
  Cp437Counts counts;
  EXPECT_EQ(CardOfContact(whole.contacts[0], counts),
            "M\x81ller, Anna\r\n555-123-4567 [home]\r\nfolded note\r\n\r\n");
}

}  // namespace
}  // namespace vellobox
