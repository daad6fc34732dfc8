#include "platform/host/dos_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace platform {
namespace {

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// A directory's view after one listing.
DosNameView viewOf(const std::vector<std::string>& hosts) {
  DosNameView view;
  view.update(sorted(hosts));
  return view;
}

std::string dosNameIn(const DosNameView& view, const std::string& host) {
  return view.dosNameOf(host).value_or("<none>");
}

// ---------------------------------------------------------------------------------------------
// One name at a time

TEST(DosNames, ValidNamesShowAsThemselvesInUpperCase) {
  struct Row {
    const char* host;
    const char* own;  // nullptr: the name needs an alias
  };
  const Row rows[] = {
      {"friends.vlx", "FRIENDS.VLX"},
      {"README", "README"},
      {"MixedCa.Se", "MIXEDCA.SE"},
      {"a", "A"},
      {"12345678.123", "12345678.123"},
      {"~1", "~1"},
      {"it's{x}.$$$", "IT'S{X}.$$$"},
      {"longfilename.txt", nullptr},  // name too long
      {"page.html", nullptr},         // extension too long
      {"my file.vlx", nullptr},       // a blank
      {"a+b.c", nullptr},             // a character DOS refuses
      {"archive.tar.gz", nullptr},    // two dots
      {"data.", nullptr},             // an empty extension
      {".profile", nullptr},          // an empty name
      {"\xC3\xBC"
       "ber.txt",
       nullptr},  // UTF-8 is not code page 437
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.host);
    EXPECT_EQ(ownDosName(row.host).value_or("<none>"), row.own != nullptr ? row.own : "<none>");
  }
}

TEST(DosNames, NamesAskedForAreCutAsDosCutsThem) {
  struct Row {
    const char* asked;
    const char* name;  // nullptr: refused
  };
  const Row rows[] = {
      {"friends.vlx", "FRIENDS.VLX"},
      {"FRIENDSXL.VLX", "FRIENDSX.VLX"},
      {"notes.text", "NOTES.TEX"},
      {"DATA.", "DATA"},
      {"longfi~1.txt", "LONGFI~1.TXT"},
      {"", nullptr},
      {".", nullptr},
      {".vlx", nullptr},
      {"BAD*.VLX", nullptr},
      {"my file", nullptr},
      {"a.b.c", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.asked);
    EXPECT_EQ(askedDosName(row.asked).value_or("<none>"),
              row.name != nullptr ? row.name : "<none>");
  }
}

TEST(DosNames, AliasesAreMadeOfTheNameAndTheLastExtension) {
  struct Row {
    const char* host;
    AliasParts parts;
    int number;
    const char* alias;
  };
  const Row rows[] = {
      {"longfilename.txt", {"LONGFILE", "TXT"}, 1, "LONGFI~1.TXT"},
      {"my file.vlx", {"MYFILE", "VLX"}, 1, "MYFILE~1.VLX"},
      {"a+b.c", {"A_B", "C"}, 1, "A_B~1.C"},
      {"archive.tar.gz", {"ARCHIVET", "GZ"}, 1, "ARCHIV~1.GZ"},
      {"page.html", {"PAGE", "HTM"}, 1, "PAGE~1.HTM"},
      {".profile", {"PROFILE", ""}, 1, "PROFIL~1"},
      {"...", {"_", ""}, 1, "_~1"},
      {"a long name number 00001.vlx", {"ALONGNAM", "VLX"}, 9, "ALONGN~9.VLX"},
      {"a long name number 00010.vlx", {"ALONGNAM", "VLX"}, 10, "ALONG~10.VLX"},
      {"a long name number 00100.vlx", {"ALONGNAM", "VLX"}, 100, "ALON~100.VLX"},
      {"a long name number 20000.vlx", {"ALONGNAM", "VLX"}, 20000, "AL~20000.VLX"},
      {"ab cd", {"ABCD", ""}, 123, "ABCD~123"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.host);
    EXPECT_EQ(aliasParts(row.host), row.parts);
    EXPECT_EQ(aliasName(row.parts, row.number), row.alias);
  }
}

