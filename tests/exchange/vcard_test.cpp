/*
 * Checks the reading of vCard files into contacts and cards, and the writing of cards as vCard
 * 3.0. On the way in, bytes in several encodings are decoded to UTF-8 contacts, which then become
 * cards in code page 437, with letters that have no exact form there counted. On the way out,
 * whole vCards are compared byte for byte and read again, so that a property the import would not
 * turn back into the same card shows up. Damaged files are tried as well: some are refused with an
 * error, others are read with warnings.
 */
#include "exchange/vcard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellobox {
namespace {

// The card each contact of a vCard file becomes.
std::vector<std::string> CardsOf(const std::string& vcards, Cp437Counts& counts) {
  // The counts go back to the caller, because the cases also check how many letters were changed.
  // A read error is recorded without ending the test.
  const ContactsRead read = ReadVcards(vcards);
  EXPECT_EQ(read.error, "");
  return CardsOfContacts(read.contacts, counts);
}

// Besides names and numbers, the cases show what is left behind: PHOTO, PRODID and X-ABADR give no
// line, and VOICE and PREF do not appear among a number's kinds. A fold's own blank is taken off,
// so "Unite" and "d Kingdom" join to one word, while the second blank before "comma" stays as
// text.
TEST(VcardTest, ContactsAsPhonesAndMailProgramsExportThemBecomeCards) {
  struct Case {
    const char* name;
    std::string vcards;
    std::vector<std::string> cards;
    // Letters that became a question mark. The Chinese character at the end of the 4.0 note is the
    // one such letter in these cases.
    int replaced;
    // Letters written in a close form. The 4.0 case has two, L and O with a stroke; they stand in
    // both FN and N but are counted once, since the card's name is made once.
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
       {"M\x81ller, J\x81rgen  +49 170 1234567 [cell]\r\nStra\xE1"
        "e 1\r\nBerlin 10115\r\nDeutschland\r\n"
        "030 12345678 [home]\r\njuergen@example.de\r\n"
        "Erste Zeile\r\nZweite Zeile mit einem langen Text\r\n\r\n",
        "Garc\xA1"
        "a, Jos\x82  +34 91 123 45 67 [work]\r\n\r\n"},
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
       {"Dr. O'Brien, Se\xA0n  +1 (555) 010-2000 [work]\r\nSuite 5\r\n1 Main St.\r\n"
        "Springfield, IL 62701\r\nUSA\r\n+1 555 010 2001 [fax work]\r\nsean@acme.example\r\n"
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
       {"Lukasiewicz-Orsted, Zo\x89  +44-20-7946-0958 [cell]\r\n12 Long Road\r\n"
        "London SW1A 1AA\r\nUnited Kingdom\r\n+44-20-7946-0000 ext 12 [home]\r\nzoe@example.org\r\n"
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
    // Fresh counts for each case, since the conversion adds to what is already there and the
    // numbers of one case would spill into the next.
    Cp437Counts counts;
    EXPECT_EQ(CardsOf(c.vcards, counts), c.cards) << c.name;
    EXPECT_EQ(counts.replaced, c.replaced) << c.name;
    EXPECT_EQ(counts.approximated, c.approximated) << c.name;
  }
}

TEST(VcardTest, BadInputIsRefusedWithWhatIsWrong) {
  struct Case {
    const char* name;
    // The picture's bytes include zeros, so its length of 16 is given; otherwise the string would
    // end at the first of them and the test would try a shorter input.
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
      {"empty", "", "holds no vCard"},
  };
  for (const Case& c : cases) {
    const ContactsRead read = ReadVcards(c.bytes);
    EXPECT_EQ(read.error, c.error) << c.name;
  }
}

TEST(VcardTest, ACardIsWrittenAsAVcard30WithEscapesAndFoldedLines) {
  // The semicolon in the street has to go out escaped, or a reader would take "Flat 2" for the
  // next part of the address. The note is long enough to be folded: "NOTE:Long note " takes 15
  // bytes, so 60 of the 80 letters fill the line to 75 and 20 go to the next one behind a blank.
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
            "UID:ef502a6c-66ea-5d91-ab12-2e6e15628783\r\n"
            "N:M\xC3\xBCller;Anna;;;\r\n"
            "FN:Anna M\xC3\xBCller\r\n"
            "ADR:;;12 Elm Street\\; Flat 2;;;;\r\n"
            "TEL;TYPE=HOME:(555) 123-4567\r\n"
            "EMAIL;TYPE=INTERNET:anna@example.com\r\n"
            "NOTE:Long note xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\r\n"
            " xxxxxxxxxxxxxxxxxxxx\r\n"
            "END:VCARD\r\n");
  // No line is longer than 75 bytes, and a fold never splits a UTF-8 character.
  const std::string wide = "A\r\n" + std::string(60, '\x82') + "\r\n\r\n";
  // The 60 letters are one byte each in code page 437 but two each in UTF-8, 120 bytes in all.
  // That is more than a line holds, so a fold has to fall among two-byte letters.
  const std::string folded = VcardOfCard(wide);
  std::size_t start = 0;
  // Goes from one CR LF to the next; the length checked leaves out the line end but counts the
  // blank that begins a folded line.
  for (std::size_t end; (end = folded.find("\r\n", start)) != std::string::npos; start = end + 2) {
    EXPECT_LE(end - start, 75u);
    const std::size_t next = end + 2;
    if (next < folded.size() && folded[next] == ' ' && next + 1 < folded.size()) {
      // In UTF-8 the second and later bytes of a character have 10 as their top bits. One of them
      // right after the fold's blank, such as the \xA9 of \xC3\xA9, would mean that the character
      // was split.
      EXPECT_NE(static_cast<unsigned char>(folded[next + 1]) & 0xC0, 0x80);
    }
  }
  Cp437Counts counts;
  EXPECT_EQ(CardsOf(folded, counts), std::vector<std::string>{wide});
  // A card without text gives no vCard at all, not an empty BEGIN and END pair.
  EXPECT_EQ(VcardOfCard("\r\n"), "");
}

TEST(VcardTest, AFileCutAnywhereIsRefusedAndNeverReadInPart) {
  // The text holds both a quoted-printable soft line break and a folded note, so that some cuts
  // fall inside a property that goes on over two lines.
  const std::string vcard =
      "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;=\r\n"
      "Anna\r\nTEL;HOME:555-123-4567\r\nNOTE:folded\r\n  note\r\nEND:VCARD\r\n";
  for (std::size_t length = 0; length < vcard.size(); ++length) {
    const ContactsRead read = ReadVcards(vcard.substr(0, length));
    // Only the line ends after END:VCARD may be missing.
    if (length >= vcard.size() - 2) {
      // Two lengths come here: the text up to the D of END:VCARD, and the same with the CR behind
      // it.
      EXPECT_EQ(read.error, "") << length;
      ASSERT_EQ(read.contacts.size(), 1u) << length;
    } else {
      EXPECT_NE(read.error, "") << length;
    }
  }
  const ContactsRead whole = ReadVcards(vcard);
  ASSERT_EQ(whole.contacts.size(), 1u);
  Cp437Counts counts;
  // The cuts prove little unless the whole text reads properly. The soft break joins Anna to the
  // name, and of the two blanks before "note" the fold takes one.
  EXPECT_EQ(CardOfContact(whole.contacts[0], counts),
            "M\x81ller, Anna  555-123-4567 [home]\r\nfolded note\r\n\r\n");
}

// What vCard programs read of a card: a UID, the name in its parts and as spoken, the numbers as
// the card has them with their kinds, the details the import wrote as lines of the note.
TEST(VcardTest, ACardGoesOutAsItsPropertiesForOtherPrograms) {
  // The detail lines come before the note's free text, apart from the second Birthday line, which
  // is there to show that the order decides. The postal code 27613-3502 has the digits and dash of
  // a number but has to stay text.
  const std::string card =
      "Baker, Tom  555-0199\r\n"
      "+44 20 7946 0958\r\n"
      "+1 555 010 2000 [work]\r\n"
      "+1-919-676-9515 [work]\r\n"
      "tom@example.com\r\n"
      "Organization: Acme, Inc.\r\n"
      "Title: Buyer\r\n"
      "Birthday: 1981-02-14\r\n"
      "Nickname: Tommy, T\r\n"
      "Chat: xmpp:tom@jabber.example\r\n"
      "Lives in Raleigh, NC 27613-3502\r\n"
      "Birthday: 1982-02-14\r\n\r\n";
  // A comma is treated by the property it stands in: in ORG it belongs to the name and is escaped,
  // in NICKNAME it parts two values and goes out bare, without the blank behind it. A number
  // without a kind goes out as VOICE, which the import leaves off again.
  EXPECT_EQ(VcardOfCard(card),
            "BEGIN:VCARD\r\n"
            "VERSION:3.0\r\n"
            "UID:f447f5f1-c595-5e2b-aa84-8ca34d253803\r\n"
            "N:Baker;Tom;;;\r\n"
            "FN:Tom Baker\r\n"
            "TEL;TYPE=VOICE:555-0199\r\n"
            "TEL;TYPE=VOICE:+44 20 7946 0958\r\n"
            "TEL;TYPE=WORK:+1 555 010 2000\r\n"
            "TEL;TYPE=WORK:+1-919-676-9515\r\n"
            "EMAIL;TYPE=INTERNET:tom@example.com\r\n"
            "ORG:Acme\\, Inc.\r\n"
            "TITLE:Buyer\r\n"
            "BDAY:1981-02-14\r\n"
            "NICKNAME:Tommy,T\r\n"
            "IMPP:xmpp:tom@jabber.example\r\n"
            // After the note's own text, a detail stays in it: the import keeps the order.
            "NOTE:Lives in Raleigh\\, NC 27613-3502\\nBirthday: 1982-02-14\r\n"
            "END:VCARD\r\n");
  Cp437Counts counts;
  EXPECT_EQ(CardsOf(VcardOfCard(card), counts), std::vector<std::string>{card});

  // A first line the name and the first number would not make again goes along as it is.
  struct Case {
    const char* card;
    const char* n;
    const char* fn;
    // Whether the vCard carries X-VELLOBOX-TITLE. "Frank Dawson" needs it, because N alone would
    // bring him back as "Dawson, Frank"; "Dr. Chen, Li" does not, because its parts give the same
    // line again.
    bool kept;
  } cases[] = {
      {"Dr. Chen, Li  (555) 765-7890 [work]\r\n\r\n", "N:Chen;Li;;Dr.;", "FN:Dr. Li Chen", false},
      {"Smith, John, Jr.  555-0101\r\n\r\n", "N:Smith;John;;;Jr.", "FN:John Smith Jr.", false},
      {"555-0101 [cell]\r\n\r\n", "N:;;;;", "FN:555-0101 [cell]", false},
      {"Frank Dawson  555-0101\r\n\r\n", "N:Dawson;Frank;;;", "FN:Frank Dawson", true},
      {"John Paul Smith III\r\n\r\n", "N:Smith;John;Paul;;III", "FN:John Paul Smith III", true},
      // Its number stands below it.
      {"Miller, Anna\r\n555-0101 [cell]\r\n\r\n", "N:Miller;Anna;;;", "FN:Anna Miller", true},
  };
  for (const Case& c : cases) {
    const std::string vcard = VcardOfCard(c.card);
    // The line ends on both sides make this a match of the whole line. Without them "N:" would
    // also be found inside "FN:", and a longer value would pass for the expected one.
    EXPECT_NE(vcard.find(std::string("\r\n") + c.n + "\r\n"), std::string::npos) << vcard;
    EXPECT_NE(vcard.find(std::string("\r\n") + c.fn + "\r\n"), std::string::npos) << vcard;
    EXPECT_EQ(vcard.find("X-VELLOBOX-TITLE:") != std::string::npos, c.kept) << vcard;
    // The round trip is what counts in the end: with or without the extra property, the first line
    // has to come back as it was.
    EXPECT_EQ(CardsOf(vcard, counts), std::vector<std::string>{c.card}) << c.card;
  }
}

TEST(VcardTest, TheSameCardGetsTheSameUidAndCardsOfOneTitleEachTheirOwn) {
  const std::vector<std::string> cards = {"Baker, Tom  555-0199\r\n\r\n",
                                          "Baker, Tom  555-0199\r\nthe other one\r\n\r\n",
                                          "Adams, Ann\r\n\r\n"};
  const std::string first = VcardsOfCards(cards);
  // A second export gives the same bytes, so neither chance nor the time of the export may enter a
  // UID. Another program can then recognise a contact it already has.
  EXPECT_EQ(VcardsOfCards(cards), first);
  // This is also the UID of the longer Baker card in the test above, which shares the first line:
  // the lines below it do not change the UID. The second card here has that first line too, and
  // gets the other UID.
  EXPECT_NE(first.find("UID:f447f5f1-c595-5e2b-aa84-8ca34d253803\r\n"), std::string::npos);
  EXPECT_NE(first.find("UID:8c036986-22e1-50be-8d76-56645fd2ac9e\r\n"), std::string::npos);
  // A card keeps its UID whatever else the file holds.
  EXPECT_EQ(VcardsOfCards({cards[0]}), VcardOfCard(cards[0]));
}

TEST(VcardTest, OneBadLineDoesNotRefuseTheFile) {
  // Three lines are out of place. The text before the first BEGIN and the second END:VCARD in a
  // row are left out, while "second line", which lacks a fold's blank, goes on the note as a line
  // of its own.
  const std::string vcards =
      "junk before the first\r\n"
      "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Dawson;Frank\r\nNOTE:first line\r\nsecond line\r\n"
      "TEL;WORK:+1-919-676-9515\r\nEND:VCARD\r\n"
      "END:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nEND:VCARD\r\n";
  // A telephone's line ends, CR CR LF, are one line end each, also inside a folded line.
  std::string crcrlf;
  // Doubling the CR turns CR LF into CR CR LF and leaves the rest alone, so both files must give
  // the same contacts and the same warnings.
  for (const char c : vcards) crcrlf += c == '\r' ? std::string("\r\r") : std::string(1, c);
  for (const std::string& file : {vcards, crcrlf}) {
    const ContactsRead read = ReadVcards(file);
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.warnings, (std::vector<std::string>{
                                 "1 line that is no vCard property went on the property before",
                                 "2 lines outside the vCards or no vCard property were left out"}));
    Cp437Counts counts;
    EXPECT_EQ(CardsOfContacts(read.contacts, counts),
              (std::vector<std::string>{
                  "Dawson, Frank  +1-919-676-9515 [work]\r\nfirst line\r\nsecond line\r\n\r\n",
                  "Ann\r\n\r\n"}));
  }
  const ContactsRead folded = ReadVcards("BEGIN:VCARD\r\r\nFN:Ann\r\r\n  Lee\r\r\nEND:VCARD\r\r\n");
  ASSERT_EQ(folded.contacts.size(), 1u);
  EXPECT_EQ(folded.contacts[0].name, "Ann Lee");
  // Extra line ends seen in the doubled CRs could show up as stray lines, so the list of warnings
  // has to be empty too.
  EXPECT_TRUE(folded.warnings.empty());
}

TEST(VcardTest, Utf16FilesAreReadWithAndWithoutTheirMark) {
  const std::string text = "BEGIN:VCARD\r\nFN:Jos\xC3\xA9 \xF0\x9F\x98\x80\r\nEND:VCARD\r\n";
  // Decodes just what `text` holds: ASCII, letters that begin with \xC3, and one four-byte
  // character. Another kind of letter put into `text` would be taken for that last one, so this
  // has to change along with it.
  const auto utf16 = [&text](bool little, bool mark) {
    std::u32string chars;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto b = static_cast<unsigned char>(text[i]);
      if (b < 0x80)
        chars.push_back(b);
      else if (b == 0xC3)
        chars.push_back(0xC0 | (static_cast<unsigned char>(text[++i]) & 0x3F));
      else {
        chars.push_back(0x1F600);
        // Three bytes here and one by the loop step pass over the four bytes of the character.
        i += 3;
      }
    }
    std::string bytes = mark ? (little ? "\xFF\xFE" : "\xFE\xFF") : "";
    // Takes one 16-bit unit; a larger value would lose its upper bits, so characters from 0x10000
    // on are split before they get here.
    const auto put = [&](char32_t unit) {
      const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
      bytes += little ? std::string{low, high} : std::string{high, low};
    };
    for (const char32_t c : chars) {
      if (c < 0x10000) {
        put(c);
      } else {
        // A surrogate pair. For 0x1F600 the rest is 0xF600: its upper ten bits, 0x3D, give 0xD83D,
        // and its lower ten, 0x200, give 0xDE00.
        put(0xD800 + ((c - 0x10000) >> 10));
        put(0xDC00 + ((c - 0x10000) & 0x3FF));
      }
    }
    return bytes;
  };
  for (const bool little : {true, false}) {
    for (const bool mark : {true, false}) {
      // Without the mark, the byte order has to be told from the text itself: the B of BEGIN is 42
      // 00 in one order and 00 42 in the other.
      const ContactsRead read = ReadVcards(utf16(little, mark));
      EXPECT_EQ(read.error, "") << little << mark;
      ASSERT_EQ(read.contacts.size(), 1u) << little << mark;
      // A contact's name is UTF-8, so the character that code page 437 lacks is still whole here;
      // it would be lost on the card.
      EXPECT_EQ(read.contacts[0].name, "Jos\xC3\xA9 \xF0\x9F\x98\x80") << little << mark;
    }
  }
  // A picture is no text in any encoding.
  EXPECT_EQ(ReadVcards(std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01", 13)).error,
            "is not a vCard file: it holds binary data");
}

}  // namespace
}  // namespace vellobox
