// What --help and a refused command line tell the user.
#include "frame/usage.h"

#include <gtest/gtest.h>

namespace bramble {
namespace {

// Checks the help texts and the hint as plain strings, with no platform and no command run.
// commandHelp is asked for one command word at a time, usageText for the whole program, and
// commandLineHint for the tail the user typed. The table names a telling phrase for each command
// instead of the full text, so other wording may change freely.
TEST(CommandHelp, EveryCommandWordHasItsParametersAndFormats) {
  struct Case {
    const char* word;
    const char* mustHold;
  } cases[] = {
      {"STATUS", "PRINT"},   {"PURGE", "file"},        {"SELECT", "first last"}, {"CONVERT", "2 to 1024"},
      {"CHGLEN", "length"},  {"INSERT", "CR LF"},      {"REMOVE", "CR LF"},      {"MENUSPC", "unattended"},
      {"LISTFMT", "format"}, {"CONVFMT", "dir"},       {"MERGE", "source target"},
      {"LISTOS", "from      the first date, MMDDYY"},  {"LISTOS", "1 by format, 2 by data file, 3 by date"},
      {"SHOWOS", "Alt+F10"}, {"PURGOS", "thru      the last date to remove, MMDDYY"},
      {"PROCESS", "reformat  1 to 9"},
      {"DELETE", "thru      keep the files processed after this date, YYMMDD"},
      {"DELETE", "finished files when the status\nasks for P"},
      {"EXPORT", "R: a file whose format is missing (DEFMTDIR) as whole records"},
  };
  for (const Case& c : cases) {
    std::string help = commandHelp(c.word);
    // Searching backwards from 0 can match at the first character only, which makes this a test of
    // how the text starts.
    EXPECT_EQ(help.rfind(std::string("Usage: bramble ") + c.word + " ", 0), 0u) << c.word;
    EXPECT_NE(help.find(c.mustHold), std::string::npos) << c.word << ":\n" << help;
    EXPECT_EQ(help.back(), '\n');
  }
  EXPECT_EQ(commandHelp("listos"), commandHelp("LISTOS"));
  // Every line fits a terminal of 80 columns.
  std::string all = usageText();
  for (const Case& c : cases) all += commandHelp(c.word);
  // Here end is the place of the line feed, so end - at is the line's length without it. The text
  // has to end with a line feed, or npos + 1 would wrap to 0 and start the walk again.
  for (std::size_t at = 0, end; at < all.size(); at = end + 1) {
    end = all.find('\n', at);
    EXPECT_LE(end - at, 80u) << all.substr(at, end - at);
  }
  EXPECT_EQ(commandHelp("HELP"), "");
  EXPECT_NE(usageText().find("COMMAND --help"), std::string::npos);
}

TEST(CommandLineHint, PointsToTheHelpThatFitsTheMistake) {
  struct Case {
    const char* tail;
    const char* hint;
  } cases[] = {
      {"", "Try 'bramble --help'\n"},
      {"help", "Try 'bramble --help'\n"},
      {"FROB X", "Try 'bramble --help'\n"},
      {"purge", "Try 'bramble PURGE --help'\n"},
      {"SELECT A B 99999", "Try 'bramble SELECT --help'\n"},
      {"PURGE X", ""},
      {"MENUSPC", ""},  // unattended: silent
  };
  for (const Case& c : cases) EXPECT_EQ(commandLineHint(c.tail), c.hint) << c.tail;
}

}  // namespace
}  // namespace bramble