TEST(DosNames, WildcardsMatchAsDosMatchesThem) {
  struct Row {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Row rows[] = {
      {"*.*", "FRIENDS.VLX", true},
      {"*.*", "README", true},
      {"*.VLX", "FRIENDS.VLX", true},
      {"*.VLX", "README", false},
      {"*.VLX", "NOTES.TXT", false},
      {"*.vlx", "FRIENDS.VLX", true},
      {"*", "README", true},
      {"*", "FRIENDS.VLX", false},
      {"*.", "README", true},
      {"*.", "FRIENDS.VLX", false},
      {"F*.VLX", "FRIENDS.VLX", true},
      {"F*.VLX", "ALPHA.VLX", false},
      {"*S.VLX", "ALPHA.VLX", true},  // what follows a star counts for nothing
      {"FRIEND?.VLX", "FRIENDS.VLX", true},
      {"FRIEND?.VLX", "FRIEND.VLX", true},
      {"FRIEND?.VLX", "FRIENDLY.VLX", false},
      {"?.VLX", "AB.VLX", false},
      {"????????.???", "README", true},
      {"*.V*", "FRIENDS.VLX", true},
      {"*.V?", "FRIENDS.VLX", false},
      {"friends.vlx", "FRIENDS.VLX", true},
      {"README.", "README", true},
      {"FRIENDS.VL", "FRIENDS.VLX", false},
      {"FRIENDSXL.VLX", "FRIENDSX.VLX", true},  // DOS cuts the name to eight characters
      {"LONGFI~1.TXT", "LONGFI~1.TXT", true},
      {"LONGFI~?.TXT", "LONGFI~2.TXT", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.pattern) + " against " + row.name);
    const std::optional<std::string> pattern = fcbForm(row.pattern);
    const std::optional<std::string> name = fcbForm(row.name);
    ASSERT_TRUE(pattern.has_value());
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(fcbMatch(*pattern, *name), row.match);
  }
}

TEST(DosNames, PatternsDosRefusesMatchNothing) {
  for (const char* pattern : {"a.b.c", "MY FILE.VLX", "A+B.C", "*.*.*"}) {
    SCOPED_TRACE(pattern);
    EXPECT_FALSE(fcbForm(pattern).has_value());
  }
  // An empty pattern or a lone dot is a name of blanks, which no name has.
  EXPECT_FALSE(fcbMatch(fcbForm("").value(), fcbForm("README").value()));
  EXPECT_FALSE(fcbMatch(fcbForm(".").value(), fcbForm("README").value()));
  EXPECT_EQ(fcbForm("f*.v?").value(), "F???????V? ");
  EXPECT_EQ(fcbForm("AB.C").value(), "AB      C  ");
}

// ---------------------------------------------------------------------------------------------
// A directory's view

// The names of one directory that put every rule of the view to work: names equal but for
// case, own names in the form of aliases (LONGFI~3.TXT, REPOR~10.DOC), alias numbers of one,
// two and three digits, and names of different stems that meet in the same shortened stem
// (SAMEN~ for both "same n" and "same name 010").
std::vector<std::string> busyDirectory() {
  std::vector<std::string> names = {
      "longfilename.txt",
      "longfilestuff.txt",
      "LONGFI~3.TXT",
      "longfile third.txt",
      "a b",
      "a  b",
      "ab",
      ".profile",
      "Friends.VLX",
      "friends.vlx",
      "FRIENDS.vlx",
      "REPOR~10.DOC",
      "reporting.doc",
      "archive.tar.gz",
      "page.html",
      "data.",
      "ninechars",
      "a+b.c",
      "my file.vlx",
      "x.abcd",
      "\xC3\xBC"
      "ber.txt",
      "___",
      "~",
      "~1",
      "abcdefgh~1.txt",
      ".hidden.txt",
      "...",
      "a.b.c.d",
      "VERYLONGNAME",
      "verylongname2",
      "verylongname3",
  };
  char name[32];
  for (int i = 1; i <= 12; ++i) {
    std::snprintf(name, sizeof name, "report number %02d.doc", i);
    names.emplace_back(name);
  }
  for (int i = 1; i <= 105; ++i) {
    std::snprintf(name, sizeof name, "same name %03d", i);
    names.emplace_back(name);
  }
  for (const char* same : {"same n", "same  n", "sa men", "s amen", "s a m e n", "sam en",
                           "sa m en", "s am en", "sa me n", "s ame n", "sam e n"})
    names.emplace_back(same);
  return names;
}

