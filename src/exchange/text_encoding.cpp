/*
 * Turns text between UTF-8, UTF-16, some one-byte character sets and code page 437, mostly by way
 * of a string of code points that one step decodes and the next writes out. Foreign bytes become
 * UTF-8 first, and Cp437FromUtf8 then brings that down to code page 437, counting what it had to
 * change. Decoding does not fail on bad bytes: they become U+FFFD and end as a question mark in
 * code page 437. The tables are only read, so calls share no state that changes.
 */
#include "exchange/text_encoding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/cp437.h"

namespace vellobox {

namespace {

// Stands for input that could not be read. Neither table of close forms holds it, so PutCp437
// counts it as replaced.
constexpr char32_t kBad = 0xFFFD;

// A letter with one accent, as base letter and combining mark: both the way to put a letter
// written in two pieces together again, and the close form of a letter code page 437 lacks.
struct Accented {
  char32_t letter;
  // Plain ASCII, so that it can go into code page 437 text as one byte.
  char base;
  char32_t mark;
};
// The rows must stay in rising order of letter, because FindAccented searches by halves and would
// miss letters otherwise. Compose looks at the other two fields and takes the first row that fits,
// so a pair of base and mark must stand only once.
constexpr Accented kAccented[] = {
    {0x0C0, 'A', 0x300}, {0x0C1, 'A', 0x301}, {0x0C2, 'A', 0x302}, {0x0C3, 'A', 0x303},
    {0x0C4, 'A', 0x308}, {0x0C5, 'A', 0x30A}, {0x0C7, 'C', 0x327}, {0x0C8, 'E', 0x300},
    {0x0C9, 'E', 0x301}, {0x0CA, 'E', 0x302}, {0x0CB, 'E', 0x308}, {0x0CC, 'I', 0x300},
    {0x0CD, 'I', 0x301}, {0x0CE, 'I', 0x302}, {0x0CF, 'I', 0x308}, {0x0D1, 'N', 0x303},
    {0x0D2, 'O', 0x300}, {0x0D3, 'O', 0x301}, {0x0D4, 'O', 0x302}, {0x0D5, 'O', 0x303},
    {0x0D6, 'O', 0x308}, {0x0D9, 'U', 0x300}, {0x0DA, 'U', 0x301}, {0x0DB, 'U', 0x302},
    {0x0DC, 'U', 0x308}, {0x0DD, 'Y', 0x301}, {0x0E0, 'a', 0x300}, {0x0E1, 'a', 0x301},
    {0x0E2, 'a', 0x302}, {0x0E3, 'a', 0x303}, {0x0E4, 'a', 0x308}, {0x0E5, 'a', 0x30A},
    {0x0E7, 'c', 0x327}, {0x0E8, 'e', 0x300}, {0x0E9, 'e', 0x301}, {0x0EA, 'e', 0x302},
    {0x0EB, 'e', 0x308}, {0x0EC, 'i', 0x300}, {0x0ED, 'i', 0x301}, {0x0EE, 'i', 0x302},
    {0x0EF, 'i', 0x308}, {0x0F1, 'n', 0x303}, {0x0F2, 'o', 0x300}, {0x0F3, 'o', 0x301},
    {0x0F4, 'o', 0x302}, {0x0F5, 'o', 0x303}, {0x0F6, 'o', 0x308}, {0x0F9, 'u', 0x300},
    {0x0FA, 'u', 0x301}, {0x0FB, 'u', 0x302}, {0x0FC, 'u', 0x308}, {0x0FD, 'y', 0x301},
    {0x0FF, 'y', 0x308}, {0x100, 'A', 0x304}, {0x101, 'a', 0x304}, {0x102, 'A', 0x306},
    {0x103, 'a', 0x306}, {0x104, 'A', 0x328}, {0x105, 'a', 0x328}, {0x106, 'C', 0x301},
    {0x107, 'c', 0x301}, {0x108, 'C', 0x302}, {0x109, 'c', 0x302}, {0x10A, 'C', 0x307},
    {0x10B, 'c', 0x307}, {0x10C, 'C', 0x30C}, {0x10D, 'c', 0x30C}, {0x10E, 'D', 0x30C},
    {0x10F, 'd', 0x30C}, {0x112, 'E', 0x304}, {0x113, 'e', 0x304}, {0x114, 'E', 0x306},
    {0x115, 'e', 0x306}, {0x116, 'E', 0x307}, {0x117, 'e', 0x307}, {0x118, 'E', 0x328},
    {0x119, 'e', 0x328}, {0x11A, 'E', 0x30C}, {0x11B, 'e', 0x30C}, {0x11C, 'G', 0x302},
    {0x11D, 'g', 0x302}, {0x11E, 'G', 0x306}, {0x11F, 'g', 0x306}, {0x120, 'G', 0x307},
    {0x121, 'g', 0x307}, {0x122, 'G', 0x327}, {0x123, 'g', 0x327}, {0x124, 'H', 0x302},
    {0x125, 'h', 0x302}, {0x128, 'I', 0x303}, {0x129, 'i', 0x303}, {0x12A, 'I', 0x304},
    {0x12B, 'i', 0x304}, {0x12C, 'I', 0x306}, {0x12D, 'i', 0x306}, {0x12E, 'I', 0x328},
    {0x12F, 'i', 0x328}, {0x130, 'I', 0x307}, {0x134, 'J', 0x302}, {0x135, 'j', 0x302},
    {0x136, 'K', 0x327}, {0x137, 'k', 0x327}, {0x139, 'L', 0x301}, {0x13A, 'l', 0x301},
    {0x13B, 'L', 0x327}, {0x13C, 'l', 0x327}, {0x13D, 'L', 0x30C}, {0x13E, 'l', 0x30C},
    {0x143, 'N', 0x301}, {0x144, 'n', 0x301}, {0x145, 'N', 0x327}, {0x146, 'n', 0x327},
    {0x147, 'N', 0x30C}, {0x148, 'n', 0x30C}, {0x14C, 'O', 0x304}, {0x14D, 'o', 0x304},
    {0x14E, 'O', 0x306}, {0x14F, 'o', 0x306}, {0x150, 'O', 0x30B}, {0x151, 'o', 0x30B},
    {0x154, 'R', 0x301}, {0x155, 'r', 0x301}, {0x156, 'R', 0x327}, {0x157, 'r', 0x327},
    {0x158, 'R', 0x30C}, {0x159, 'r', 0x30C}, {0x15A, 'S', 0x301}, {0x15B, 's', 0x301},
    {0x15C, 'S', 0x302}, {0x15D, 's', 0x302}, {0x15E, 'S', 0x327}, {0x15F, 's', 0x327},
    {0x160, 'S', 0x30C}, {0x161, 's', 0x30C}, {0x162, 'T', 0x327}, {0x163, 't', 0x327},
    {0x164, 'T', 0x30C}, {0x165, 't', 0x30C}, {0x168, 'U', 0x303}, {0x169, 'u', 0x303},
    {0x16A, 'U', 0x304}, {0x16B, 'u', 0x304}, {0x16C, 'U', 0x306}, {0x16D, 'u', 0x306},
    {0x16E, 'U', 0x30A}, {0x16F, 'u', 0x30A}, {0x170, 'U', 0x30B}, {0x171, 'u', 0x30B},
    {0x172, 'U', 0x328}, {0x173, 'u', 0x328}, {0x174, 'W', 0x302}, {0x175, 'w', 0x302},
    {0x176, 'Y', 0x302}, {0x177, 'y', 0x302}, {0x178, 'Y', 0x308}, {0x179, 'Z', 0x301},
    {0x17A, 'z', 0x301}, {0x17B, 'Z', 0x307}, {0x17C, 'z', 0x307}, {0x17D, 'Z', 0x30C},
    {0x17E, 'z', 0x30C}};

// Close forms of characters that are not a letter with one accent.
const std::unordered_map<char32_t, std::string_view>& CloseForms() {
  // Built at the first call and only read afterwards. The form "?" says that there is no close
  // form, and PutCp437 counts it as replaced instead of approximated.
  static const std::unordered_map<char32_t, std::string_view> forms = {
      {0x00C6, "AE"}, {0x00E6, "ae"},  {0x00D0, "D"},    {0x00F0, "d"},   {0x00D8, "O"},
      {0x00F8, "o"},  {0x00DE, "Th"},  {0x00FE, "th"},   {0x00D7, "x"},   {0x0110, "D"},
      {0x0111, "d"},  {0x0126, "H"},   {0x0127, "h"},    {0x0131, "i"},   {0x0132, "IJ"},
      {0x0133, "ij"}, {0x0138, "k"},   {0x013F, "L"},    {0x0140, "l"},   {0x0141, "L"},
      {0x0142, "l"},  {0x0149, "'n"},  {0x014A, "N"},    {0x014B, "n"},   {0x0152, "OE"},
      {0x0153, "oe"}, {0x0166, "T"},   {0x0167, "t"},    {0x017F, "s"},   {0x0218, "S"},
      {0x0219, "s"},  {0x021A, "T"},   {0x021B, "t"},    {0x00A4, "?"},   {0x00A6, "|"},
      {0x00A8, "\""}, {0x00A9, "(c)"}, {0x00AD, "-"},    {0x00AE, "(R)"}, {0x00AF, "-"},
      {0x00B3, "3"},  {0x00B4, "'"},   {0x00B8, ","},    {0x00B9, "1"},   {0x00BE, "3/4"},
      {0x02BC, "'"},  {0x02C6, "^"},   {0x02DC, "~"},    {0x2010, "-"},   {0x2011, "-"},
      {0x2012, "-"},  {0x2013, "-"},   {0x2014, "-"},    {0x2015, "-"},   {0x2018, "'"},
      {0x2019, "'"},  {0x201A, ","},   {0x201B, "'"},    {0x201C, "\""},  {0x201D, "\""},
      {0x201E, "\""}, {0x201F, "\""},  {0x2020, "+"},    {0x2021, "+"},   {0x2026, "..."},
      {0x2030, "%o"}, {0x2032, "'"},   {0x2033, "\""},   {0x2039, "<"},   {0x203A, ">"},
      {0x2044, "/"},  {0x20AC, "EUR"}, {0x2122, "(TM)"}, {0x2190, "<-"},  {0x2192, "->"},
      {0x2212, "-"},  {0x2260, "!="},  {0x00A0, " "},    {0x2002, " "},   {0x2003, " "},
      {0x2004, " "},  {0x2005, " "},   {0x2006, " "},    {0x2007, " "},   {0x2008, " "},
      {0x2009, " "},  {0x200A, " "},   {0x202F, " "},    {0x200B, ""},    {0x200C, ""},
      {0x200D, ""},   {0x2060, ""},    {0xFEFF, ""},     {0x266A, "?"},
  };
  return forms;
}

const Accented* FindAccented(char32_t letter) {
  const auto* end = std::end(kAccented);
  const auto* it = std::lower_bound(
      std::begin(kAccented), end, letter,
      [](const Accented& entry, char32_t wanted) { return entry.letter < wanted; });
  // The search stops at the first row not below the letter, which may be another letter's or the
  // end: U+00C6 stops at the row of U+00C7 and is not found.
  return it != end && it->letter == letter ? it : nullptr;
}

// Goes through the whole table, which is sorted by letter and not by pair: e with U+0301 gives
// U+00E9. A base that has an accent already finds nothing, since the bases are all ASCII; so a
// letter takes one accent at most.
std::optional<char32_t> Compose(char32_t base, char32_t mark) {
  for (const Accented& entry : kAccented)
    if (static_cast<char32_t>(entry.base) == base && entry.mark == mark) return entry.letter;
  return std::nullopt;
}

bool IsCombiningMark(char32_t c) {
  return c >= 0x0300 && c <= 0x036F;
}

// Decodes UTF-8; a byte that starts no valid sequence becomes one U+FFFD.
std::u32string DecodeUtf8(std::string_view bytes, bool* valid = nullptr) {
  std::u32string out;
  out.reserve(bytes.size());
  bool ok = true;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    int length = 0;
    char32_t c = 0;
    // The smallest code point that needs this many bytes. Anything below it is an overlong form:
    // E0 80 AF would come out as U+002F, and is refused.
    char32_t least = 0;
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    // Continuation bytes (0x80 to 0xBF), 0xC0, 0xC1 and those from 0xF5 on match no branch, so
    // length stays 0 and the byte counts as bad.
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2, c = b & 0x1F, least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3, c = b & 0x0F, least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4, c = b & 0x07, least = 0x10000;
    }
    // The length is checked before the loop reads ahead, so a sequence cut off by the end of the
    // text is bad and nothing past the end is read.
    bool good = length > 0 && i + static_cast<std::size_t>(length) <= bytes.size();
    for (int k = 1; good && k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) good = false;
      // Each further byte adds six bits: C3 A9 gives 0x03, then 0x03 << 6 | 0x29, which is U+00E9.
      c = (c << 6) | (next & 0x3F);
    }
    // Surrogates are no characters in UTF-8, and F4 90 80 80 would be U+110000, past the last code
    // point.
    if (good && (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) good = false;
    if (!good) {
      ok = false;
      out.push_back(kBad);
      // Only one byte is passed over, so that a good character right after a broken one is kept:
      // E2 41 gives U+FFFD and then A, while E2 82 at the end gives U+FFFD twice.
      ++i;
      continue;
    }
    out.push_back(c);
    i += static_cast<std::size_t>(length);
  }
  if (valid != nullptr) *valid = ok;
  return out;
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t c : text) platform::appendUtf8(out, c);
  return out;
}

