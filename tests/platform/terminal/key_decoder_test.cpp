/*
 * Feeds terminal bytes to a KeyDecoder at chosen times and compares the events that reach a
 * BiosKeyboard, written out as text, with the text a row or test expects. A Decoder object joins
 * the two for one case, and time is just the number passed to feed and advance, so a timeout can
 * be met to the millisecond. Three parameterized suites share runSteps: bytes that come together
 * without the kitty protocol, bytes that come together with it, and steps spread over time. The
 * timeline grows through a case, so later expectations repeat what earlier steps gave. Separate
 * tests cover what a table row cannot say well, such as cuts at each position, size limits,
 * replies and polling.
 */
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

// A timeline as text: "+Ctrl" a press, "-Ctrl" a release, "4:32" a keystroke (character:scan).
std::string describe(const std::deque<KeyEvent>& timeline) {
  // Matches one modifier bit at a time. A value with two bits set fits none of the cases and comes
  // out as "bits" and its number, so an event that joined Ctrl and Alt would fail the comparison
  // instead of passing as one of them.
  const auto name = [](std::uint8_t bit) -> std::string {
    switch (bit) {
      case kShiftRight:
        return "RShift";
      case kShiftLeft:
        return "LShift";
      case kShiftCtrl:
        return "Ctrl";
      case kShiftAlt:
        return "Alt";
      default:
        return "bits" + std::to_string(bit);
    }
  };
  std::string text;
  for (const KeyEvent& event : timeline) {
    // The space goes before each event but the first, so a timeline without events is exactly "",
    // which is what rows for dropped input expect.
    if (!text.empty()) text += ' ';
    switch (event.kind) {
      case KeyEvent::Kind::kKeystroke:
        // Both halves are printed as numbers, so a control character or character 0 stays
        // readable: the pair {4, 32} becomes "4:32" and Alt+C becomes "0:46".
        text += std::to_string(event.key.character) + ":" + std::to_string(event.key.scan);
        break;
      case KeyEvent::Kind::kPress:
        text += "+" + name(event.modifier);
        break;
      case KeyEvent::Kind::kRelease:
        text += "-" + name(event.modifier);
        break;
    }
  }
  return text;
}

// Wraps the decoder so that a test can pass bytes or time and read back the resulting text in one
// expression. Tests make a new one for each case, because held modifiers, pending bytes and
// earlier events carry over from call to call.
class Decoder {
 public:
  // The protocol is switched on or off before the first byte goes in, as the same bytes can mean
  // different things in the two modes: ESC P alone is Alt+Shift+P without the protocol and begins
  // a control string with it.
  explicit Decoder(bool kitty = false) { decoder.setKittyActive(kitty); }
  // Returns the whole timeline so far, not just what these bytes added. With the default time,
  // repeated calls all happen at 0 ms, so no timeout can come between them unless a test advances
  // the time itself.
  std::string feed(std::string_view bytes, std::int64_t nowMs = 0) {
    decoder.feed(bytes, nowMs);
    return timeline();
  }
  // Lets time pass without bytes, which is how a lone Esc becomes a key and an emulated modifier
  // is let go. Returns the whole timeline, as feed does.
  std::string advance(std::int64_t nowMs) {
    decoder.advance(nowMs);
    return timeline();
  }
  std::string timeline() const { return describe(bios.timeline()); }

  // Must stay declared before the decoder: members are built in the order of declaration, and the
  // decoder is built from a reference to this keyboard.
  BiosKeyboard bios;
  KeyDecoder decoder{bios};
};

// One case whose bytes arrive in a single call. An empty timeline text means that nothing may
// reach the keyboard.
struct Row {
  // Becomes the last part of the test's name through rowName, so it may hold only letters, digits
  // and underscores and must be unique within its table. The same name in another table is fine,
  // as AltC is, because the table's own prefix tells them apart.
  const char* name;
  // A view carries its own length, which the Ctrl+Space row needs: "\000"sv is one byte long,
  // while a plain literal would be measured up to its first zero byte and give no bytes at all.
  std::string_view bytes;
  const char* timeline;
};

// What a step says of the decoder's next deadline, besides a time.
constexpr std::int64_t kNoDeadline = -1;  // nothing waits for time to pass
// Both marks are negative so that they cannot be mistaken for a deadline in the tables, whose
// times start at 0. This one is the default of a step, so a row has to ask for the check.
constexpr std::int64_t kUnchecked = -2;   // the step does not look

// Bytes that arrive at a time, once the time before them has passed, and the timeline then.
struct Step {
  std::int64_t atMs;
  // Owns its bytes because some rows build them by joining strings, such as a long run of 'x'
  // sized by kMaxControlString; a view of such a temporary would dangle by the time the test runs.
  std::string bytes;  // empty: only time passes
  // Everything since the row began, not just this step's share. A step whose text equals the one
  // before it therefore states that nothing happened in between.
  const char* timeline;
  std::int64_t deadline = kUnchecked;  // nextDeadline() after the step
};

// One case that plays out over time, with the protocol on or off for the whole of it.
struct TimedRow {
  const char* name;
  bool kitty;
  // Times must not go down from step to step. Two steps may share a time: the clock then stands
  // still between two reads, which is how a control string's introducer and its body can come
  // apart and still belong together.
  std::vector<Step> steps;
};

// GoogleTest finds this through the namespace of Row and uses it to print the parameter. Without
// it a failure would show the raw contents of the struct, escape bytes included, or a plain byte
// dump.
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

// The same for timed rows, so that a failing case is reported by its name and not by its list of
// steps.
void PrintTo(const TimedRow& row, std::ostream* os) {
  *os << row.name;
}

// Names the test of a row of either kind.
constexpr auto rowName = [](const auto& info) { return std::string(info.param.name); };

// The one runner of the timeline tables: each step's bytes arrive once time has passed to its
// moment, and the whole timeline (and, where the step asks, the next deadline) is checked then.
void runSteps(Decoder& d, const std::vector<Step>& steps) {
  // The steps share one decoder and run in order, since a later step relies on the state the
  // earlier ones left. The expectations do not stop the loop, so a failure early in a row is
  // followed by the results of the remaining steps.
  for (const Step& step : steps) {
    // Adds the step's time to any failure inside the loop; without it, failures of different steps
    // in one row would all point at the same source line.
    SCOPED_TRACE(testing::Message() << "at " << step.atMs << " ms");
    // Time has to pass before the bytes go in, so that what falls due at this very moment comes
    // first. With ESC at 0 ms and "c" at 50 ms the advance completes the Esc key and the result is
    // "27:1 99:46"; with "c" at 49 ms the Esc still waits and the result is "+Alt 0:46".
    d.advance(step.atMs);
    // Runs for steps without bytes too, so an empty feed must not count as input. A lone ESC at
    // 100 ms is fed nothing at 149 ms and still has to become a key at 150 ms; if the empty call
    // restarted the delay, that row would fail.
    EXPECT_EQ(d.feed(step.bytes, step.atMs), step.timeline);
    // The mark for no deadline is handled first because -1 is no time to compare with. A step that
    // left the default reaches neither check.
    if (step.deadline == kNoDeadline) {
      EXPECT_FALSE(d.decoder.nextDeadline());
    } else if (step.deadline != kUnchecked) {
      EXPECT_EQ(d.decoder.nextDeadline(), step.deadline);
    }
  }
}

// Rows of bytes that arrive together, without the protocol: every byte is taken, none waits.
class LegacyKeys : public ::testing::TestWithParam<Row> {};

// Everything happens at 0 ms, so no timeout can help a sequence to its end or let a modifier go.
// That is why Ctrl+C is expected as "+Ctrl 3:46" without a closing "-Ctrl": the emulated release
// would come 400 ms later or before a key without Ctrl.
TEST_P(LegacyKeys, ArriveAsTheirBiosPair) {
  Decoder d;
  // The deadline is left unchecked on purpose, because a row with an emulated modifier still has
  // its release ahead while a plain key has nothing to wait for.
  runSteps(d, {{0, std::string(GetParam().bytes), GetParam().timeline}});
  // Also holds for rows that give no key: a dropped sequence must be used up rather than kept, or
  // its remains would be joined to the next bytes.
  EXPECT_EQ(d.decoder.pendingSize(), 0u);
}

// Rows of bytes that arrive together under the kitty protocol, which reports releases itself:
// no emulated timer.
class KittyEvents : public ::testing::TestWithParam<Row> {};

// The missing deadline is checked for each row, also for those that end with a modifier held, such
// as ShiftTab. This is the difference from emulation, where a held modifier brings a 400 ms
// deadline with it.
TEST_P(KittyEvents, FollowTheKeysHeldAndPressed) {
  Decoder d(true);
  runSteps(d, {{0, std::string(GetParam().bytes), GetParam().timeline, kNoDeadline}});
}

// Rows of steps in time. However far time passes after the last, nothing is left waiting and
// no modifier held.
class TimedKeys : public ::testing::TestWithParam<TimedRow> {};