// The DOS names the view gave these host names before it kept a number per stem (taken from
// a listing of busyDirectory() on disk).
TEST(DosNameView, NamesADirectoryAsItAlwaysHas) {
  struct Row {
    const char* host;
    const char* dos;
  };
  const Row rows[] = {
      {"ab", "AB"},
      {"a  b", "AB~1"},
      {"a b", "AB~2"},
      {"abcdefgh~1.txt", "ABCDEF~1.TXT"},
      {"a.b.c.d", "ABC~1.D"},
      {"archive.tar.gz", "ARCHIV~1.GZ"},
      {"a+b.c", "A_B~1.C"},
      {"data.", "DATA~1"},
      {"FRIENDS.vlx", "FRIENDS.VLX"},
      {"Friends.VLX", "FRIEND~1.VLX"},
      {"friends.vlx", "FRIEND~2.VLX"},
      {".hidden.txt", "HIDDEN~1.TXT"},
      {"longfile third.txt", "LONGFI~1.TXT"},
      {"longfilename.txt", "LONGFI~2.TXT"},
      {"LONGFI~3.TXT", "LONGFI~3.TXT"},
      {"longfilestuff.txt", "LONGFI~4.TXT"},
      {"my file.vlx", "MYFILE~1.VLX"},
      {"ninechars", "NINECH~1"},
      {"page.html", "PAGE~1.HTM"},
      {".profile", "PROFIL~1"},
      {"report number 01.doc", "REPORT~1.DOC"},
      {"report number 09.doc", "REPORT~9.DOC"},
      {"REPOR~10.DOC", "REPOR~10.DOC"},
      {"report number 10.doc", "REPOR~11.DOC"},
      {"report number 12.doc", "REPOR~13.DOC"},
      {"reporting.doc", "REPOR~14.DOC"},
      {"s a m e n", "SAMEN~1"},
      {"s am en", "SAMEN~2"},
      {"same  n", "SAMEN~10"},
      {"same n", "SAMEN~11"},
      {"same name 001", "SAMENA~1"},
      {"same name 009", "SAMENA~9"},
      {"same name 010", "SAMEN~12"},
      {"same name 017", "SAMEN~19"},
      {"same name 018", "SAMEN~20"},
      {"same name 097", "SAMEN~99"},
      {"same name 098", "SAME~100"},
      {"same name 105", "SAME~107"},
      {"VERYLONGNAME", "VERYLO~1"},
      {"verylongname2", "VERYLO~2"},
      {"verylongname3", "VERYLO~3"},
      {"x.abcd", "X~1.ABC"},
      {"\xC3\xBC"
       "ber.txt",
       "__BER~1.TXT"},
      {"___", "___"},
      {"...", "_~1"},
      {"~", "~"},
      {"~1", "~1"},
  };
  const DosNameView view = viewOf(busyDirectory());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.host);
    EXPECT_EQ(dosNameIn(view, row.host), row.dos);
    EXPECT_EQ(view.hostNameOf(row.dos).value_or("<none>"), row.host);
  }
  EXPECT_EQ(view.byDosName().size(), busyDirectory().size());
}

// The view as it was first written: every new long name tries ~1, ~2, ... until one is free.
// Slow, but plainly right; the view must give the same names.
class ReferenceView {
 public:
  void update(const std::vector<std::string>& present) {
    for (auto it = dosOf_.begin(); it != dosOf_.end();) {
      if (std::binary_search(present.begin(), present.end(), it->first)) {
        ++it;
      } else {
        hostOf_.erase(it->second);
        it = dosOf_.erase(it);
      }
    }
    for (const std::string& host : present) {
      if (dosOf_.count(host) != 0) continue;
      const std::optional<std::string> own = ownDosName(host);
      if (own && hostOf_.count(*own) == 0) add(host, *own);
    }
    for (const std::string& host : present) {
      if (dosOf_.count(host) != 0) continue;
      const AliasParts parts = aliasParts(host);
      int number = 1;
      while (hostOf_.count(aliasName(parts, number)) != 0) ++number;
      add(host, aliasName(parts, number));
    }
  }
  const std::map<std::string, std::string>& byDosName() const { return hostOf_; }

 private:
  void add(const std::string& host, const std::string& dos) {
    dosOf_[host] = dos;
    hostOf_[dos] = host;
  }
  std::map<std::string, std::string> dosOf_;
  std::map<std::string, std::string> hostOf_;
};

