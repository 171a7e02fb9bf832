// The message catalogue and how a message is shown.
#include "frame/messages.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "frame/context.h"
#include "frame/dispatch.h"
#include "platform/transcript.h"
#include "test_platform.h"

namespace bramble {
namespace {

// The catalogue is compared character by character, doubled blanks included. The mode changes the
// wording where a message ends in processed or deleted, as with 216, 224 and 225, so these are
// listed in both modes. Changing a text in the catalogue means changing it here as well.
TEST(Catalogue, EveryTextIsWordForWord) {
  MessageFacts facts;
  // One set of facts serves all rows. The date goes in as it is, but the count and the length
  // carry a leading blank, which gives " 2000" at the start of 246 and two blanks in "only  120".
  // The status keeps its four columns, so its trailing blanks appear inside the brackets.
  facts.processedDate = 911231;
  facts.fileStatus = "KV  ";
  facts.recordCount = 120;
  facts.recordLength = 2000;
  struct Case {
    ErrorCode code;
    MessageMode mode;
    const char* text;
  } cases[] = {
      {216, MessageMode::kProcess, "Too many files with name S found to be processed."},
      {216, MessageMode::kDelete, "Too many files with name S found to be deleted."},
      {217, MessageMode::kDelete, "S was processed on 911231.   File not deleted."},
      {218, MessageMode::kDelete, "Invalid Thru Date entry!   Key date in YYMMDD format or leave blank."},
      {219, MessageMode::kProcess, "S Something is wrong with this files format!  Cannot Reformat it."},
      {220, MessageMode::kProcess, "Invalid Reformat entry!   Key 1-9 or leave it blank for no reformatting."},
      {221, MessageMode::kProcess, "S Balancing is Required for this file!   File not processed."},
      {222, MessageMode::kProcess, "S Verification is Required for this file!   File not processed."},
      {223, MessageMode::kProcess, "Invalid Status entry!   Key (KVBP), X's, or blanks in the appropriate columns."},
      {224, MessageMode::kProcess, "S has a status of (KV  ).  File not processed."},
      {224, MessageMode::kDelete, "S has a status of (KV  ).  File not deleted."},
      {225, MessageMode::kProcess, "No files with name S found to be processed."},
      {225, MessageMode::kDelete, "No files with name S found to be deleted."},
      {236, MessageMode::kDelete, "S not a Version 7 Format!  Item on menu will convert it."},
      {243, MessageMode::kDelete, "DEHIST.SYS - the Operator Statistics History file is empty!"},
      {244, MessageMode::kDelete, "Invalid name!  Do not key a filename extension."},
      {245, MessageMode::kDelete, "Missing or invalid command parameters!"},
      {246, MessageMode::kDelete, " 2000 for the new record length is out of bounds!"},
      {247, MessageMode::kDelete, "S is empty!"},
      {248, MessageMode::kDelete, "S has only  120 records in it!"},
      {249, MessageMode::kDelete, "S already exists on the disk!"},
      {250, MessageMode::kDelete, "The 2 filenames must not be the same!"},
      {251, MessageMode::kDelete, "S already has CR/LF's in it!"},
      {252, MessageMode::kDelete, "S does not have CR/LF's in it!"},
      {253, MessageMode::kDelete, "Cannot process a .BAK file!  Rename it first."},
      {254, MessageMode::kDelete, "S has more than 32766 records!  Split it into smaller files."},
      {255, MessageMode::kDelete, "S is empty or not a valid Data Entry file!"},
      {7, MessageMode::kDelete, "Out of memory!"},
      {14, MessageMode::kDelete, "Out of memory!"},
      {24, MessageMode::kDelete, "Your printer has timed out!"},
      {25, MessageMode::kDelete, "Your printer is not ready!"},
      {27, MessageMode::kDelete, "Your printer is out of Paper!"},
      {52, MessageMode::kDelete, "S is an invalid filename!"},
      {53, MessageMode::kDelete, "S not found on disk!"},
      {57, MessageMode::kDelete, "Device I/O Error!  Diskette may be bad."},
      {58, MessageMode::kDelete, "File already exists!"},
      {61, MessageMode::kDelete, "Disk full!   Clear unwanted files."},
      {62, MessageMode::kDelete, "Input past end of file!"},
      {64, MessageMode::kDelete, "S is an invalid filename!"},
      {67, MessageMode::kDelete, "Too many files!  Use a different disk."},
      {68, MessageMode::kDelete, "Invalid device!  Device not available."},
      {70, MessageMode::kDelete, "Permission denied!  File is locked or write protected."},
      {71, MessageMode::kDelete, "Insert diskette and close the drive door."},
      {72, MessageMode::kDelete, "Diskette bad!  Use a different diskette."},
      {74, MessageMode::kDelete, "Rename accross disks!  Do not specify path for new name."},
      {75, MessageMode::kDelete, "Path/file access error!"},
      {76, MessageMode::kDelete, "S is an invalid filename!"},
      {5, MessageMode::kDelete, "Error # 5 in statement # 0!"},
  };
  // The code is added to the failure output because several codes share one text, such as 7 and
  // 14, or 52, 64 and 76, and the text alone would not tell which row failed. Code 5 shows the
  // general form, which prints the code itself.
  for (const Case& c : cases) EXPECT_EQ(messageText(c.code, "S", facts, c.mode), c.text) << c.code;
}

// Outside the process screen a message takes the current row and the prompt takes the next one.
// The task then waits for one key, and the prompt stays readable afterwards with the cursor on the
// row below.
TEST(ShowMessage, CancelsAnOrdinaryTaskAfterAKey) {
  fixture::TestPlatform t;
  Context ctx(t.services());
  startUp(ctx);
  t.keyboard.type("x");
  showMessage(ctx, kFileNotFound, "X.DE");
  EXPECT_EQ(t.row(4), "X.DE not found on disk!");
  EXPECT_EQ(t.row(5), "Task Canceled!");
  // Colours are read from the first cell of each row, since the row text carries none. The message
  // and its prompt use different pairs, so a single colour for both would fail here.
  EXPECT_EQ(t.screen.cell(4, 1).fg, 12);  // colour pair 5
  EXPECT_EQ(t.screen.cell(5, 1).fg, 10);  // the prompt in pair 6
  EXPECT_EQ(t.keyboard.waits(), 1);
  EXPECT_EQ(t.screen.row(), 6);
  // The colour has to be put back, or whatever is written next would go on in the colour of the
  // prompt.
  EXPECT_EQ(t.screen.foreground(), 3);  // back to pair 4
}

// With processMode set, the message goes to a fixed row, no key is awaited and the cursor stays
// hidden, so a run over many files is not held up by one of them.
TEST(ShowMessage, GoesToRow25WhileTheProcessScreenIsUp) {
  fixture::TestPlatform t;
  Context ctx(t.services());
  startUp(ctx);
  ctx.processMode = true;
  showMessage(ctx, kNothingMatches, "PAY*");
  EXPECT_EQ(t.row(25), "No files with name PAY* found to be processed.");
  // rowText gives the row at its full width, while row leaves off the blanks at the end, which is
  // why the line above can compare the bare message although it was padded.
  EXPECT_EQ(t.screen.rowText(25).size(), 80u);
  // The padding wipes the rest of a longer message shown there before. Column 80 is left out of it
  // and keeps its ordinary colour.
  EXPECT_EQ(t.screen.cell(25, 79).fg, 12);  // padded to 79 columns in the error colour
  EXPECT_EQ(t.screen.cell(25, 80).fg, 7);
  EXPECT_EQ(t.keyboard.waits(), 0);
  EXPECT_FALSE(t.screen.cursorVisible());

  // The name has 70 characters and the text after it 41, which makes 111. The first 80 stay, so
  // the row ends just after "is empty " and the other 31 characters are dropped.
  std::string longName(70, 'N');
  showMessage(ctx, kNotDataFile, longName);  // no padding, and cut at the end of the row
  EXPECT_EQ(t.screen.rowText(25), (longName + " is empty or not a valid Data Entry file!").substr(0, 80));
}

// Each message on row 25 replaces the one before, so the transcript has to catch a text before it
// is lost. The three messages cover the three ways one can end: overwritten, blanked, and still
// standing when the run is over.
TEST(ShowMessage, EveryRow25MessageOfARunReachesTheTranscript) {
  fixture::TestPlatform t;
  Context ctx(t.services());
  startUp(ctx);
  // The temporary file has no name to clean up and goes when it is closed. The transcript writes
  // to its descriptor, while the test reads the result back through the stream.
  std::FILE* file = std::tmpfile();
  TranscriptRenderer transcript(::fileno(file));
  // Attached after startUp, so what startUp itself draws is not handed to the transcript.
  t.screen.attach(&transcript);
  ctx.processMode = true;
  showMessage(ctx, kFileNotFound, "A.DE");
  showMessage(ctx, kNotDataFile, "B.DE");  // overwrites the first
  t.screen.clearRows(25, 25);              // and the screen blanks the second
  showMessage(ctx, kFileNotFound, "C.DE");  // left on the screen at the end
  // The third message is still on the screen and nothing has replaced it, so finish needs the
  // screen to write that one out. Without this call the expected text would lack its last line.
  transcript.finish(t.screen);
  // The transcript is declared after the platform and is therefore destroyed first. Detaching it
  // keeps the screen from holding a pointer to an object that is gone.
  t.screen.attach(nullptr);

  // The writing left the file position at the end, so reading without going back to the start
  // would give an empty text.
  std::rewind(file);
  std::string text;
  // The result of fgetc is kept as an int so that EOF stays different from a byte of value 255.
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  std::fclose(file);
  // Each message appears once, in the order shown, and without the blanks that padded it on the
  // screen.
  EXPECT_EQ(text, "A.DE not found on disk!\nB.DE is empty or not a valid Data Entry file!\nC.DE not found on disk!\n");
}

}  // namespace
}  // namespace bramble
