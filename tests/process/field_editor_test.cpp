// The field editor driven by scripted keys against the screen model: the field text, the
// cursor and the key that ended the edit, with the keypad layout off and on.
#include "process/field_editor.h"

#include <gtest/gtest.h>

#include <variant>

#include "frame/context.h"
#include "frame/dispatch.h"
#include "test_platform.h"

namespace bramble {
namespace {

// Keys of the PC keyboard as the tables write them.
constexpr Key kEnter = Key::character(13);
constexpr Key kTab = Key::character(9);
constexpr Key kBackspace = Key::character(8);
constexpr Key kEsc = Key::character(27);
constexpr Key kShiftTab = Key::extended(scan::kShiftTab);
constexpr Key kDown = Key::extended(scan::kDown);
constexpr Key kLeft = Key::extended(scan::kLeft);
constexpr Key kRight = Key::extended(scan::kRight);
constexpr Key kIns = Key::extended(scan::kIns);
constexpr Key kDel = Key::extended(scan::kDel);
constexpr Key kAltK = Key::extended(scan::kAltK);
constexpr Key kAltF10 = Key::extended(scan::kAltF10);
// Plain function keys have consecutive PC scan codes from 59 for F1, so F3 is 59 + 2 = 61. The
// bare 62, 65 and 66 in the tables below are F4, F7 and F8 by the same count.
constexpr Key kF3 = Key::extended(61);
constexpr Key kF9 = Key::extended(67);
constexpr Key kF10 = Key::extended(68);
// Clears the letter down to its control code: 'U' is 85 and '@' is 64, so ctrl('U') is character
// 21. It works for upper-case letters only, since a lower-case one would land 32 higher.
Key ctrl(char letter) { return Key::character(static_cast<std::uint8_t>(letter - '@')); }

using Step = std::variant<const char*, Key>;

// Counts the tones the screen sounds.
class ToneRecorder : public Renderer {
 public:
  // The shape is sampled while rows are being redrawn because the edit puts the normal cursor back
  // before it returns; looking at the screen afterwards could not show that insert mode had its
  // own cursor.
  void rowChanged(const Screen& screen, int) override {
    if (screen.cursorShape() == CursorShape::kInsert) sawInsertCursor = true;
  }
  void rowEnded(const Screen&, int) override {}
  void rowsLeaving(const Screen&, int, int) override {}
  void scrolled(const Screen&, int, int) override {}
  void present(const Screen&) override {}
  void tone(int hertz, int) override { tones.push_back(hertz); }
  std::vector<int> tones;
  bool sawInsertCursor = false;
};

// A field of 6 positions at row 24, column 12, with the keypad layout as given.
struct Field {
  // The flag has to be stored before initializeFieldEditor, which takes the layout from it. The
  // recorder is attached after startUp, so it is not told of what start-up draws.
  explicit Field(bool layout = false) : ctx(t.services()) {
    startUp(ctx);
    t.screen.attach(&recorder);
    t.state.writeKeypadFlag(layout ? 1 : 0);
    initializeFieldEditor(ctx, editor);
  }
  // Members are destroyed in reverse order, so the recorder goes before the platform; detaching it
  // here keeps the screen from holding a pointer to a dead renderer.
  ~Field() { t.screen.attach(nullptr); }

  // Queues the whole script first, then shows the text and runs the edit, which takes its keys
  // from that queue. The edited text comes back through `text`, and the result is the exit key. A
  // script without an ending key returns 113, the same value as Alt+F10, once the keys run out.
  int edit(std::string& text, const std::vector<Step>& steps, int length = 6) {
    for (const Step& step : steps) {
      // Strings go in as typed characters; extended keys such as the arrows have no character, so
      // they are pushed as Key values.
      if (const auto* typed = std::get_if<const char*>(&step)) {
        t.keyboard.type(*typed);
      } else {
        t.keyboard.push(std::get<Key>(step));
      }
    }
    t.screen.locate(24, 12);
    t.screen.write(text);
    // Writing the text moved the cursor along the row, so it is set back for the edit to begin on
    // position 1.
    t.screen.locate(24, 12);
    return editField(ctx, editor, text, length);
  }
  // The cursor position within the field (length + 1: after it).
  int position() const { return t.screen.column() - 11; }