// The characters of bytes 0x80 to 0x9F, in order. The five kBad places are the bytes the set
// leaves without a character: 0x81, 0x8D, 0x8F, 0x90 and 0x9D.
constexpr std::array<char32_t, 32> kWindows1252High = {
    0x20AC, kBad,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, kBad,   0x017D, kBad,   kBad,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, kBad,   0x017E, 0x0178,
};

char32_t FromWindows1252(unsigned char b) {
  // Outside the table the byte is its own code point, as in Latin-1: 0x80 gives U+20AC, 0xE9 gives
  // U+00E9.
  return b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : b;
}

// Latin-9 differs from Latin-1 in eight places, the euro sign among them.
char32_t FromLatin9(unsigned char b) {
  switch (b) {
    case 0xA4:
      return 0x20AC;
    case 0xA6:
      return 0x0160;
    case 0xA8:
      return 0x0161;
    case 0xB4:
      return 0x017D;
    case 0xB8:
      return 0x017E;
    case 0xBC:
      return 0x0152;
    case 0xBD:
      return 0x0153;
    case 0xBE:
      return 0x0178;
    // Bytes 0x80 to 0x9F pass here as control characters, which PutCp437 later turns into question
    // marks.
    default:
      return b;
  }
}

// map takes one unsigned byte and gives one code point. The cast to unsigned char matters where
// char is signed: a byte above 127 would otherwise arrive as a negative number.
template <typename Map>
std::string ByteMapped(std::string_view bytes, Map map) {
  std::u32string text;
  text.reserve(bytes.size());
  for (const char b : bytes) text.push_back(map(static_cast<unsigned char>(b)));
  return EncodeUtf8(text);
}