TEST(DosNameView, GivesTheNamesOfTheFirstSearchOnEveryListing) {
  const std::vector<std::string> busy = busyDirectory();
  {
    ReferenceView reference;
    reference.update(sorted(busy));
    EXPECT_EQ(viewOf(busy).byDosName(), reference.byDosName());
  }
  // Names coming and going over many listings: a freed number is given again, and the stems
  // that share shortened forms keep agreeing.
  std::vector<std::string> pool = busy;
  char name[32];
  for (int i = 1; i <= 40; ++i) {
    std::snprintf(name, sizeof name, "SAMEN~%d", i);  // own names in the form of aliases
    pool.emplace_back(name);
    std::snprintf(name, sizeof name, "samen ~ %d", i);
    pool.emplace_back(name);
  }
  std::mt19937 random(1994);
  DosNameView view;
  ReferenceView reference;
  std::set<std::string> present;
  for (int listing = 0; listing < 300; ++listing) {
    SCOPED_TRACE(listing);
    for (int change = 0; change < 12; ++change) {
      const std::string& host = pool[random() % pool.size()];
      if (present.count(host) != 0)
        present.erase(host);
      else
        present.insert(host);
    }
    const std::vector<std::string> listed(present.begin(), present.end());
    view.update(listed);
    reference.update(listed);
    ASSERT_EQ(view.byDosName(), reference.byDosName());
  }
}

TEST(DosNameView, NamesStayWhileOthersComeAndGo) {
  DosNameView view;
  view.update({"longfilename.txt"});
  EXPECT_EQ(dosNameIn(view, "longfilename.txt"), "LONGFI~1.TXT");
  // A new name that sorts first does not take the alias of the one already named.
  view.update(sorted({"longfile-a.txt", "longfilename.txt", "LONGFI~9.TXT"}));
  EXPECT_EQ(dosNameIn(view, "longfilename.txt"), "LONGFI~1.TXT");
  EXPECT_EQ(dosNameIn(view, "longfile-a.txt"), "LONGFI~2.TXT");
  EXPECT_EQ(dosNameIn(view, "LONGFI~9.TXT"), "LONGFI~9.TXT");
  // A name that is gone gives its alias up, and the next new name gets it.
  view.update(sorted({"longfile-a.txt", "LONGFI~9.TXT"}));
  EXPECT_FALSE(view.hostNameOf("LONGFI~1.TXT").has_value());
  view.update(sorted({"longfile-a.txt", "LONGFI~9.TXT", "longfile-z.txt", "longfile-y.txt"}));
  EXPECT_EQ(dosNameIn(view, "longfile-y.txt"), "LONGFI~1.TXT");
  EXPECT_EQ(dosNameIn(view, "longfile-z.txt"), "LONGFI~3.TXT");
  // A file the program made keeps the name it asked for.
  view.add("NEW.VLX", "NEW.VLX");
  view.update(sorted({"longfile-a.txt", "LONGFI~9.TXT", "longfile-z.txt", "longfile-y.txt",
                      "NEW.VLX", "new.vlx"}));
  EXPECT_EQ(dosNameIn(view, "NEW.VLX"), "NEW.VLX");
  EXPECT_EQ(dosNameIn(view, "new.vlx"), "NEW~1.VLX");
  view.remove("NEW.VLX");
  EXPECT_FALSE(view.hostNameOf("NEW.VLX").has_value());
  EXPECT_EQ(dosNameIn(view, "new.vlx"), "NEW~1.VLX");
}

TEST(DosNameView, NamesTwentyThousandLongNamesEachOnce) {
  std::vector<std::string> hosts;
  char name[40];
  for (int i = 1; i <= 20'000; ++i) {
    std::snprintf(name, sizeof name, "a long name number %05d.vlx", i);
    hosts.emplace_back(name);
  }
  const DosNameView view = viewOf(hosts);
  ASSERT_EQ(view.byDosName().size(), hosts.size());
  for (const int i : {1, 9, 10, 99, 100, 999, 1000, 9999, 10'000, 20'000}) {
    SCOPED_TRACE(i);
    std::snprintf(name, sizeof name, "a long name number %05d.vlx", i);
    EXPECT_EQ(dosNameIn(view, name), aliasName({"ALONGNAM", "VLX"}, i));
  }
  // In DOS name order "~" comes after the letters.
  EXPECT_EQ(view.byDosName().begin()->first, "ALONGN~1.VLX");
  EXPECT_EQ(view.byDosName().rbegin()->first, "AL~20000.VLX");
}

}  // namespace
}  // namespace platform