  // Declared first because ctx is built from its services, and so that it outlives the other
  // members.
  fixture::TestPlatform t;
  ToneRecorder recorder;
  Context ctx;
  FieldEditor editor;
};

// The expected text is always padded to the 6 positions of the field. The position counts from 1,
// with 7 meaning just after the field.
struct Case {
  const char* what;
  std::string start;
  std::vector<Step> keys;
  std::string text;
  int position;
  int exitKey;
};

// A new Field for each case keeps insert mode, the stored layout flag and leftover keys of one
// case out of the next.
void runCases(bool layout, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Field f(layout);
    std::string text = c.start;
    EXPECT_EQ(f.edit(text, c.keys), c.exitKey) << c.what;
    EXPECT_EQ(text, c.text) << c.what;
    EXPECT_EQ(f.position(), c.position) << c.what;
    // Column 12 is index 11 of the row's text. The screen is compared as well as the string, so an
    // edit that changes only one of them fails.
    EXPECT_EQ(f.t.screen.rowText(24).substr(11, 6), c.text) << c.what;
  }
}

// Exit key 18 or 21 comes from a Field Exit, which blanks from the cursor on: two Rights in
// "ABCDEF" put it on position 3, and Enter leaves "AB" with the cursor at 7. Key 19 ends without
// blanking, and 0 is what Tab, Up and Down return. Inserting pushes characters off the end: "XY"
// at position 2 gives "AXBCDE", then "AXYBCD".
TEST(FieldEditor, KeysWithTheLayoutOff) {
  runCases(false, {
      {"typed letters are upper case, Enter blanks the rest", "AB", {"xy;-", kEnter}, "XY;-  ", 7, 18},
      {"Enter in the middle blanks from the cursor", "ABCDEF", {kRight, kRight, kEnter}, "AB    ", 7, 18},
      {"a Field Exit past the end only ends", "", {"ABCDEF", ctrl('U')}, "ABCDEF", 7, 21},
      {"Ctrl+R and Alt+E are Field Exit", "ABCDEF", {kRight, ctrl('R')}, "A     ", 7, 18},
      {"Alt+E", "ABCDEF", {Key::extended(scan::kAltE)}, "      ", 7, 18},
      {"Alt+Y as Ctrl+U", "ABCDEF", {"Q", Key::extended(scan::kAltY)}, "Q     ", 7, 21},
      {"Ctrl+S ends without blanking", "ABCDEF", {"Q", ctrl('S')}, "QBCDEF", 2, 19},
      {"Alt+R too", "ABCDEF", {kRight, Key::extended(scan::kAltR)}, "ABCDEF", 2, 19},
      {"Alt+F10 ends the task", "ABC", {"X", kAltF10}, "XBC   ", 2, 113},
      {"Tab", "ABC", {kTab}, "ABC   ", 1, 0},
      {"Up", "ABC", {kRight, Key::extended(scan::kUp)}, "ABC   ", 2, 0},
      {"Down", "ABC", {Key::extended(scan::kDown)}, "ABC   ", 1, 0},
      {"F7", "ABC", {Key::extended(65)}, "ABC   ", 1, 0},
      {"F8", "ABC", {Key::extended(66)}, "ABC   ", 1, 0},
      {"Shift+Tab on the first position ends", "ABC", {kShiftTab}, "ABC   ", 1, 0},
      {"Shift+Tab elsewhere goes to the first", "ABCDEF", {"Q", kShiftTab, "Z", kTab}, "ZBCDEF", 2, 0},
      {"Ctrl+O as Shift+Tab", "ABCDEF", {kRight, ctrl('O'), "Z", kTab}, "ZBCDEF", 2, 0},
      {"Right stops on the last position", "ABC", {kRight, kRight, kRight, kRight, kRight, kRight, kRight, "X", kTab},
       "ABC  X", 7, 0},
      {"F10 and Ctrl+W move right", "ABC", {kF10, ctrl('W'), "X", kTab}, "ABX   ", 4, 0},
      {"Left stops on the first", "ABC", {kLeft, "Y", kTab}, "YBC   ", 2, 0},
      {"Backspace only moves left", "", {"AB", kBackspace, "Z", kTab}, "AZ    ", 3, 0},
      {"F9, Ctrl+V and Alt+U move left", "ABCDEF", {"XYZ", kF9, ctrl('V'), Key::extended(scan::kAltU), "Q", kTab},
       "QYZDEF", 2, 0},
      {"Ins inserts, the last character is lost", "ABCDEF", {kRight, kIns, "XY", kTab}, "AXYBCD", 4, 0},
      {"Ins on the last position does not insert", "ABCDEF", {kRight, kRight, kRight, kRight, kRight, kIns, "X", kTab},
       "ABCDEX", 7, 0},
      {"the second-last position still inserts", "ABCDEF", {kRight, kRight, kRight, kRight, kIns, "X", kTab},
       "ABCDXE", 6, 0},
      {"typing the last position in insert mode overwrites", "ABCDEF", {kRight, kRight, kRight, kRight, kIns, "XY"},
       "ABCDXY", 7, 113},
      {"Ins again and F3 toggle insert mode off", "ABCDEF", {kIns, kIns, "X", kF3, kF3, "Y", kTab}, "XYCDEF", 3, 0},
      {"Del closes up and blanks the last", "ABCDEF", {kRight, kDel, kTab}, "ACDEF ", 2, 0},
      {"F4 as Del", "ABCDEF", {Key::extended(62), Key::extended(62), kTab}, "CDEF  ", 1, 0},
      {"Del at a full field changes nothing", "", {"ABCDEF", kDel, kTab}, "ABCDEF", 7, 0},
      {"Ins at a full field does not insert", "", {"ABCDEF", kIns, "X", kTab}, "ABCDEF", 7, 0},
      {"Ctrl+Q types a dash even in insert mode", "ABCDEF", {kIns, ctrl('Q'), Key::extended(scan::kAltW), kTab},
       "--CDEF", 3, 0},
      {"Esc, Ctrl+P, Ctrl+T, Alt+Q, Alt+T do nothing", "ABC",
       {kEsc, ctrl('P'), ctrl('T'), Key::extended(scan::kAltQ), Key::extended(scan::kAltT), "Z", kTab}, "ZBC   ", 2, 0},
      {"ignored control codes", "ABC", {"\x01\x0A\x1C", "Z", kTab}, "ZBC   ", 2, 0},
  });
}

// Case matters under the layout: u types U, while U types 1. The first script has eight keys, but
// six fill the field, so the last two leave it unchanged. Most scripts end with Down because Tab
// is field backspace here: after "XY" it returns to position 1, and Z makes "ZYC".
TEST(FieldEditor, KeysWithTheLayoutOn) {
  runCases(true, {
      {"the right-hand letters", "", {"uUiIoOpP", kDown}, "U1I2O3", 7, 0},
      {"the lower rows", "", {"jJkKlL", kDown}, "J4K5L6", 7, 0},
      {"m M < > , .", "", {"mM<>,.", kDown}, "M789,.", 7, 0},
      {"the digit row", "", {"123456", kDown}, "<>()*;", 7, 0},
      {"8 9 ( and * type", "", {"89(*", kDown}, "-/0-  ", 5, 0},
      {"control codes of the pad are digits", "", {"\x04\x05\x06\x07\x0A\x0B", kDown}, "012345", 7, 0},
      {"and the last four", "", {"\x0C\x19\x1A\x1C", kDown}, "6789  ", 5, 0},
      {"; is Field Exit", "ABC", {"x;"}, "X     ", 7, 18},
      {"- ends as it is", "ABC", {"x-"}, "XBC   ", 2, 19},
      {"= ends as Tab", "ABC", {"="}, "ABC   ", 1, 0},
      {"grave accent and ~ are Field Exit 21", "ABC", {"`"}, "      ", 7, 21},
      {"~", "ABC", {kRight, "~"}, "A     ", 7, 21},
      {"0 and ) move right, / moves left", "ABC", {"00)/Z", kDown}, "ABZ   ", 4, 0},
      {"Tab is field backspace", "ABC", {"XY\x09Z", kDown}, "ZYC   ", 2, 0},
      {"7, & and ] do nothing", "ABC", {"7&]", "Z", kDown}, "ZBC   ", 2, 0},
      {"the shifted keys pass through", "", {"_+:?}", kDown}, "_+:?} ", 6, 0},
  });
}

TEST(FieldEditor, AFullFieldSoundsTheToneAndKeepsItsText) {
  Field f;
  std::string text = "AB";
  // Q to V fill the six positions and W finds no room. Neither the V that fills the field nor the
  // Tab that ends the edit sounds a tone, so exactly one is expected.
  EXPECT_EQ(f.edit(text, {"QRSTUVW", kTab}), 0);
  EXPECT_EQ(text, "QRSTUV");
  EXPECT_EQ(f.recorder.tones, std::vector<int>{450});
  EXPECT_EQ(f.t.row(25), "Field is full!  Use a Field Exit key.");
  EXPECT_EQ(f.t.screen.cell(25, 1).fg, 12);  // pair 5
  EXPECT_EQ(f.t.screen.foreground(), 14);    // back to the field colour, pair 2
  EXPECT_TRUE(f.t.screen.cursorVisible());
  // The message was written on row 25, so the cursor must have been brought back to just after the
  // field.
  EXPECT_EQ(f.position(), 7);
}

TEST(FieldEditor, InsertModeHasItsOwnCursorUntilTheNextFunctionKey) {
  Field f;
  std::string text = "ABCDEF";
  // No ending key is given: X goes in at position 1, F drops off the end, and the edit ends with
  // 113 when the keys run out.
  EXPECT_EQ(f.edit(text, {kIns, "X"}), 113);
  EXPECT_EQ(text, "XABCDE");
  EXPECT_TRUE(f.recorder.sawInsertCursor);
  EXPECT_EQ(f.t.screen.cursorShape(), CursorShape::kNormal);  // the key that ended it left insert mode
  EXPECT_FALSE(f.editor.insertMode);
}

TEST(FieldEditor, AltKTogglesTheLayoutAndRemembersIt) {
  Field f;
  std::string text;
  // The same U gives a letter before Alt+K and the digit 1 after it, so the layout changes within
  // a running edit. Down ends it, as Tab would only move the cursor now.
  EXPECT_EQ(f.edit(text, {"U", kAltK, "U", kDown}), 0);
  EXPECT_EQ(text, "U1    ");
  EXPECT_EQ(f.t.row(21), "DEKB");
  EXPECT_EQ(f.t.screen.cell(21, 1).fg, 13);  // pair 3
  EXPECT_EQ(f.t.state.readKeypadFlag(), 1);
  EXPECT_EQ(f.position(), 3);  // the cursor went back to the field

  // A second editor on the same context has nothing of the first but the stored flag.
  FieldEditor next;  // the next run finds the layout on
  initializeFieldEditor(f.ctx, next);
  EXPECT_TRUE(next.keypadLayoutOn);

  std::string again;
  // This edit uses the first editor again, whose layout is still on, so Alt+K turns it off; U is
  // then a letter, and Tab can end the field once more.
  EXPECT_EQ(f.edit(again, {kAltK, "U", kTab}), 0);
  EXPECT_EQ(again, "U     ");
  EXPECT_EQ(f.t.row(21), "");
  EXPECT_EQ(f.t.state.readKeypadFlag(), 0);
}

TEST(FieldEditor, OnlyTheByteOneTurnsTheLayoutOn) {
  for (int stored : {0, 1, 2, 255}) {
    Field f;
    f.t.state.writeKeypadFlag(static_cast<std::uint8_t>(stored));
    // The constructor has already set up the editor from flag 0, so it must be initialized again
    // to read the byte just stored.
    initializeFieldEditor(f.ctx, f.editor);
    EXPECT_EQ(f.editor.keypadLayoutOn, stored == 1) << stored;
  }
}

}  // namespace
}  // namespace bramble