// One character in code page 437, or its close form; counts what it could not keep.
void PutCp437(char32_t c, std::string& out, Cp437Counts& counts) {
  // Must come before the test for control characters, which would make the tab a question mark and
  // count it as replaced.
  if (c == '\t') {
    out += ' ';
    ++counts.approximated;
    return;
  }
  // Line breaks are among these, so text of several lines has to be split before it comes here if
  // its breaks are to last.
  if (c < 32 || c == 127 || (c >= 0x80 && c < 0xA0)) {
    out += '?';
    ++counts.replaced;
    return;
  }
  // Bytes 13 and 26 are pictures in the code page (U+266A and U+2192) but also carriage return and
  // the DOS end-of-file sign. They are not written; both characters get their close form below.
  if (const std::optional<std::uint8_t> byte = platform::unicodeToCp437(c);
      byte && *byte != 13 && *byte != 26) {
    out += static_cast<char>(*byte);
    return;
  }
  // Asked only after the code page itself, so a character with a byte of its own keeps it. A
  // character counts once however long its form is: U+20AC becomes EUR and adds one.
  if (const auto it = CloseForms().find(c); it != CloseForms().end()) {
    out += it->second;
    if (it->second == "?")
      ++counts.replaced;
    else
      ++counts.approximated;
    return;
  }
  // The last resort before the question mark: U+010C, which the code page lacks, becomes C.
  if (const Accented* accented = FindAccented(c)) {
    out += accented->base;
    ++counts.approximated;
    return;
  }
  out += '?';
  ++counts.replaced;
}

}  // namespace