// Plays the steps and then checks that the decoder comes to rest. A row can consist of a single
// unfinished sequence and leave the real check to the end of this test.
TEST_P(TimedKeys, ArriveInTime) {
  Decoder d(GetParam().kitty);
  runSteps(d, GetParam().steps);
  // Lies far beyond the last step of any row, the latest being at 100000 ms, and beyond the delays
  // of 50, 400 and 500 ms that the tables exercise. One jump has to settle a chain of timeouts,
  // such as Alt+Esc completed at 50 ms and its Alt released at 450 ms.
  d.advance(1'000'000);
  // Under the kitty protocol no timer releases a modifier, so a kitty row that presses one must
  // end with its release event. The last step of KittyLoneStartEndsAfterTheQuietTime is there for
  // that.
  EXPECT_EQ(d.decoder.heldFlags(), 0);
  EXPECT_FALSE(d.decoder.nextDeadline());
  EXPECT_EQ(d.decoder.pendingSize(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Legacy input: what xterm, rxvt, the linux console and tmux send without the kitty protocol.

INSTANTIATE_TEST_SUITE_P(
    Ordinary, LegacyKeys,
    ::testing::Values(
        Row{"Enter", "\r", "13:28"}, Row{"Tab", "\t", "9:15"}, Row{"BackspaceDel", "\177", "8:14"},
        Row{"BackspaceBS", "\b", "8:14"}, Row{"ShiftTab", "\033[Z", "0:15"},
        Row{"Space", " ", "32:57"}, Row{"CtrlA", "\001", "+Ctrl 1:30"},
        Row{"CtrlC", "\003", "+Ctrl 3:46"}, Row{"CtrlD", "\004", "+Ctrl 4:32"},
        Row{"CtrlJ", "\n", "+Ctrl 10:36"}, Row{"CtrlP", "\020", "+Ctrl 16:25"},
        Row{"CtrlS", "\023", "+Ctrl 19:31"}, Row{"CtrlT", "\024", "+Ctrl 20:20"},
        Row{"CtrlZ", "\032", "+Ctrl 26:44"}, Row{"CtrlSpace", "\000"sv, "+Ctrl 0:3"},
        Row{"CtrlBackslash", "\034", "+Ctrl 28:43"}, Row{"CtrlBracket", "\035", "+Ctrl 29:27"},
        Row{"CtrlCaret", "\036", "+Ctrl 30:7"}, Row{"CtrlUnderscore", "\037", "+Ctrl 31:12"},
        Row{"CtrlEnterTmux", "\033[13;5u", "+Ctrl 10:28"},
        Row{"CtrlEnterModifyOtherKeys", "\033[27;5;13~", "+Ctrl 10:28"},
        Row{"CtrlTabTmux", "\033[9;5u", "+Ctrl 0:148"},
        Row{"CtrlShiftATmux", "\033[65;6u", "+Ctrl 1:30"}),
    rowName);

// The number after the semicolon is 1 plus the modifier bits: Shift 1, Alt 2, Ctrl 4. So 5 is
// Ctrl, 3 is Alt and 7 is both, where Alt decides the pair: CtrlAltLeft gives 0:155, the same as
// AltLeft. Plain and Ctrl keys carry character 224, Alt keys character 0. Shift neither changes
// the pair nor appears as a press. The rxvt rows put the modifier in the last byte instead: $ for
// Shift, ^ for Ctrl and @ for both.
INSTANTIATE_TEST_SUITE_P(
    Cursor, LegacyKeys,
    ::testing::Values(
        Row{"Up", "\033[A", "224:72"}, Row{"Down", "\033[B", "224:80"},
        Row{"Right", "\033[C", "224:77"}, Row{"Left", "\033[D", "224:75"},
        Row{"UpApplication", "\033OA", "224:72"}, Row{"DownApplication", "\033OB", "224:80"},
        Row{"Home", "\033[H", "224:71"}, Row{"End", "\033[F", "224:79"},
        Row{"HomeApplication", "\033OH", "224:71"}, Row{"EndApplication", "\033OF", "224:79"},
        Row{"HomeLinux", "\033[1~", "224:71"}, Row{"EndLinux", "\033[4~", "224:79"},
        Row{"HomeRxvt", "\033[7~", "224:71"}, Row{"EndRxvt", "\033[8~", "224:79"},
        Row{"Insert", "\033[2~", "224:82"}, Row{"Delete", "\033[3~", "224:83"},
        Row{"PgUp", "\033[5~", "224:73"}, Row{"PgDn", "\033[6~", "224:81"},
        Row{"CtrlLeft", "\033[1;5D", "+Ctrl 224:115"},
        Row{"CtrlRight", "\033[1;5C", "+Ctrl 224:116"}, Row{"CtrlUp", "\033[1;5A", "+Ctrl 224:141"},
        Row{"CtrlDown", "\033[1;5B", "+Ctrl 224:145"},
        Row{"CtrlHome", "\033[1;5H", "+Ctrl 224:119"}, Row{"CtrlEnd", "\033[1;5F", "+Ctrl 224:117"},
        Row{"CtrlPgUp", "\033[5;5~", "+Ctrl 224:132"},
        Row{"CtrlPgDn", "\033[6;5~", "+Ctrl 224:118"}, Row{"CtrlIns", "\033[2;5~", "+Ctrl 224:146"},
        Row{"CtrlDel", "\033[3;5~", "+Ctrl 224:147"}, Row{"AltHome", "\033[1;3H", "+Alt 0:151"},
        Row{"AltUp", "\033[1;3A", "+Alt 0:152"}, Row{"AltPgUp", "\033[5;3~", "+Alt 0:153"},
        Row{"AltLeft", "\033[1;3D", "+Alt 0:155"}, Row{"AltRight", "\033[1;3C", "+Alt 0:157"},
        Row{"AltEnd", "\033[1;3F", "+Alt 0:159"}, Row{"AltDown", "\033[1;3B", "+Alt 0:160"},
        Row{"AltPgDn", "\033[6;3~", "+Alt 0:161"}, Row{"AltIns", "\033[2;3~", "+Alt 0:162"},
        Row{"AltDel", "\033[3;3~", "+Alt 0:163"}, Row{"AltUpEscPrefix", "\033\033[A", "+Alt 0:152"},
        Row{"CtrlAltLeft", "\033[1;7D", "+Ctrl +Alt 0:155"},
        Row{"ShiftLeftPlainCode", "\033[1;2D", "224:75"}, Row{"ShiftLeftRxvt", "\033[d", "224:75"},
        Row{"ShiftUpRxvt", "\033[a", "224:72"}, Row{"CtrlLeftRxvt", "\033Od", "+Ctrl 224:115"},
        Row{"ShiftInsRxvt", "\033[2$", "224:82"}, Row{"CtrlInsRxvt", "\033[2^", "+Ctrl 224:146"},
        Row{"CtrlShiftDelRxvt", "\033[3@", "+Ctrl 224:147"}),
    rowName);

// The scan codes follow fixed steps. F1 to F10 are 59 to 68, and Shift adds 25, Ctrl 35 and Alt
// 45: F5 is 63, with Shift 88 and with Ctrl 98. F11 and F12 are 133 and 134, and there Shift adds
// 2, Ctrl 4 and Alt 6, so Alt+F12 is 140. The numbers in the sequences have gaps, 15 for F5 but 17
// for F6 and 21 for F10 but 23 for F11, so they cannot be turned into keys by one subtraction.
INSTANTIATE_TEST_SUITE_P(
    Function, LegacyKeys,
    ::testing::Values(
        Row{"F1", "\033OP", "0:59"}, Row{"F2", "\033OQ", "0:60"}, Row{"F3", "\033OR", "0:61"},
        Row{"F4", "\033OS", "0:62"}, Row{"F5", "\033[15~", "0:63"}, Row{"F6", "\033[17~", "0:64"},
        Row{"F7", "\033[18~", "0:65"}, Row{"F8", "\033[19~", "0:66"}, Row{"F9", "\033[20~", "0:67"},
        Row{"F10", "\033[21~", "0:68"}, Row{"F11", "\033[23~", "0:133"},
        Row{"F12", "\033[24~", "0:134"}, Row{"F1Vt220", "\033[11~", "0:59"},
        Row{"F4Vt220", "\033[14~", "0:62"}, Row{"F3KittyNew", "\033[13~", "0:61"},
        Row{"F1Csi", "\033[P", "0:59"}, Row{"F3Csi", "\033[R", "0:61"},
        Row{"F1Linux", "\033[[A", "0:59"}, Row{"F5Linux", "\033[[E", "0:63"},
        Row{"ShiftF1", "\033[1;2P", "0:84"}, Row{"CtrlF1", "\033[1;5P", "+Ctrl 0:94"},
        Row{"AltF1", "\033[1;3P", "+Alt 0:104"}, Row{"CtrlF3", "\033[1;5R", "+Ctrl 0:96"},
        Row{"ShiftF5", "\033[15;2~", "0:88"}, Row{"CtrlF5", "\033[15;5~", "+Ctrl 0:98"},
        Row{"AltF10", "\033[21;3~", "+Alt 0:113"}, Row{"ShiftF11", "\033[23;2~", "0:135"},
        Row{"CtrlF12", "\033[24;5~", "+Ctrl 0:138"}, Row{"AltF12", "\033[24;3~", "+Alt 0:140"},
        Row{"ShiftF3Linux", "\033[25~", "0:86"}, Row{"ShiftF10Linux", "\033[34~", "0:93"},
        Row{"CtrlF1Rxvt", "\033[11^", "+Ctrl 0:94"}, Row{"CtrlF1OldSs3", "\033O5P", "+Ctrl 0:94"}),
    rowName);

// ESC and the key come in one call, so the ESC is a prefix and not a key. The character is 0 and
// the scan code is mostly the key's own, but the number row has its own range: keys 2 to 13 become
// 120 to 131, so Alt+1 is 120 and Alt+= is 131. Tab becomes 165. A capital letter gives the same
// pair as the small one, with no Shift reported, and a control byte after the ESC brings Ctrl in
// as well.
INSTANTIATE_TEST_SUITE_P(
    Alt, LegacyKeys,
    ::testing::Values(
        Row{"AltC", "\033c", "+Alt 0:46"}, Row{"AltP", "\033p", "+Alt 0:25"},
        Row{"AltShiftC", "\033C", "+Alt 0:46"}, Row{"Alt1", "\0331", "+Alt 0:120"},
        Row{"Alt9", "\0339", "+Alt 0:128"}, Row{"Alt0", "\0330", "+Alt 0:129"},
        Row{"AltMinus", "\033-", "+Alt 0:130"}, Row{"AltEquals", "\033=", "+Alt 0:131"},
        Row{"AltSemicolon", "\033;", "+Alt 0:39"}, Row{"AltQuote", "\033'", "+Alt 0:40"},
        Row{"AltBacktick", "\033`", "+Alt 0:41"}, Row{"AltBackslash", "\033\\", "+Alt 0:43"},
        Row{"AltComma", "\033,", "+Alt 0:51"}, Row{"AltPeriod", "\033.", "+Alt 0:52"},
        Row{"AltSlash", "\033/", "+Alt 0:53"}, Row{"AltBackspace", "\033\177", "+Alt 0:14"},
        Row{"AltEnter", "\033\r", "+Alt 0:28"}, Row{"AltTab", "\033\t", "+Alt 0:165"},
        Row{"CtrlAltD", "\033\004", "+Ctrl +Alt 0:32"}),
    rowName);

// xterm's default Alt (eightBitInput, no metaSendsEscape) sets the eighth bit of the key's
// character, which a UTF-8 xterm sends as U+0080 to U+00FF. Those code page 437 lacks are Alt
// keys; those it has are typed, as the same bytes may be typed on another layout.
INSTANTIATE_TEST_SUITE_P(EighthBitAlt, LegacyKeys,
                         ::testing::Values(Row{"AltC", "\xc3\xa3", "+Alt 0:46"},
                                           Row{"AltShiftC", "\xc3\x83", "+Alt 0:46"},
                                           Row{"AltP", "\xc3\xb0", "+Alt 0:25"},
                                           Row{"AltU", "\xc3\xb5", "+Alt 0:22"},
                                           Row{"AltX", "\xc3\xb8", "+Alt 0:45"},
                                           Row{"Alt3", "\xc2\xb3", "+Alt 0:122"},
                                           Row{"AltEnter", "\xc2\x8d", "+Alt 0:28"},
                                           Row{"AltEsc", "\xc2\x9b", "+Alt 0:1"},
                                           Row{"CtrlAltD", "\xc2\x84", "+Ctrl +Alt 0:32"},
                                           Row{"AltThenAPlainKey",
                                               "\xc3\xa3"
                                               "a",
                                               "+Alt 0:46 -Alt 97:30"},
                                           Row{"AfterAnEscToo", "\033\xc3\xb0", "+Alt 0:25"},
                                           Row{"AAcuteIsTyped", "\xc3\xa1", "160:0"},
                                           Row{"NTildeIsTyped", "\xc3\xb1", "164:0"},
                                           Row{"PlusMinusIsTyped", "\xc2\xb1", "241:0"},
                                           Row{"AboveU00FFStaysDropped", "\xc4\x83", ""}),
                         rowName);

// The letters p to y after ESC O stand for the digits 0 to 9, so "u" is 5. Case matters, since a
// capital P there is F1. The digits keep their character but have the keypad's scan code: 49:79
// for keypad 1, where the 1 of the number row is 49:2. Enter and divide have scan code 224, which
// tells them from the main Enter (13:28) and slash (47:53).
INSTANTIATE_TEST_SUITE_P(
    Keypad, LegacyKeys,
    ::testing::Values(Row{"Kp0", "\033Op", "48:82"}, Row{"Kp1", "\033Oq", "49:79"},
                      Row{"Kp5", "\033Ou", "53:76"}, Row{"Kp9", "\033Oy", "57:73"},
                      Row{"KpEnter", "\033OM", "13:224"}, Row{"KpMultiply", "\033Oj", "42:55"},
                      Row{"KpPlus", "\033Ok", "43:78"}, Row{"KpMinus", "\033Om", "45:74"},
                      Row{"KpDecimal", "\033On", "46:83"}, Row{"KpDivide", "\033Oo", "47:224"},
                      Row{"KpBegin", "\033[E", "0:76"}),
    rowName);

// A character outside ASCII arrives as its code page 437 byte with scan code 0, so the heart is
// 3:0 and cannot be confused with Ctrl+C, 3:46. Characters the code page lacks vanish, and so do
// malformed bytes, including the overlong form of "/" and an encoded surrogate. A broken character
// must not take its neighbour along: after a lone \xc3 the "a" is still typed and the arrow
// sequence still works.
INSTANTIATE_TEST_SUITE_P(
    Utf8, LegacyKeys,
    ::testing::Values(Row{"EAcute", "\xc3\xa9", "130:0"}, Row{"UUmlaut", "\xc3\xbc", "129:0"},
                      Row{"SharpS", "\xc3\x9f", "225:0"},
                      Row{"AUmlautCapital", "\xc3\x84", "142:0"}, Row{"Half", "\xc2\xbd", "171:0"},
                      Row{"Heart", "\xe2\x99\xa5", "3:0"},
                      Row{"PoundThenA",
                          "\xc2\xa3"
                          "a",
                          "156:0 97:30"},
                      Row{"EuroIsNotInTheCodePage", "\xe2\x82\xac", ""},
                      Row{"CjkIsNotInTheCodePage", "\xe6\x97\xa5", ""},
                      Row{"FourByteEmoji",
                          "\xf0\x9f\x98\x80"
                          "b",
                          "98:48"},
                      Row{"StrayContinuation",
                          "\x80"
                          "a",
                          "97:30"},
                      Row{"InvalidLead", "\xff", ""}, Row{"Overlong", "\xc0\xaf", ""},
                      Row{"Surrogate", "\xed\xa0\x80", ""},
                      Row{"BrokenOffByAscii",
                          "\xc3"
                          "a",
                          "97:30"},
                      Row{"BrokenOffByEscapeSequence", "\xc3\033[A", "224:72"}),
    rowName);

// A sequence is read up to its last byte even when it means nothing, so its digits are not typed
// and the "a" behind it is. The final R needs care because F3 shares it with the cursor report:
// "\033[R" and "\033[1;5R" are F3 in the table of function keys, while "\033[12;40R" and "\033[5R"
// here must give nothing. A paste end without a paste is swallowed in the same way.
INSTANTIATE_TEST_SUITE_P(
    NotKeys, LegacyKeys,
    ::testing::Values(Row{"KittyFlagsReply", "\033[?27u", ""},
                      Row{"DeviceAttributes", "\033[?62;c", ""}, Row{"FocusIn", "\033[I", ""},
                      Row{"FocusOut", "\033[O", ""}, Row{"CursorPosition", "\033[12;40R", ""},
                      Row{"CursorPositionRowOnly", "\033[5R", ""},
                      Row{"SecondaryAttributes", "\033[>1;4000;29c", ""},
                      Row{"UnknownFinal", "\033[99z", ""}, Row{"PrivateMarker", "\033[>2~", ""},
                      Row{"Intermediates", "\033[1 q", ""}, Row{"UnknownNumber", "\033[99~", ""},
                      Row{"UnknownSs3", "\033OZ", ""},
                      Row{"UnknownThenKey",
                          "\033[1;2;3x"
                          "a",
                          "97:30"},
                      Row{"StrayPasteEnd",
                          "\033[201~"
                          "a",
                          "97:30"},
                      Row{"F13", "\033[57376u", ""}, Row{"SuperAlone", "\033[57444u", ""}),
    rowName);

// Every character of the US keyboard comes with its key's scan code, shifted or not.
TEST(LegacyTyping, UsKeyboardRowsGiveTheirScanCodes) {
  struct KeyboardRow {
    // Position i is the same physical key in both strings and in the list of scan codes. The three
    // must have equal length, as the loop below is bounded by the plain string alone.
    std::string_view plain, shifted;
    std::vector<int> scans;
  };
  const KeyboardRow rows[] = {
      {"`1234567890-=", "~!@#$%^&*()_+", {41, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
      {"qwertyuiop[]\\", "QWERTYUIOP{}|", {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 43}},
      {"asdfghjkl;'", "ASDFGHJKL:\"", {30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40}},
      {"zxcvbnm,./", "ZXCVBNM<>?", {44, 45, 46, 47, 48, 49, 50, 51, 52, 53}},
  };
  for (const KeyboardRow& row : rows) {
    for (std::size_t i = 0; i < row.plain.size(); ++i) {
      // Both characters of a key are checked against one scan code: "q" must give 113:16 and "Q"
      // 81:16. Shift is not reported for either, because a plain byte does not carry it.
      for (const char c : {row.plain[i], row.shifted[i]}) {
        SCOPED_TRACE(std::string(1, c));
        // A new decoder for each character keeps the timeline down to the one event that is
        // compared.
        Decoder d;
        EXPECT_EQ(d.feed(std::string(1, c)), std::to_string(static_cast<unsigned char>(c)) + ":" +
                                                 std::to_string(row.scans[i]));
      }
    }
  }
}

// Alt+letter and Ctrl+letter on every letter: character 0 or 1-26, the letter's scan code.
TEST(LegacyTyping, AltAndCtrlLettersUseTheLettersScanCode) {
  // Listed in keyboard order so that the scan codes below line up by index. They run on within a
  // row of keys and jump between rows, from 25 for "p" to 30 for "a" and from 38 for "l" to 44 for
  // "z".
  const std::string_view letters = "qwertyuiopasdfghjklzxcvbnm";
  const int scans[] = {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30, 31, 32,
                       33, 34, 35, 36, 37, 38, 44, 45, 46, 47, 48, 49, 50};
  for (std::size_t i = 0; i < letters.size(); ++i) {
    const char letter = letters[i];
    SCOPED_TRACE(std::string(1, letter));
    Decoder alt;
    // The s suffix makes this a string before the letter is added. On a plain literal, + with a
    // char would move the pointer instead of appending.
    EXPECT_EQ(alt.feed("\033"s + letter), "+Alt 0:" + std::to_string(scans[i]));
    // Comes after the Alt check, so these three letters are still tested with Alt. Only their
    // control bytes 8, 9 and 13 are passed over; "j" stays in, because byte 10 counts as Ctrl+J
    // here.
    if (letter == 'h' || letter == 'i' || letter == 'm') continue;  // Backspace, Tab, Enter
    // A second decoder, since the first still holds its emulated Alt and would put "-Alt" in front
    // of the result.
    Decoder ctrl;
    // Keeps the low five bits, which is how a terminal forms a control byte: "d" is 0x64 and
    // becomes 4, so the expected text is "+Ctrl 4:32". "D" would give the same.
    const int code = letter & 0x1f;
    EXPECT_EQ(ctrl.feed(std::string(1, static_cast<char>(code))),
              "+Ctrl " + std::to_string(code) + ":" + std::to_string(scans[i]));
  }
}

// Ctrl+H, Ctrl+I and Ctrl+M are the same bytes as Backspace, Tab and Enter: no Ctrl with them.
TEST(LegacyTyping, BackspaceTabAndEnterBytesCarryNoCtrl) {
  Decoder d;
  // The leading \004 leaves Ctrl held, which makes the rest a real check: the Backspace byte must
  // release Ctrl first although no time has passed, and none of the three keys may press it again.
  EXPECT_EQ(d.feed("\004\b\t\r"), "+Ctrl 4:32 -Ctrl 8:14 9:15 13:28");
}

TEST(LegacyReplies, AreRecordedAndNeverKeys) {
  Decoder d;
  // Before a reply there is no value at all, which is not the same as flags of 0. The next check
  // but one depends on that difference.
  EXPECT_FALSE(d.decoder.kittyFlagsReply());
  EXPECT_FALSE(d.decoder.deviceAttributesSeen());
  // The replies end in "u" and "c" and have a letter directly on either side, so the check shows
  // both that the final byte is not typed and that the letter after it is not lost.
  EXPECT_EQ(d.feed("a\033[?0ub\033[?62;cc"), "97:30 98:48 99:46");
  // The terminal answered with no flags set. This must count as an answer, unlike the state before
  // the reply.
  EXPECT_EQ(d.decoder.kittyFlagsReply(), 0);
  EXPECT_TRUE(d.decoder.deviceAttributesSeen());
  // A later reply replaces the earlier one, so the value stands for the latest answer and not for
  // the first.
  d.feed("\033[?11u");
  EXPECT_EQ(d.decoder.kittyFlagsReply(), 11);
}

// The two facts are kept apart: an attributes reply must neither set the flags nor stand in for
// them. A caller can thus tell a terminal that answered only the attributes query from one that
// has not answered anything yet.
TEST(LegacyReplies, TmuxDeviceAttributesAloneLeaveTheFlagsUnanswered) {
  Decoder d;
  EXPECT_EQ(d.feed("\033[?1;2c"), "");
  EXPECT_TRUE(d.decoder.deviceAttributesSeen());
  EXPECT_FALSE(d.decoder.kittyFlagsReply());
}

// ---------------------------------------------------------------------------------------------
// Bracketed paste: the text inside is typed as it stands, sequences included.

INSTANTIATE_TEST_SUITE_P(
    Paste, LegacyKeys,
    ::testing::Values(
        Row{"TextInsideIsLiteralKeys", "\033[200~a\033[A\004\033[201~b",
            "97:30 27:1 91:26 65:30 4:32 98:48"},
        Row{"LineEndsAreEnterOnce", "\033[200~a\r\nb\nc\rd\033[201~",
            "97:30 13:28 98:48 13:28 99:46 13:28 100:32"},
        Row{"Utf8InsideBecomesCodePageBytes", "\033[200~\xc3\xa9\xe2\x82\xac\033[201~", "130:0"},
        Row{"PastedTextReleasesAnEmulatedModifier", "\004\033[200~x\033[201~",
            "+Ctrl 4:32 -Ctrl 120:45"},
        Row{"EscThatBeginsNoMarkerIsText", "\033[200~\033[2x\033[201~", "27:1 91:26 50:3 120:45"},
        Row{"TextLikeAStartMarkerIsText", "\033[200~\033[2001~\033[201~",
            "27:1 91:26 50:3 48:11 48:11 49:2 126:41"},
        // The paste before lost its end: the new one begins, its marker unseen.
        Row{"StartMarkerInsideAPasteIsSwallowed", "\033[200~a\033[200~b\033[201~\004",
            "97:30 98:48 +Ctrl 4:32"},
        // Pasted text is text: a character code page 437 lacks is dropped, never an Alt key.
        Row{"PastedEighthBitCharacterIsNoAltKey", "\033[200~\xc3\xa3x\xc3\xb0\033[201~", "120:45"}),
    rowName);

// ---------------------------------------------------------------------------------------------
// Modifier-hold emulation without the protocol.

INSTANTIATE_TEST_SUITE_P(
    Emulation, TimedKeys,
    ::testing::Values(
        TimedRow{"ModifierIsPressedOnceBeforeTheKeysThatCarryIt",
                 false,
                 {{0, "\004\024\033[1;5D", "+Ctrl 4:32 20:20 224:115"}}},
        // The modifier is released before the next plain key.
        TimedRow{"ReleasedAfterCtrlByte", false, {{0, "\004a", "+Ctrl 4:32 -Ctrl 97:30"}}},
        TimedRow{"ReleasedAfterAltPrefix", false, {{0, "\033cx", "+Alt 0:46 -Alt 120:45"}}},
        TimedRow{
            "ReleasedAfterCsiModifier", false, {{0, "\033[3;3~\033[B", "+Alt 0:163 -Alt 224:80"}}},
        TimedRow{"ReleasedCtrlThenAlt", false, {{0, "\004\033c", "+Ctrl 4:32 -Ctrl +Alt 0:46"}}},
        TimedRow{"ReleasedBothThenCtrlOnly",
                 false,
                 {{0, "\033[1;7D\033[1;5D", "+Ctrl +Alt 0:155 -Alt 224:115"}}},
        TimedRow{"ShiftIsNotEmulated", false, {{0, "\004\033[1;2D", "+Ctrl 4:32 -Ctrl 224:75"}}},
        TimedRow{"ModifierIsReleased400MsAfterTheLastKeyThatCarriedIt",
                 false,
                 {{1000, "\004", "+Ctrl 4:32", 1400},
                  {1399, "", "+Ctrl 4:32"},
                  {1400, "", "+Ctrl 4:32 -Ctrl", kNoDeadline}}},
        TimedRow{"EachKeyThatCarriesTheModifierRestartsTheTimer",
                 false,
                 {{0, "\004", "+Ctrl 4:32"},
                  {300, "\024", "+Ctrl 4:32 20:20"},
                  {699, "", "+Ctrl 4:32 20:20", 700},
                  {700, "", "+Ctrl 4:32 20:20 -Ctrl"}}},
        TimedRow{"KeyAfterTheTimerPressesAgain",
                 false,
                 {{0, "\004", "+Ctrl 4:32"}, {500, "\004", "+Ctrl 4:32 -Ctrl +Ctrl 4:32"}}},
        TimedRow{"TimedOutEscReleasesTheModifierBeforeIt",
                 false,
                 {{0, "\004", "+Ctrl 4:32"},
                  {10, "\033", "+Ctrl 4:32"},
                  {60, "", "+Ctrl 4:32 -Ctrl 27:1", kNoDeadline}}},
        // Alt+Esc is complete at 50 ms; its Alt is let go 400 ms later, within the same far
        // advance.
        TimedRow{"KeyCompletedByTimeoutStartsItsTimerWhenItHappened",
                 false,
                 {{0, "\033\033", ""}, {50, "", "+Alt 0:1", 450}}},
        TimedRow{"KeyCompletedByTimeoutIsReleasedInTheSameFarAdvance",
                 false,
                 {{0, "\033\033", ""}, {10000, "", "+Alt 0:1 -Alt", kNoDeadline}}},
        TimedRow{"FocusOutReleasesEverything",
                 false,
                 {{0, "\033[1;7D\033[O", "+Ctrl +Alt 0:155 -Ctrl -Alt", kNoDeadline}}}),
    rowName);

// ---------------------------------------------------------------------------------------------
// The lone Esc and sequences that arrive in pieces.

INSTANTIATE_TEST_SUITE_P(
    EscapeTiming, TimedKeys,
    ::testing::Values(
        TimedRow{"LoneEscIsAKeyAfter50Ms",
                 false,
                 {{100, "\033", "", 150}, {149, "", ""}, {150, "", "27:1", kNoDeadline}}},
        TimedRow{"BytesWithinTheDelayContinueTheSequence",
                 false,
                 {{0, "\033", ""}, {30, "[A", "224:72", kNoDeadline}}},
        TimedRow{"DelayCountsFromTheLastByte",
                 false,
                 {{0, "\033", ""}, {40, "[1;", "", 90}, {89, "5D", "+Ctrl 224:115"}}},
        // What a timeout leaves: nothing waits then but the release of an emulated Alt.
        TimedRow{"TimeoutLeavesAltEsc",
                 false,
                 {{0, "\033\033", ""}, {49, "", ""}, {50, "", "+Alt 0:1", 450}}},
        TimedRow{"TimeoutLeavesAltBracket",
                 false,
                 {{0, "\033[", ""}, {49, "", ""}, {50, "", "+Alt 0:26", 450}}},
        TimedRow{"TimeoutLeavesAltO",
                 false,
                 {{0, "\033O", ""}, {49, "", ""}, {50, "", "+Alt 0:24", 450}}},
        TimedRow{"UnfinishedCsiIsDropped",
                 false,
                 {{0, "\033[1;5", ""}, {49, "", ""}, {50, "", "", kNoDeadline}}},
        TimedRow{"UnfinishedSs3IsDropped",
                 false,
                 {{0, "\033O5", ""}, {49, "", ""}, {50, "", "", kNoDeadline}}},
        TimedRow{"UnfinishedLinuxFunctionIsDropped",
                 false,
                 {{0, "\033[[", ""}, {49, "", ""}, {50, "", "", kNoDeadline}}},
        TimedRow{"UnfinishedUtf8IsDropped",
                 false,
                 {{0, "\xe2\x82", ""}, {49, "", ""}, {50, "", "", kNoDeadline}}},
        TimedRow{"AltWithUnfinishedUtf8IsDropped",
                 false,
                 {{0, "\033\xc3", ""}, {49, "", ""}, {50, "", "", kNoDeadline}}},
        TimedRow{
            "TwoEscKeysApart",
            false,
            {{0, "\033", ""}, {50, "", "27:1"}, {100, "\033", "27:1"}, {150, "", "27:1 27:1"}}},
        // ESC ESC [ A is Alt+Up (rxvt); ESC ESC x is Alt+Esc and then x.
        TimedRow{"EscEscThenASequenceIsAltWithIt", false, {{0, "\033\033[A", "+Alt 0:152"}}},
        TimedRow{"EscEscThenALetterIsAltEscAndTheLetter",
                 false,
                 {{0, "\033\033x", "+Alt 0:1 -Alt 120:45"}}},
        TimedRow{"ThreeEscsAreAltEscAndEsc",
                 false,
                 {{0, "\033\033\033", "+Alt 0:1"}, {50, "", "+Alt 0:1 -Alt 27:1"}}}),
    rowName);

// Alt keys as the card editor's line menu meets them: an Esc prefix only within the Esc delay,
// Alt seen held before the key, and the emulated Alt let go 400 ms after the last key with it.
INSTANTIATE_TEST_SUITE_P(
    Alt, TimedKeys,
    ::testing::Values(
        TimedRow{"EscThenCWithinTheDelayIsAltC", false, {{0, "\033", ""}, {49, "c", "+Alt 0:46"}}},
        TimedRow{"EscThenPWithinTheDelayIsAltP", false, {{0, "\033", ""}, {30, "p", "+Alt 0:25"}}},
        TimedRow{
            "EscThenCAfterTheDelayIsEscAndC", false, {{0, "\033", ""}, {50, "c", "27:1 99:46"}}},
        TimedRow{"LoneEscIsEsc", false, {{0, "\033", ""}, {49, "", ""}, {50, "", "27:1"}}},
        TimedRow{"AltDelXterm",
                 false,
                 {{0, "\033[3;3~", "+Alt 0:163"},
                  {399, "", "+Alt 0:163"},
                  {400, "", "+Alt 0:163 -Alt"}}},
        TimedRow{"AltInsXterm", false, {{0, "\033[2;3~", "+Alt 0:162"}}},
        TimedRow{"AltReleased400MsAfterTheLastKeyWithIt",
                 false,
                 {{0, "\033c", "+Alt 0:46"},
                  {300, "\033[3;3~", "+Alt 0:46 0:163"},
                  {699, "", "+Alt 0:46 0:163"},
                  {700, "", "+Alt 0:46 0:163 -Alt"}}},
        TimedRow{"KittyAltCHeldAsLongAsTheTerminalSays",
                 true,
                 {{0, "\033[57443u", "+Alt"},
                  {100, "\033[99;3u", "+Alt 0:46"},
                  {150, "\033[99;3:3u", "+Alt 0:46"},
                  {1000, "\033[57443;3:3u", "+Alt 0:46 -Alt"}}}),
    rowName);

// A paste start whose end never comes: paste mode lasts until no byte came for the quiet time,
// and an end marker that comes later is swallowed. Ctrl+D (0x04) shows which mode a byte met:
// pasted it is the character alone, as a key it comes with Ctrl.
INSTANTIATE_TEST_SUITE_P(
    Paste, TimedKeys,
    ::testing::Values(
        TimedRow{"LoneStartEndsAfterTheQuietTime",
                 false,
                 {{0, "\033[200~", ""}, {499, "\004", "4:32"}, {999, "\004", "4:32 +Ctrl 4:32"}}},
        TimedRow{"QuietTimeCountsFromTheLastByte",
                 false,
                 {{0, "\033[200~a", "97:30"},
                  {400, "\004", "97:30 4:32"},
                  {899, "\004", "97:30 4:32 4:32"},
                  {1399, "\004", "97:30 4:32 4:32 +Ctrl 4:32"}}},
        TimedRow{"EndMarkerAfterTheQuietTimeIsSwallowed",
                 false,
                 {{0, "\033[200~a", "97:30"}, {600, "\033[201~\004", "97:30 +Ctrl 4:32"}}},
        TimedRow{"EndMarkerSplitByAPauseIsStillFound",
                 false,
                 {{0, "\033[200~x\033[20", "120:45"}, {300, "1~\004", "120:45 +Ctrl 4:32"}}},
        TimedRow{"PartOfAnEndMarkerLeftAtTheQuietTimeIsDropped",
                 false,
                 {{0, "\033[200~x\033[2", "120:45"},
                  {499, "", "120:45"},
                  {500, "\004", "120:45 +Ctrl 4:32"}}},
        TimedRow{"EndMarkerSplitAcrossReadsIsFound",
                 false,
                 {{0, "\033[200~x\033[20", "120:45"}, {0, "1~y", "120:45 121:21"}}},
        TimedRow{"NextDeadlineIsTheEndOfTheQuietTime",
                 false,
                 {{100, "\033[200~", "", 100 + KeyDecoder::kQuietMs},
                  {300, "a", "97:30", 300 + KeyDecoder::kQuietMs},
                  {300 + KeyDecoder::kQuietMs, "", "97:30", kNoDeadline},
                  {900, "\004", "97:30 +Ctrl 4:32"}}},
        TimedRow{"KittyLoneStartEndsAfterTheQuietTime",
                 true,
                 {{0, "\033[200~", ""},
                  {100, "\033[100;5u", "27:1 91:26 49:2 48:11 48:11 59:39 53:6 117:22"},
                  {600, "\033[100;5u", "27:1 91:26 49:2 48:11 48:11 59:39 53:6 117:22 +Ctrl 4:32"},
                  {700, "\033[57442;5:3u",
                   "27:1 91:26 49:2 48:11 48:11 59:39 53:6 117:22 +Ctrl "
                   "4:32 -Ctrl"}}}),
    rowName);

// A real paste comes in reads a few milliseconds apart: all of it is text, control bytes too.
TEST(BracketedPaste, LargePasteInManyReadsIsTypedWhole) {
  // The text has 498 lines of 255 letters, a Ctrl+D byte and an Enter, 127986 bytes in all. It
  // must stay below kMaxPaste, or the rest would be read as keys and its Ctrl+D bytes would press
  // Ctrl.
  std::string text;
  for (int line = 0; line < 498; ++line) text += std::string(255, 'x') + "\004\r";
  // The Ctrl+D byte behind the end marker is the probe: it must arrive as a key with Ctrl, which
  // proves that the paste was closed by its marker.
  const std::string stream = "\033[200~" + text + "\033[201~\004";
  Decoder d;
  std::int64_t now = 0;
  // With its markers the stream fills 32 reads, the last at 620 ms. That is longer than the 500 ms
  // quiet time but made of 20 ms gaps, so the paste survives only if the quiet time is counted
  // from the latest bytes and not from the start.
  for (std::size_t at = 0; at < stream.size(); at += 4096, now += 20) {
    d.advance(now);
    // Calls the decoder directly, because the wrapper's feed would write out the whole growing
    // timeline after each read just to throw it away.
    d.decoder.feed(std::string_view(stream).substr(at, 4096), now);
  }
  const std::deque<KeyEvent>& timeline = d.bios.timeline();
  // Each pasted byte gives exactly one keystroke, and the probe adds two events, the press of Ctrl
  // and its key. It is an assertion that stops the test because the checks below reach back from
  // the end.
  ASSERT_EQ(timeline.size(), text.size() + 2);
  // The text holds 498 Ctrl+D bytes; had one of them been taken for a key, Ctrl would be pressed
  // more than once.
  EXPECT_EQ(std::count(timeline.begin(), timeline.end(), KeyEvent::press(kShiftCtrl)), 1);
  EXPECT_EQ(timeline[timeline.size() - 2], KeyEvent::press(kShiftCtrl));
  EXPECT_EQ(timeline.back(), KeyEvent::keystroke({4, 32}));
}

// So many bytes without the end: the paste is over, and what follows is keys again.
TEST(BracketedPaste, EndsAtTheSizeLimit) {
  // Each case ends in two Ctrl+D bytes, which show on which side of the limit a byte fell: pasted
  // it is 4:32 alone, as a key it comes after a press of Ctrl.
  struct Case {
    std::size_t pasted;  // letters after the start marker, then two Ctrl+D bytes
    const char* tail;    // the last four events
  };
  // The start marker does not count towards the limit. With kMaxPaste - 1 letters the first Ctrl+D
  // is the last pasted byte and the second is a key. With kMaxPaste letters the paste is already
  // full, so both are keys, and Ctrl is pressed once for the two.
  const Case cases[] = {
      {KeyDecoder::kMaxPaste - 1, "97:30 4:32 +Ctrl 4:32"},  // byte kMaxPaste is the last pasted
      {KeyDecoder::kMaxPaste, "97:30 +Ctrl 4:32 4:32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pasted);
    Decoder d;
    // Everything comes in one call at 0 ms, so it is the size and not the quiet time that ends the
    // paste, and the mode has to change in the middle of a read.
    d.feed("\033[200~" + std::string(c.pasted, 'a') + "\004\004", 0);
    const std::deque<KeyEvent>& timeline = d.bios.timeline();
    // Stops the test on a short timeline, where going back four places from the end would leave
    // the container.
    ASSERT_GE(timeline.size(), 4u);
    EXPECT_EQ(describe(std::deque<KeyEvent>(timeline.end() - 4, timeline.end())), c.tail);
  }
}

// ---------------------------------------------------------------------------------------------
// Control strings (OSC, DCS, APC, PM, SOS) are swallowed up to BEL (OSC) or ST (ESC \). Without
// the kitty protocol their introducers are also Alt keys (ESC P is Alt+Shift+P): a control string
// begins only when the byte after the introducer can begin one and came with it, before the clock
// moved on. With the protocol no key sends ESC and a letter: the introducer alone begins one.
INSTANTIATE_TEST_SUITE_P(
    ControlStrings, TimedKeys,
    ::testing::Values(
        TimedRow{"OscToBel", false, {{0, "\033]11;rgb:0000/0000/0000\007a", "97:30"}}},
        TimedRow{"OscToSt", false, {{0, "\033]10;rgb:ffff/ffff/ffff\033\\a", "97:30"}}},
        TimedRow{"DcsSettingReply", false, {{0, "\033P1$r0m\033\\a", "97:30"}}},
        TimedRow{"DcsCapabilityReply", false, {{0, "\033P1+r544e=787465726d\033\\a", "97:30"}}},
        TimedRow{"DcsVersionReply", false, {{0, "\033P>|term(1.2)\033\\a", "97:30"}}},
        TimedRow{"DcsUnitIdReply", false, {{0, "\033P!|00000000\033\\a", "97:30"}}},
        TimedRow{"Apc", false, {{0, "\033_1;x\033\\a", "97:30"}}},
        TimedRow{"Pm", false, {{0, "\033^0;x\033\\a", "97:30"}}},
        TimedRow{"Sos", false, {{0, "\033X0 x\033\\a", "97:30"}}},
        TimedRow{
            "EveryByteInsideIsSwallowed", false, {{0, "\033]0;\004\r\xc3\xa9\033\\a", "97:30"}}},
        TimedRow{"BelEndsOnlyAnOsc", false, {{0, "\033P1\007a\033\\b", "98:48"}}},
        TimedRow{"CancelEndsAString", false, {{0, "\033P1\030a\033]0\032b", "97:30 98:48"}}},
        TimedRow{"EscOfAnotherSequenceEndsAString", false, {{0, "\033]0;t\033[A", "224:72"}}},
        TimedRow{"EscThenALetterEndsAString", false, {{0, "\033]0;t\033c", "+Alt 0:46"}}},
        TimedRow{"StSplitAcrossReads", false, {{0, "\033]11;x\033", ""}, {100, "\\a", "97:30"}}},
        TimedRow{"BodyInTheNextReadOfTheSameMillisecond",
                 false,
                 {{0, "\033]", ""}, {0, "11;x\007a", "97:30"}}},
        TimedRow{"UnendedStringGivesUpAfterTheQuietTime",
                 false,
                 {{0, "\033]11;", ""}, {499, "\004", ""}, {999, "\004", "+Ctrl 4:32"}}},
        // The same introducers typed as Alt keys.
        TimedRow{"AltShiftPAlone", false, {{0, "\033P", ""}, {1, "", "+Alt 0:25"}}},
        TimedRow{"AltShiftXAlone", false, {{0, "\033X", ""}, {1, "", "+Alt 0:45"}}},
        TimedRow{"AltBracketAlone", false, {{0, "\033]", ""}, {1, "", "+Alt 0:27"}}},
        TimedRow{"AltUnderscoreAlone", false, {{0, "\033_", ""}, {1, "", "+Alt 0:130"}}},
        TimedRow{"AltCaretAlone", false, {{0, "\033^", ""}, {1, "", "+Alt 0:125"}}},
        TimedRow{"AltShiftPThenADigitInTheNextRead",
                 false,
                 {{0, "\033P", ""}, {1, "1", "+Alt 0:25 -Alt 49:2"}}},
        TimedRow{"AltShiftPThenALetter", false, {{0, "\033Pa", "+Alt 0:25 -Alt 97:30"}}},
        TimedRow{"AltShiftPThenASpace", false, {{0, "\033P ", "+Alt 0:25 -Alt 32:57"}}},
        TimedRow{
            "AltShiftPTwice", false, {{0, "\033P\033P", "+Alt 0:25"}, {1, "", "+Alt 0:25 0:25"}}},
        TimedRow{"AltShiftPThenAnArrow", false, {{0, "\033P\033[A", "+Alt 0:25 -Alt 224:72"}}},
        TimedRow{"AltBracketThenEnter", false, {{0, "\033]\r", "+Alt 0:27 -Alt 13:28"}}},
        TimedRow{"AltShiftPThenAnAccent", false, {{0, "\033P\xc3\xa9", "+Alt 0:25 -Alt 130:0"}}},
        // With the kitty protocol.
        TimedRow{"NextDeadlineIsTheClockMovingOnThenTheQuietTime",
                 false,
                 {{100, "\033P", "", 101},  // Alt+Shift+P once the clock moves on
                  {100, "1$r", "", 100 + KeyDecoder::kQuietMs},
                  {100 + KeyDecoder::kQuietMs, "", "", kNoDeadline}}},
        // After so many bytes the string is given up and the bytes are keys again; an ST that
        // straddles the limit still ends the string.
        TimedRow{"BelAtTheLimit",
                 false,
                 {{0, "\033]1" + std::string(KeyDecoder::kMaxControlString - 2, 'x') + "\007z",
                   "122:44"}}},
        TimedRow{"StAtTheLimit",
                 false,
                 {{0, "\033]1" + std::string(KeyDecoder::kMaxControlString - 2, 'x') + "\033\\z",
                   "122:44"}}},
        TimedRow{
            "LetterAtTheLimitIsTheLastSwallowed",
            false,
            {{0, "\033]1" + std::string(KeyDecoder::kMaxControlString - 2, 'x') + "yz", "122:44"}}},
        TimedRow{"KittyIntroducerAloneBeginsAString",
                 true,
                 {{0, "\033P", ""}, {1, "", ""}, {100, "q\033\\\033[97u", "97:30"}}},
        TimedRow{"KittyGraphicsReply", true, {{0, "\033_Gi=1;OK\033\\\033[97u", "97:30"}}},
        TimedRow{"KittyOsc", true, {{0, "\033]11;rgb:0/0/0\007\033[97u", "97:30"}}},
        TimedRow{"KittyUnendedStringGivesUpAfterTheQuietTime",
                 true,
                 {{0, "\033P", ""}, {500, "\033[97u", "97:30"}}}),
    rowName);

// A long control string is swallowed in whatever reads it comes, and nothing of it is kept.
TEST(ControlStrings, TenKilobyteOscIsSwallowedWithNothingKept) {
  // The string is 10248 bytes long and takes three reads, so two of them end in the middle of it.
  // It has to be shorter than kMaxControlString, or the letters past the limit would be typed.
  const std::string osc = "\033]52;c;" + std::string(10 * 1024, 'Q') + "\007";
  for (const bool kitty : {false, true}) {
    SCOPED_TRACE(kitty);
    Decoder d(kitty);
    std::int64_t now = 0;
    for (std::size_t at = 0; at < osc.size(); at += 4096, now += 20) {
      d.advance(now);
      d.decoder.feed(std::string_view(osc).substr(at, 4096), now);
      // Checked after each read, also while the string is still open: its body is dropped as it
      // arrives, so the string's length does not decide how much memory the decoder needs.
      EXPECT_EQ(d.decoder.pendingSize(), 0u);
    }
    // Shows that the string ended at its BEL and the next key gets through. The letter is written
    // the way each mode sends it, as CSI u under the protocol and as a plain byte without it.
    EXPECT_EQ(d.feed(kitty ? "\033[97u" : "a", now), "97:30");
  }
}

// A sequence cut anywhere gives the same keys as in one piece.
TEST(SplitSequences, GiveTheSameKeysWhereverTheyAreCut) {
  // The streams end in different ways: fixed final bytes, UTF-8, pastes, replies, key events and
  // control strings. None contains a zero byte, since a view made from a plain literal would stop
  // there and the rest would go untested.
  const std::string_view streams[] = {
      "\033[1;5D",
      "\033[3;3~",
      "\033OP",
      "\033[[A",
      "\033c",
      "\xc3\xa9\xe2\x99\xa5\xf0\x9f\x98\x80x",
      "\033[200~a\r\nb\033[201~c",
      "\033[?27u\033[?62;c",
      "\033[57442u\033[100;5u\033[100;5:3u\033[57442;5:3u",
      "\033[97;2;65u",
      "\033]11;rgb:0/0/0\007\033P1$r0m\033\\x\033_1\033\\",
      "\033[200~a\033[200~b\033[201~\004",
  };
  // Each stream runs in both modes, even where it belongs to one of them. What it gives is taken
  // from an uncut run, so this test only shows that cutting changes nothing; the tables say which
  // keys are right.
  for (const bool kitty : {false, true}) {
    for (const std::string_view stream : streams) {
      Decoder whole(kitty);
      const std::string expected = whole.feed(stream);
      // Starts at 1 and stops before the full length, so neither piece is empty.
      for (std::size_t cut = 1; cut < stream.size(); ++cut) {
        SCOPED_TRACE(testing::Message() << "kitty " << kitty << " cut " << cut << " of "
                                        << testing::PrintToString(std::string(stream)));
        Decoder split(kitty);
        split.feed(stream.substr(0, cut), 0);
        // The second piece comes 10 ms later, inside the 50 ms Esc delay, and without an advance
        // in between. That matters for the stream that starts with ESC ]: an advance after a cut
        // behind those two bytes would turn them into Alt+], whereas feeding straight on lets the
        // control string begin.
        split.feed(stream.substr(cut), 10);
        EXPECT_EQ(split.timeline(), expected);
        // Needed beside the timeline, because a stream made of replies gives no keys: its timeline
        // is empty in both runs even if a cut made the decoder lose the reply.
        EXPECT_EQ(split.decoder.kittyFlagsReply(), whole.decoder.kittyFlagsReply());
        EXPECT_EQ(split.decoder.deviceAttributesSeen(), whole.decoder.deviceAttributesSeen());
      }
    }
  }
}

// All calls use 0 ms, so the sequence is completed by bytes alone. Waiting bytes must show in
// pendingSize and not in the timeline; otherwise the "5" could be typed before the "D" makes the
// whole thing Ctrl+Left.
TEST(SplitSequences, NothingComesOutOfAnUnfinishedSequence) {
  Decoder d;
  EXPECT_EQ(d.feed("\033[1;"), "");
  EXPECT_GT(d.decoder.pendingSize(), 0u);
  EXPECT_EQ(d.feed("5"), "");
  EXPECT_EQ(d.feed("D"), "+Ctrl 224:115");
  EXPECT_EQ(d.decoder.pendingSize(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Robustness

TEST(Robustness, OverLongSequenceIsConsumedWholeAndDropped) {
  Decoder d;
  // 10003 bytes: the introducer, 10000 digits and the final "u". The first half ends among the
  // digits, so the decoder has to give up on the sequence before it has seen its end.
  const std::string longSequence = "\033[" + std::string(10000, '1') + "u";
  d.feed(longSequence.substr(0, 5000));
  // The bytes kept are bounded however long the sequence grows.
  EXPECT_LE(d.decoder.pendingSize(), KeyDecoder::kMaxPending);
  // The decoder must remember across the two calls that it is still inside the oversized sequence.
  // Had it merely emptied its buffer, the remaining 5002 digits would be typed as 49:2 before the
  // "a".
  EXPECT_EQ(d.feed(longSequence.substr(5000) + "a"), "97:30");
  EXPECT_EQ(d.decoder.pendingSize(), 0u);
}

// A timeout also ends the skipping of an oversized sequence, so the "1" at 60 ms is a key again. A
// control byte breaks off a sequence and still counts as a key itself. What was cut off decides
// the rest: with parameters it is dropped, but a bare ESC [ can be typed as Alt+[ and gives 0:26.
// The rows named FarAdvance leave the work to the runner's last jump in time. In the modifier rows
// the later "x" shows that nothing was held.
INSTANTIATE_TEST_SUITE_P(
    Robustness, TimedKeys,
    ::testing::Values(
        TimedRow{"OverLongSequenceCutOffByTimeIsDropped",
                 false,
                 {{0, "\033[" + std::string(1000, ';'), ""}, {50, "", ""}, {60, "1", "49:2"}}},
        TimedRow{"ControlByteInsideASequenceEndsIt", false, {{0, "\033[1;\004", "+Ctrl 4:32"}}},
        TimedRow{"ControlByteAfterABareCsiEndsIt", false, {{0, "\033[\r", "+Alt 0:26 -Alt 13:28"}}},
        // However far time passes, nothing is left pending (the runner checks).
        TimedRow{"FarAdvanceAfterAnEsc", false, {{0, "\033", ""}}},
        TimedRow{"FarAdvanceAfterAnUnfinishedCsi", false, {{0, "\033[12", ""}}},
        TimedRow{"FarAdvanceAfterAnSs3", false, {{0, "\033O", ""}}},
        TimedRow{"FarAdvanceAfterAnUnfinishedCharacter", false, {{0, "\xf0\x9f", ""}}},
        TimedRow{"FarAdvanceAfterACtrlKey", false, {{0, "\004", "+Ctrl 4:32"}}},
        TimedRow{"FarAdvanceAfterAPasteWithPartOfItsEnd", false, {{0, "\033[200~\033[20", ""}}},
        // A modifier's own event means something only under the protocol: without it nothing
        // would ever let the modifier go.
        TimedRow{"LeftShiftEventWithoutTheProtocolHoldsNothing",
                 false,
                 {{0, "\033[57441u", ""}, {10, "x", "120:45"}}},
        TimedRow{"LeftCtrlEventWithoutTheProtocolHoldsNothing",
                 false,
                 {{0, "\033[57442u", ""}, {10, "x", "120:45"}}},
        TimedRow{"AltEventWithoutTheProtocolHoldsNothing",
                 false,
                 {{0, "\033[57443;3u", ""}, {10, "x", "120:45"}}}),
    rowName);

// ---------------------------------------------------------------------------------------------
// The kitty keyboard protocol, flags 27 (and 11, 15 where the bytes differ), as kitty 0.26.5
// sends them.

INSTANTIATE_TEST_SUITE_P(
    Observed, KittyEvents,
    ::testing::Values(
        Row{"CtrlDownUp", "\033[57442u\033[57442;5:3u", "+Ctrl -Ctrl"},
        Row{"RightCtrlDownUp", "\033[57448u\033[57448;5:3u", "+Ctrl -Ctrl"},
        Row{"AltDownUp", "\033[57443u\033[57443;3:3u", "+Alt -Alt"},
        Row{"RightAltDownUp", "\033[57449u\033[57449;3:3u", "+Alt -Alt"},
        Row{"CtrlAlt", "\033[57442u\033[57443;5u\033[57443;7:3u\033[57442;5:3u",
            "+Ctrl +Alt -Alt -Ctrl"},
        Row{"CtrlD", "\033[57442u\033[100;5u\033[100;5:3u\033[57442;5:3u", "+Ctrl 4:32 -Ctrl"},
        Row{"AltC", "\033[57443u\033[99;3u\033[99;3:3u\033[57443;3:3u", "+Alt 0:46 -Alt"},
        Row{"AltDelete", "\033[57443u\033[3;3~\033[3;3:3~\033[57443;3:3u", "+Alt 0:163 -Alt"},
        Row{"CtrlLeft", "\033[57442u\033[1;5D\033[1;5:3D\033[57442;5:3u", "+Ctrl 224:115 -Ctrl"},
        Row{"ShiftA11", "\033[57441u\033[97;2u\033[97;2:3u\033[57441;2:3u",
            "+LShift 65:30 -LShift"},
        Row{"ShiftA15", "\033[57441u\033[97:65;2u\033[97;2:3u\033[57441;2:3u",
            "+LShift 65:30 -LShift"},
        Row{"ShiftA27", "\033[57441u\033[97;2;65u\033[97;2:3u\033[57441;2:3u",
            "+LShift 65:30 -LShift"},
        Row{"Esc", "\033[27u\033[27;1:3u", "27:1"}, Row{"Down", "\033[B\033[1;1:3B", "224:80"},
        Row{"DownHeld", "\033[B\033[1;1:2B\033[1;1:2B\033[1;1:3B", "224:80 224:80 224:80"},
        Row{"F1", "\033[P\033[1;1:3P", "0:59"}, Row{"F3Old", "\033[R\033[1;1:3R", "0:61"},
        Row{"F5", "\033[15~\033[15;1:3~", "0:63"}, Row{"Home", "\033[H\033[1;1:3H", "224:71"},
        Row{"End", "\033[F\033[1;1:3F", "224:79"}, Row{"Insert", "\033[2~\033[2;1:3~", "224:82"},
        Row{"PgUp", "\033[5~\033[5;1:3~", "224:73"}, Row{"Enter", "\033[13u\033[13;1:3u", "13:28"},
        Row{"Tab", "\033[9u\033[9;1:3u", "9:15"},
        Row{"Backspace", "\033[127u\033[127;1:3u", "8:14"},
        Row{"A11", "\033[97u\033[97;1:3u", "97:30"},
        Row{"A27", "\033[97;;97u\033[97;1:3u", "97:30"},
        Row{"CapsLockThenA", "\033[57358u\033[57358;65:3u\033[97;65u\033[97;65:3u", "65:30"},
        Row{"KpEndKpEnter", "\033[57424u\033[57424;1:3u\033[57414u\033[57414;1:3u", "0:79 13:224"}),
    rowName);

// The modifier number is 1 plus bits, with Caps Lock 64 and Num Lock 128 next to Shift 1, Alt 2
// and Ctrl 4. So 129 holds no modifier and 69 is Ctrl with Caps Lock. A 3 after the colon marks a
// release. Events with these bits correct the held state before their key: "\033[97u" while Ctrl
// is held releases it first, and "\033[97;5u" presses a Ctrl whose own press was never seen. A
// plain byte has no such bits and leaves Ctrl held.
INSTANTIATE_TEST_SUITE_P(
    Tracking, KittyEvents,
    ::testing::Values(
        Row{"FirstEventQuirkReportsItsOwnBit", "\033[57442;5u\033[57442;5:3u", "+Ctrl -Ctrl"},
        Row{"NewerKittyPressWithBit", "\033[57443;3u\033[57443;1:3u", "+Alt -Alt"},
        Row{"ReleaseWithoutPressIsIgnored", "\033[57443;3:3u\033[57442;5:3u", ""},
        Row{"ReleaseTwiceIsOneRelease", "\033[57442u\033[57442;5:3u\033[57442;5:3u", "+Ctrl -Ctrl"},
        Row{"RightCtrlD", "\033[57448u\033[100;5u\033[57448;5:3u", "+Ctrl 4:32 -Ctrl"},
        Row{"BothCtrlKeysReleasedOnlyAtTheLast",
            "\033[57442u\033[57448;5u\033[57442;5:3u\033[57448;5:3u", "+Ctrl -Ctrl"},
        Row{"FocusOutReleasesAndItsSyntheticReleaseIsIgnored", "\033[57442u\033[O\033[57442;1:3u",
            "+Ctrl -Ctrl"},
        Row{"FocusOutWithNothingHeld", "\033[I\033[O\033[57442;1:3u", ""},
        Row{"CtrlHeldIntoTheWindowShowsWithTheNextKey", "\033[97;5u\033[97;5:3u\033[57442;5:3u",
            "+Ctrl 1:30 -Ctrl"},
        Row{"CtrlBitClearWhileHeldReleasesFirst", "\033[57442u\033[97u", "+Ctrl -Ctrl 97:30"},
        Row{"ReleaseEventResyncs", "\033[57442u\033[98;1:3u", "+Ctrl -Ctrl"},
        Row{"LockBitsAreMasked", "\033[97;129u\033[100;69u", "97:30 +Ctrl 4:32"},
        Row{"NumLockKeypadDigit", "\033[57400;129u", "49:79"},
        Row{"AltGrCountsAsAlt", "\033[57453u\033[57453;1:3u", "+Alt -Alt"},
        Row{"SuperAloneIsNoModifier", "\033[57444u\033[57444;9:3u", ""},
        Row{"RightShift", "\033[57447u\033[57447;2:3u", "+RShift -RShift"},
        Row{"ShiftTab", "\033[9;2u", "+LShift 0:15"}, Row{"CtrlEnter", "\033[13;5u", "+Ctrl 10:28"},
        Row{"CtrlBackspace", "\033[127;5u", "+Ctrl 127:14"},
        Row{"CtrlSpace", "\033[32;5u", "+Ctrl 0:3"},
        Row{"TextOfTheLayout", "\033[49;2;33u", "+LShift 33:2"},
        Row{"TextNotOnTheUsKeyboard", "\033[233;;233u", "130:0"},
        Row{"TextOutsideTheCodePage", "\033[8364;;8364u", ""},
        Row{"KeyOfAnotherLayoutWithoutText", "\033[246u", "148:0"},
        Row{"CtrlOnAnotherLayoutsKeyUsesTheBaseKey", "\033[1092:1060:97;5u", "+Ctrl 1:30"},
        Row{"CapsLockWithShiftGivesLowerCase", "\033[97;66u", "+LShift 97:30"},
        Row{"F13IsNoKeyButResyncs", "\033[57442u\033[57376u", "+Ctrl -Ctrl"},
        Row{"LegacyByteCarriesNoState", "\033[57442ux", "+Ctrl 120:45"},
        // Alt comes as CSI u under the protocol: raw text is pasted, not an Alt key.
        Row{"EighthBitCharacterIsNoAltKey",
            "\xc3\xa3"
            "x",
            "120:45"}),
    rowName);

// No timer: Alt stays held until the terminal reports otherwise.
INSTANTIATE_TEST_SUITE_P(Kitty, TimedKeys,
                         ::testing::Values(TimedRow{
                             "KeyWithAltResyncsWhenThePressWasMissed",
                             true,
                             {{0, "\033[99;3u", "+Alt 0:46", kNoDeadline},
                              {100000, "", "+Alt 0:46"},
                              {100000, "\033[57443;3:3u", "+Alt 0:46 -Alt"}}}),
                         rowName);

// Looks at the keyboard from the reader's side, through poll and shiftFlags, where the tables
// compare the timeline that the decoder wrote.
TEST(Kitty, HeldCtrlOpensAndClosesAsThePollsSeeIt) {
  Decoder d(true);
  d.feed("\033[57442u");
  // A press is no keystroke, so the poll returns nothing; yet after it the flags must show Ctrl,
  // before any key has come with it.
  EXPECT_FALSE(d.bios.poll());
  EXPECT_EQ(d.bios.shiftFlags(), kShiftCtrl);
  d.feed("\033[100;5u");
  // The extra parentheses are needed because the macro would otherwise split its arguments at the
  // comma inside the braces.
  EXPECT_EQ(d.bios.poll(), (BiosKey{4, 32}));
  d.feed("\033[57442;5:3u");
  // As with the press, the release yields no key, and the flags are clear after this poll.
  EXPECT_FALSE(d.bios.poll());
  EXPECT_EQ(d.bios.shiftFlags(), 0);
}

}  // namespace
}  // namespace platform
