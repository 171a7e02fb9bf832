// The screen model and what the transcript makes of it.
#include "platform/screen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/transcript.h"

namespace bramble {
namespace {

// rowText pads the row with blanks, which are cut here. A blank written at the end of a row
// therefore looks the same as a cell that was not written.
std::string trimmed(const Screen& screen, int row) {
  std::string text = screen.rowText(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TEST(Screen, WritesWrapAtColumn80AndScrollOnlyTheWindow) {
  Screen screen;
  screen.locate(1, 1);
  screen.write("TOP");
  screen.setWindow(8, 10);
  screen.locate(8, 1);
  for (int i = 1; i <= 4; ++i) screen.writeLine("LINE " + std::to_string(i));
  EXPECT_EQ(trimmed(screen, 1), "TOP");
  EXPECT_EQ(trimmed(screen, 8), "LINE 3");
  EXPECT_EQ(trimmed(screen, 9), "LINE 4");
  EXPECT_EQ(trimmed(screen, 10), "");
  EXPECT_EQ(screen.row(), 10);

  // Rows 12 and 13 lie below the window of rows 8 to 10, so the window is lifted before the wrap
  // is tried.
  screen.resetWindow();
  screen.locate(12, 75);
  screen.write("0123456789");
  // Columns count from 1 and substr from 0, so offset 74 is column 75. Six digits fit in columns
  // 75 to 80, and the other four wrap.
  EXPECT_EQ(trimmed(screen, 12).substr(74), "012345");
  EXPECT_EQ(trimmed(screen, 13), "6789");
}

TEST(Screen, AFullRowThenALineEndAdvancesOnce) {
  Screen screen;
  screen.locate(3, 1);
  // Filling column 80 must not move to the next row at once, or the line end would add a second
  // move and leave the cursor on row 5.
  screen.writeLine(std::string(80, 'X'));
  EXPECT_EQ(screen.row(), 4);
  EXPECT_EQ(screen.column(), 1);
}

TEST(Screen, ClearingUsesTheCurrentColourAndKeepsOtherRows) {
  Screen screen;
  screen.locate(5, 1);
  screen.write("KEEP");
  screen.setColour(14, 4);
  screen.clearRows(6, 7);
  EXPECT_EQ(screen.cell(6, 1), (Cell{' ', 14, 4}));
  EXPECT_EQ(trimmed(screen, 5), "KEEP");
  // Row 5 is now inside the window, so the text that clearRows(6, 7) left alone goes this time.
  // The cursor is expected on the window's top row.
  screen.setWindow(5, 24);
  screen.clearWindow();
  EXPECT_EQ(trimmed(screen, 5), "");
  EXPECT_EQ(screen.row(), 5);
}

TEST(Screen, ATerminalOf24RowsLeavesOutABlankRowAndKeepsTheBottomRowsTogether) {
  struct Case {
    const char* name;
    std::vector<int> rows;  // the rows that hold text
    int cursor;             // the row of the visible cursor, 0 when hidden
    int before;
    int expected;
  } cases[] = {
      {"an empty screen: the bottom row", {}, 0, 0, 25},
      {"a title alone", {1}, 0, 0, 25},
      {"the fields drawn: the blank row above them", {1, 2, 3, 22, 23, 24}, 0, 25, 21},
      {"a message below them changes nothing", {1, 2, 3, 22, 23, 24, 25}, 0, 21, 21},
      {"a message first: the blank row above it", {1, 2, 3, 22, 23, 24, 25}, 0, 0, 21},
      {"a row that fills up gives way to the next", {1, 2, 3, 21, 22, 23, 24}, 0, 21, 20},
      {"a row kept while blank, though not the lowest", {1, 10, 22, 23, 24}, 0, 5, 5},
      {"never the row of the visible cursor", {1, 22, 23, 25}, 24, 0, 21},
      {"a blank row only below the text", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                             21, 22, 23, 24},
       0, 0, 25},
  };
  for (const Case& c : cases) {
    Screen screen;
    for (int row : c.rows) {
      screen.locate(row, 1);
      screen.write("TEXT");
    }
    screen.showCursor(c.cursor != 0);
    if (c.cursor != 0) screen.locate(c.cursor, 1);
    EXPECT_EQ(rowLeftOut(screen, c.before), c.expected) << c.name;
  }

  // Every row in use: the top one goes, as scrolling output loses its oldest line; a blank row
  // on a coloured background is not blank.
  Screen full;
  full.setColour(0, 7);
  full.clearScreen();
  full.showCursor(false);
  EXPECT_EQ(rowLeftOut(full, 25), 1);
  full.setColour(7, 0);
  full.clearRows(12, 12);
  EXPECT_EQ(rowLeftOut(full, 25), 12);
  full.showCursor(true);
  full.locate(12, 1);
  EXPECT_EQ(rowLeftOut(full, 12), 1);
}

// Runs `draw` on a screen with a transcript renderer and returns what the transcript holds.
// On a terminal the rows that changed are shown every `showEvery` too.
template <typename Draw>
std::string transcriptOf(Draw draw, bool terminal = false,
                         std::chrono::milliseconds showEvery = std::chrono::hours(24)) {
  std::FILE* file = std::tmpfile();
  {
    Screen screen;
    TranscriptRenderer transcript(::fileno(file), terminal, showEvery);
    screen.attach(&transcript);
    draw(screen);
    transcript.finish(screen);
    screen.attach(nullptr);
  }
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  std::fclose(file);
  return text;
}

// A row is written with the text it holds when it ends, is cleared or is left at the finish,
// without its trailing blanks. Text overwritten before that moment is lost, which is what makes
// erased prompts vanish. An empty line still counts, as between ONE and THREE.
TEST(Transcript, KeepsWhatTheOperatorReadAndDropsErasedPrompts) {
  struct Case {
    const char* name;
    void (*draw)(Screen&);
    const char* expected;
  } cases[] = {
      {"lines as they end", [](Screen& s) { s.writeLine("ONE"); s.lineEnd(); s.writeLine("THREE   "); },
       "ONE\n\nTHREE\n"},
      {"an erased prompt",
       [](Screen& s) {
         s.write("   - -  More  - -   ");
         s.locate(s.row(), 1);
         s.write(std::string(40, ' '));
         s.locate(s.row(), 1);
         s.writeLine("NEXT ROW");
       },
       "NEXT ROW\n"},
      {"the cancel prompt cut back",
       [](Screen& s) {
         s.writeLine("X.DE not found on disk!");
         s.write("Task Canceled!    Strike a key when ready . . .");
         // "Task Canceled!" takes 14 columns, so column 15 is the first one after it. The 35
         // blanks reach column 49 and cover the whole prompt, which is 47 characters long.
         s.locate(s.row(), 15);
         s.writeLine(std::string(35, ' '));
       },
       "X.DE not found on disk!\nTask Canceled!\n"},
      {"a row left without a line end", [](Screen& s) { s.locate(25, 1); s.write("ON ROW 25"); }, "ON ROW 25\n"},
      {"a counter rewritten in place",
       [](Screen& s) {
         // No line end comes between the rewrites, so only the last of the 500 texts may reach the
         // transcript.
         for (int i = 1; i <= 500; ++i) {
           s.locate(10, 1);
           s.write("Records: " + std::to_string(i));
         }
       },
       "Records: 500\n"},
      {"rows cleared before they ended",
       [](Screen& s) {
         s.locate(5, 1);
         s.write("PAGE ONE");
         // Clearing is not the same as writing blanks over a text: PAGE ONE is saved before it
         // goes, while a prompt overwritten with blanks is dropped.
         s.clearRows(5, 24);
         s.locate(5, 1);
         s.write("PAGE TWO");
       },
       "PAGE ONE\nPAGE TWO\n"},
      {"scrolling keeps each line once",
       [](Screen& s) {
         s.setWindow(8, 9);
         s.locate(8, 1);
         // With two rows in the window, lines both end and scroll away. A line already written at
         // its end must not be written again when it leaves.
         for (int i = 1; i <= 4; ++i) s.writeLine("L" + std::to_string(i));
       },
       "L1\nL2\nL3\nL4\n"},
      {"PC characters as UTF-8", [](Screen& s) { s.writeLine("\xC9\xCD\xBB \x82t\x82"); }, "╔═╗ été\n"},
      {"messages kept on row 25 though overwritten",
       [](Screen& s) {
         s.locate(25, 1);
         s.write("FIRST MESSAGE");
         // Without this call the blanks written next would drop the message as they drop a prompt.
         // After the second call, clearRows must not write SECOND another time.
         s.keepRow(25);
         s.locate(25, 1);
         s.write(std::string(80, ' '));
         s.locate(25, 1);
         s.write("SECOND");
         s.keepRow(25);
         s.clearRows(25, 25);
       },
       "FIRST MESSAGE\nSECOND\n"},
      {"a prompt is not shown in a file before its line ends",
       [](Screen& s) {
         s.write("Strike a key when ready . . .");
         s.present();
         s.locate(s.row(), 1);
         s.write(std::string(30, ' '));
         s.locate(s.row(), 1);
         s.writeLine("DONE");
       },
       "DONE\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(transcriptOf(c.draw), c.expected) << c.name;
}

TEST(Transcript, ASignalHandlerWritesOutTheLinesMadeSoFar) {
  std::FILE* file = std::tmpfile();
  Screen screen;
  auto transcript = std::make_unique<TranscriptRenderer>(::fileno(file));
  screen.attach(transcript.get());
  for (int i = 1; i <= 3; ++i) screen.writeLine("LINE " + std::to_string(i));
  screen.write("HALF A LINE");
  // the program ends here, by a signal: no finish, no destructor
  flushTranscriptInSignal();
  flushTranscriptInSignal();  // a second handler has nothing more to send
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  EXPECT_EQ(text, "LINE 1\nLINE 2\nLINE 3\n");
  screen.attach(nullptr);
  transcript.reset();
  std::fclose(file);
}

TEST(Transcript, OnATerminalThePromptIsShownBeforeTheWaitAndRewrittenAfter) {
  std::string prompt = "Task Canceled!    Strike a key when ready . . .";
  std::string text = transcriptOf(
      [&](Screen& s) {
        s.writeLine("X.DE not found on disk!");
        s.write(prompt);
        s.present();  // the wait for the key
        s.present();  // shown once, however often it waits
        s.locate(s.row(), 15);
        s.writeLine(std::string(35, ' '));
      },
      true);
  // The erase goes back to the start of the row, writes as many blanks as the prompt had
  // characters, and returns again. The row's final text then follows in full, not just the part
  // that changed.
  std::string erase = "\r" + std::string(prompt.size(), ' ') + "\r";
  EXPECT_EQ(text, "X.DE not found on disk!\n" + prompt + erase + "Task Canceled!\n");

  // a prompt erased at the end of the run goes from the terminal too
  std::string more = "   - -  More  - -   ";
  text = transcriptOf(
      [&](Screen& s) {
        s.write(more);
        s.present();
        s.locate(s.row(), 1);
        s.write(std::string(40, ' '));
      },
      true);
  // The prompt has 20 characters, but its three trailing blanks are not sent, so 17 blanks erase
  // it. No newline follows, as the row ends up empty.
  EXPECT_EQ(text, "   - -  More  - -\r" + std::string(17, ' ') + "\r");
}

TEST(Transcript, OnATerminalTheRowsThatChangedAreShownAtEachWait) {
  // a selection screen: help rows and a summary drawn in place, the field row being edited
  auto run = [](Screen& s) {
    s.locate(22, 1);
    s.write("Key a File Name");
    s.locate(24, 1);
    s.write("File Name: PAY*");
    s.present();  // the field editor waits
    s.locate(18, 1);
    s.write("Processed Files:  1");
    s.locate(20, 1);
    s.write("PAYA  ");
    s.locate(18, 1);
    s.write("Processed Files:  2");
    s.locate(24, 1);
    s.present();
    s.locate(22, 1);
    s.writeLine("Key a File Name");  // unchanged: not written again at its line end
  };
  std::string field = "File Name: PAY*";
  std::string erase = "\r" + std::string(field.size(), ' ') + "\r";
  EXPECT_EQ(transcriptOf(run, true), "Key a File Name\n" + field + erase + "Processed Files:  2\nPAYA\n" + field +
                                         erase + "File Name: PAY*\n");
  // a file gets each row once, as before
  EXPECT_EQ(transcriptOf(run), "Key a File Name\nProcessed Files:  2\nPAYA\nFile Name: PAY*\n");

  // A run that goes on without waiting shows its rows as they change (here at every change):
  // a counter on the cursor's row in place, a row it left in full.
  auto copy = [](Screen& s) {
    s.locate(20, 1);
    s.write("PAYA");
    for (int records = 1; records <= 3; ++records) {
      s.locate(18, 1);
      s.write("Records: " + std::to_string(records));
    }
  };
  auto at = [](int records) { return "Records: " + std::to_string(records); };
  const std::string clear = "\r" + std::string(10, ' ') + "\r";
  EXPECT_EQ(transcriptOf(copy, true, std::chrono::milliseconds(0)),
            "PAYA" + std::string("\r    \r") + "PAYA\n" + at(1) + clear + at(2) + clear + at(3) + clear + at(3) + "\n");
}

}  // namespace
}  // namespace bramble