// Changes A to Z only, whatever the locale, so the bytes of UTF-8 letters above 127 stay whole.
std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Decodes the whole text and drops the result; empty text is valid.
bool IsValidUtf8(std::string_view bytes) {
  bool valid = true;
  DecodeUtf8(bytes, &valid);
  return valid;
}

// Gives nothing when the bytes do not look like UTF-16, so that the caller can try another
// encoding. Once they are taken for UTF-16, bad units become U+FFFD and the call does not fail.
std::optional<std::string> Utf8OfUtf16(std::string_view bytes) {
  bool little = false;
  std::size_t at = 0;
  // The mark settles the byte order and is itself left out of the text.
  if (bytes.starts_with("\xFF\xFE")) {
    little = true, at = 2;
  } else if (bytes.starts_with("\xFE\xFF")) {
    at = 2;
  } else {
    // Without the mark: in the first kilobyte, the high bytes of the text's characters are
    // zero nearly everywhere and the low bytes nearly nowhere.
    const std::size_t look = std::min<std::size_t>(bytes.size(), 1024) & ~std::size_t{1};
    // Fewer than two whole characters are too little to judge by. look was rounded down to an even
    // number, so even and odd places are equally many.
    if (look < 4) return std::nullopt;
    std::size_t zeroEven = 0;
    std::size_t zeroOdd = 0;
    for (std::size_t i = 0; i < look; ++i)
      if (bytes[i] == '\0') ++(i % 2 == 0 ? zeroEven : zeroOdd);
    const std::size_t pairs = look / 2;
    // Both conditions are needed: a file of zeros alone meets the first and fails the second. Of
    // ten characters, at least nine need a zero in the odd place and at most one may have it in
    // the even place. Text without the mark in a script such as Cyrillic, whose high bytes are not
    // zero, is therefore not recognised.
    if (zeroOdd * 10 >= pairs * 9 && zeroEven * 10 <= pairs) {
      little = true;
    } else if (!(zeroEven * 10 >= pairs * 9 && zeroOdd * 10 <= pairs)) {
      return std::nullopt;
    }
  }
  std::u32string text;
  text.reserve(bytes.size() / 2);
  // Reads bytes i and i + 1, so the caller must see that both are there. In little-endian order 41
  // 00 gives U+0041.
  const auto unit = [&](std::size_t i) -> char32_t {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    return little ? (char32_t{second} << 8) | first : (char32_t{first} << 8) | second;
  };
  for (; at + 1 < bytes.size(); at += 2) {
    const char32_t c = unit(at);
    if (c >= 0xD800 && c <= 0xDBFF && at + 3 < bytes.size()) {
      const char32_t low = unit(at + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // The two halves carry ten bits each: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200,
        // which is U+1F600.
        text.push_back(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
        // With the loop's own step this passes over all four bytes of the pair.
        at += 2;
        continue;
      }
    }
    // A surrogate half without its partner is unreadable; the unit after it is still read on its
    // own.
    text.push_back(c >= 0xD800 && c <= 0xDFFF ? kBad : c);
  }
  if (at < bytes.size()) text.push_back(kBad);  // a last odd byte
  return EncodeUtf8(text);
}

std::string Utf8FromCharset(std::string_view bytes, std::string_view charset) {
  const std::string name = AsciiLower(charset);
  // Without a named set, text that is valid UTF-8 throughout is taken as such. One bad byte makes
  // the whole text Windows-1252, not just that place.
  if (name.empty()) {
    bool valid = true;
    const std::u32string text = DecodeUtf8(bytes, &valid);
    if (valid) return EncodeUtf8(text);
    return ByteMapped(bytes, FromWindows1252);
  }
  // A named UTF-8 is taken at its word: bad bytes become U+FFFD, with no fallback to Windows-1252.
  if (name == "utf-8" || name == "utf8") return EncodeUtf8(DecodeUtf8(bytes));
  // The Latin-1 and ASCII names are read as Windows-1252 too, which differs only where Latin-1 has
  // control characters: byte 0x93 becomes the quotation mark U+201C.
  if (name == "windows-1252" || name == "cp1252" || name == "iso-8859-1" || name == "iso8859-1" ||
      name == "latin1" || name == "latin-1" || name == "us-ascii" || name == "ascii")
    return ByteMapped(bytes, FromWindows1252);
  if (name == "iso-8859-15" || name == "iso8859-15" || name == "latin-9" || name == "latin9")
    return ByteMapped(bytes, FromLatin9);
  if (name == "ibm437" || name == "cp437" || name == "ibm-437")
    return ByteMapped(bytes, [](unsigned char b) { return platform::cp437ToUnicode(b); });
  // A set this program cannot read: its ASCII stays, every other byte counts as unreadable.
  bool valid = true;
  // UTF-8 is tried first, so text under an unknown name survives whole if it happens to be valid.
  const std::u32string text = DecodeUtf8(bytes, &valid);
  if (valid) return EncodeUtf8(text);
  return ByteMapped(bytes, [](unsigned char b) { return b < 0x80 ? char32_t{b} : kBad; });
}

// Adds to counts without clearing them, so one object can gather the sums of several calls.
std::string Cp437FromUtf8(std::string_view utf8, Cp437Counts& counts) {
  const std::u32string text = DecodeUtf8(utf8);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // A letter written as base letter and accent is put together, so that é written as e and
    // U+0301 stays é; an accent that cannot join its letter leaves the bare letter.
    while (i + 1 < text.size() && IsCombiningMark(text[i + 1])) {
      if (const std::optional<char32_t> joined = Compose(c, text[i + 1])) {
        c = *joined;
      } else {
        // The accent is dropped and c stays as it is: e, U+0302, U+0301 gives ê, with one
        // approximation counted for the second accent.
        ++counts.approximated;
      }
      ++i;
    }
    // Only a mark that opens the text gets here, since the loop above takes in every mark that
    // follows another character. It has no letter to join, so it is dropped and counted.
    if (IsCombiningMark(c)) {
      ++counts.approximated;
      continue;
    }
    PutCp437(c, out, counts);
  }
  return out;
}

