// A long random session on the headless machine: a seeded player runs every command again and
// again, and after each one the program's invariants must hold; now and then a save followed
// by a load must give back the same cards.
//
// The ordinary tests run a short session for each of a few fixed seeds. The long form runs on
// demand, for one seed (VELLOBOX_SESSION_SEED, 1 by default) and as many keys as asked
// (VELLOBOX_SESSION_KEYS, 200,000 by default):
//   VELLOBOX_SESSION_SEED=12345 build-test/tests/vellobox_tests
//       --gtest_also_run_disabled_tests --gtest_filter='*LongSession'
// A failure prints its seed and the last commands; the same two variables replay it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/program_state.h"
#include "support/headless_test.h"
#include "support/session_invariants.h"

namespace vellobox {
namespace {

std::optional<std::uint64_t> FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::strtoull(value, nullptr, 10);
}

class RandomSessionTest : public testing::HeadlessTest {
 protected:
  struct Outcome {
    std::vector<std::string> failures;
    std::string recent;
    std::size_t keys = 0;
    std::map<std::string, int> commands;
    std::map<std::string, int> places;
    int mostCards = 0;
    int roundTrips = 0;
    std::optional<int> ended;
  };

  Outcome Play(std::uint64_t seed, std::size_t keys) {
    Boot(testing::SessionSetup(static_cast<std::uint32_t>(seed)));
    InstallExecutable();
    testing::PrepareSessionFiles(machine().workDirectory());
    testing::WatchedDisk disk(machine());
    UseDisk(disk);
    testing::SessionInvariants invariants(machine(), disk);
    testing::SeededChoices choices(seed);
    testing::SessionDriver driver(machine(), invariants, choices, {keys, 40});
    driver.Start();
    Outcome outcome;
    outcome.ended = RunProgram();
    outcome.failures = driver.failures();
    outcome.recent = driver.RecentCommands();
    outcome.keys = driver.keysTyped();
    outcome.commands = driver.commandCounts();
    outcome.places = driver.placesSeen();
    outcome.mostCards = driver.mostCards();
    outcome.roundTrips = driver.roundTrips();
    return outcome;
  }

  static std::string Summary(const Outcome& o) {
    std::string text = std::to_string(o.keys) + " keys, at most " + std::to_string(o.mostCards) +
                       " cards, " + std::to_string(o.roundTrips) + " round trips\n commands:";
    for (const auto& [name, count] : o.commands) text += " " + name + "=" + std::to_string(count);
    text += "\n places:";
    for (const auto& [name, count] : o.places) text += " " + name + "=" + std::to_string(count);
    return text;
  }

  void Expect(std::uint64_t seed, std::size_t keys, bool everyPlace) {
    const Outcome o = Play(seed, keys);
    const std::string replay =
        "seed " + std::to_string(seed) + " (replay: VELLOBOX_SESSION_SEED=" + std::to_string(seed) +
        " VELLOBOX_SESSION_KEYS=" + std::to_string(keys) +
        " and --gtest_also_run_disabled_tests --gtest_filter='*LongSession')";
    std::string failures;
    for (const std::string& f : o.failures) failures += "  " + f + "\n";
    EXPECT_TRUE(o.failures.empty()) << replay << "\n" << failures << "last commands:\n" << o.recent;
    EXPECT_FALSE(o.ended) << replay << ": the program ended with status " << o.ended.value_or(-1)
                          << "\nlast commands:\n"
                          << o.recent;
    if (!o.failures.empty() || o.ended) return;
    EXPECT_GE(o.keys, keys) << replay << ": the session stopped early";
    EXPECT_GE(o.roundTrips, 1) << replay << "\n" << Summary(o);
    if (everyPlace) {
      // The session reached every dialog of the program, and the store's limit.
      for (const char* place :
           {"card editor", "file selector", "new file name", "question", "quit question",
            "find text", "find mode", "match count", "dialler", "call active", "modem codes",
            "date", "time", "port", "version line"})
        EXPECT_GT(o.places.count(place), 0U) << replay << ": never in " << place << "\n"
                                             << Summary(o);
      EXPECT_EQ(o.mostCards, kCardSlots) << replay << "\n" << Summary(o);
    }
    std::cout << replay << ": " << Summary(o) << "\n";
  }
};

// The checks themselves: a store, a screen or a file left wrong is reported.
TEST_F(RandomSessionTest, TheChecksSeeWhatIsWrong) {
  struct Case {
    const char* name;
    std::function<void()> damage;
    const char* seen;  // part of the report; nothing when all holds
  } cases[] = {
      {"all in order", {}, nullptr},
      {"cards out of order", [] { std::swap(state.cards[0], state.cards[1]); }, "out of order"},
      {"SIZE counted wrong", [] { ++state.storeSize; }, "storeSize is"},
      {"a card without its CR LF",
       [] {
         state.cards[2].pop_back();
         --state.storeSize;
       },
       "does not end in CR LF"},
      {"a card changed but not drawn",
       [] {
         state.cards[0] = "Aaron\r\n\r\n";
         ++state.storeSize;
       },
       "card list row 0"},
      {"the frame drawn over", [this] { machine().writeText(13, 5, 3, "X"); },
       "fixed cells changed"},
      {"a menu letter greyed with cards present", [this] { machine().writeText(18, 46, 3, "-"); },
       "menu letter C"},
      {"an address file the file box does not list", [this] { WriteWorkFile("NEW.VLX", ""); },
       "the file box lists"},
      {"the settings copy cut short", [this] { WriteWorkFile("VELLOBOX.EXE", "DATA09"); },
       "VELLOBOX.EXE is"},
      {"the editor left marked open", [] { state.cardInEditor = true; },
       "the editor is marked open"},
      {"changed cards a rescue would not take whole",
       [] {
         state.cardsChanged = true;
         state.cardInEditor = true;
       },
       "a rescue would keep"},
  };
  for (const Case& c : cases) {
    Boot({});
    InstallExecutable();
    FillCards({"Anna", "Bert", "Carl"});
    testing::WatchedDisk disk(machine());
    UseDisk(disk);
    testing::SessionInvariants invariants(machine(), disk);
    std::vector<std::string> broken;
    bool looked = false;
    machine().then([&] {
      looked = true;
      invariants.TakeFirstScreen();
      if (c.damage) c.damage();
      broken = invariants.Check();
    });
    RunProgram();
    ASSERT_TRUE(looked) << c.name << ": the program never reached its main loop";
    std::string report;
    for (const std::string& b : broken) report += "\n  " + b;
    if (c.seen == nullptr) {
      EXPECT_TRUE(broken.empty()) << c.name << report;
    } else {
      EXPECT_NE(report.find(c.seen), std::string::npos) << c.name << report;
    }
  }
}

class FixedSeedSessionTest : public RandomSessionTest,
                             public ::testing::WithParamInterface<std::uint64_t> {};

// The short form: seconds each, also under the sanitizers.
TEST_P(FixedSeedSessionTest, EveryCommandKeepsTheInvariants) {
  Expect(GetParam(), 20'000, true);
}

INSTANTIATE_TEST_SUITE_P(Seeds, FixedSeedSessionTest,
                         ::testing::Values(1ULL, 20261222ULL, 77ULL, 4ULL));

// The long form, on demand: one seed, 200,000 keys unless asked otherwise.
TEST_F(RandomSessionTest, DISABLED_LongSession) {
  Expect(FromEnvironment("VELLOBOX_SESSION_SEED").value_or(1),
         FromEnvironment("VELLOBOX_SESSION_KEYS").value_or(200'000), false);
}

}  // namespace
}  // namespace vellobox