// The result can outgrow what is reserved: the line-drawing byte 0xC4 becomes three bytes of
// UTF-8.
std::string Utf8FromCp437(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (const char b : cp437)
    platform::appendUtf8(out, platform::cp437ToUnicode(static_cast<std::uint8_t>(b)));
  return out;
}

// Makes readable UTF-8 of bytes whose encoding is unknown, judging each character by itself: C3 A9
// stays é, and a lone 0x82 is read in code page 437 and becomes é too. Code page 437 bytes that
// happen to form a valid sequence are kept as UTF-8.
std::string ShownText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    std::size_t length = b < 0x80                 ? 1
                         : b >= 0xC2 && b <= 0xDF ? 2
                         : b >= 0xE0 && b <= 0xEF ? 3
                         : b >= 0xF0 && b <= 0xF4 ? 4
                                                  : 0;
    // A whole valid character, and no control character among those above 127 (C1).
    bool valid = length > 0 && i + length <= bytes.size() && IsValidUtf8(bytes.substr(i, length));
    // C2 80 to C2 9F encode these controls. The first byte is then shown as a code page 437 sign,
    // and the second is judged anew in the next round.
    if (valid && length == 2 && b == 0xC2 && static_cast<unsigned char>(bytes[i + 1]) < 0xA0)
      valid = false;
    // Tabs and line breaks fall under this as well and go through the code page table, not out as
    // they are.
    if (!valid || (length == 1 && (b < 0x20 || b == 0x7F))) {
      platform::appendUtf8(out, platform::cp437ToUnicode(b));
      ++i;
      continue;
    }
    out.append(bytes.substr(i, length));
    i += length;
  }
  return out;
}

}  // namespace vellobox
