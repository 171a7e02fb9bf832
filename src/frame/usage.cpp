/*
 * Builds the help texts and the hint that follows a refused command line, from strings fixed at
 * compile time. The general text is one constant; the help of a single command comes from a table
 * searched by command word. The hint parses the command tail afresh, so it depends on no earlier
 * parse, and uses the same table search to decide which help to point at. Nothing is printed here:
 * each function returns a string, and an empty one means that there is nothing to say.
 */
#include "frame/usage.h"

#include "frame/command_line.h"
#include "platform/dos_names.h"

namespace bramble {
namespace {

// One string made of adjacent literals, so each line needs its own "\n" and a backslash is written
// twice to show once. The command words and their parameters appear here and again in `kCommands`,
// and nothing checks one against the other: a command added, renamed or given another parameter
// has to be changed in both places.
constexpr const char* kUsage =
    "Usage: bramble COMMAND [PARAMETER]...\n"
    "  or:  bramble COMMAND --help\n"
    "  or:  bramble --help | --version\n"
    "Runs one maintenance task on key-to-disk data files, formats or statistics.\n"
    "\n"
    "Data files:  STATUS [path] [PRINT]          PURGE file\n"
    "             SELECT file target first last  CONVERT file length [Y]\n"
    "             CHGLEN file length             INSERT file\n"
    "             REMOVE file                    MENUSPC file\n"
    "Formats:     LISTFMT format                 CONVFMT [dir]\n"
    "             MERGE source target\n"
    "Statistics:  LISTOS path order from thru [Y] [operator] [Y]\n"
    "             SHOWOS [path]                  PURGOS path thru\n"
    "Finished:    PROCESS output [file] [status] [reformat]\n"
    "             DELETE [file] [status] [thru]\n"
    "Export:      EXPORT file [CSV|JSON] [TR]\n"
    "\n"
    "Parameters follow the command word by position; letters are taken in upper case,\n"
    "and a data file without an extension gets .DE. Quote DOS paths and patterns:\n"
    "'D:\\DATA\\PAY*'. 'bramble COMMAND --help' shows one command's parameters.\n"
    "\n"
    "Environment: DEUSERID, DEFMTDIR, DEHSTDIR, DEDRIVE_<letter>, DEPRINTER,\n"
    "DEPRINTER_TIMEOUT, NO_COLOR, ESCDELAY, XDG_STATE_HOME.\n"
    "Exit status: 0 when the task ran to its end, 1 when it reported an error.\n"
    "See bramble(1).\n";

// The two parts are kept separate because the word serves both as the search key and as part of
// the first line shown. The search goes by the word alone, so the order of the entries matters
// only to a reader; if a word stood twice, the first entry would be the one shown.
struct CommandHelp {
  // Must be in capitals: the search raises the word it is asked for, not this one, so an entry in
  // small letters would never be found.
  std::string_view word;
  // Has to begin with a blank, since it is joined directly to the word: "PURGE" and " file\n" make
  // "PURGE file". It also ends with its own line end, as nothing is added after it.
  const char* text;  // after the word: its parameters, a line of what it does, one per parameter
};

// One entry per command word, in the order of the usage text.
constexpr CommandHelp kCommands[] = {
    {"STATUS",
     " [path] [PRINT]\n"
     "Lists the data files of a directory: size, record length, CR/LF, counts,\n"
     "operators, KVBP status and processed date.\n"
     "  path      a directory, or a pattern such as 'D:\\DATA\\PAY*' (default: the\n"
     "            current one)\n"
     "  PRINT     print the listing too (DEPRINTER, else the print spooler)\n"},
    {"PURGE",
     " file\n"
     "Removes the deleted records of a data file.\n"
     "  file      the data file (.DE when no extension is given)\n"},
    {"SELECT",
     " file target first last\n"
     "Copies records first to last of a data file into a new data file.\n"
     "  file      the data file (.DE when no extension is given)\n"
     "  target    the new data file; it must not exist yet\n"
     "  first     the first record to copy (a number)\n"
     "  last      the last record to copy (a number)\n"},
    {"CONVERT",
     " file length [Y]\n"
     "Makes a data file of a text file (lines ending in CR LF or LF) or of\n"
     "fixed-length records; the input is kept as a .BAK file.\n"
     "  file      the input file, with its extension\n"
     "  length    the record length, 2 to 1024\n"
     "  Y         the input already holds the 2-character format code after each\n"
     "            record\n"},
    {"CHGLEN",
     " file length\n"
     "Changes the record length of a data file, keeping the old file as .BAK.\n"
     "  file      the data file (.DE when no extension is given)\n"
     "  length    the new record length, 2 to 1024 (4 to 1024 without a status block)\n"},
    {"INSERT",
     " file\n"
     "Adds CR LF to every record of a data file, keeping the old file as .BAK.\n"
     "  file      the data file (.DE when no extension is given)\n"},
    {"REMOVE",
     " file\n"
     "Removes the CR LF of every record of a data file, keeping the old file as .BAK.\n"
     "  file      the data file (.DE when no extension is given)\n"},
    {"MENUSPC",
     " file\n"
     "Counts the command lines of each group of a menu specification; it runs\n"
     "unattended and never shows an error (the exit status tells).\n"
     "  file      the menu specification data file (.DE when no extension is\n"
     "            given)\n"},
    {"LISTFMT",
     " format\n"
     "Prints the listing of a Version 7 format.\n"
     "  format    the format name without extension, under DEFMTDIR when set\n"},
    {"CONVFMT",
     " [dir]\n"
     "Converts every format of a directory from an older layout to Version 7.\n"
     "  dir       the directory of the formats (default: the current one)\n"},
    {"MERGE",
     " source target\n"
     "Appends the record levels of one format to another.\n"
     "  source    the format whose levels are appended, without extension\n"
     "  target    the format they are appended to, without extension; kept as .BAK\n"},
    {"LISTOS",
     " path order from thru [Y] [operator] [Y]\n"
     "Prints the operator statistics report of the history file DEHIST.SYS.\n"
     "  path      the directory of DEHIST.SYS, under DEHSTDIR when set (. for\n"
     "            the current one)\n"
     "  order     1 by format, 2 by data file, 3 by date\n"
     "  from      the first date, MMDDYY\n"
     "  thru      the last date, MMDDYY\n"
     "  Y         summary: subtotals and grand totals only\n"
     "  operator  only this operator's records (up to 3 characters)\n"
     "  Y         one report part for each operator\n"},
    {"SHOWOS",
     " [path]\n"
     "Browses the statistics history on the screen: Home, End, PgUp, PgDn; Alt+F10\n"
     "or q ends.\n"
     "  path      the directory of DEHIST.SYS, under DEHSTDIR when set\n"},
    {"PURGOS",
     " path thru\n"
     "Removes the history records dated up to a date, keeping DEHIST.BAK.\n"
     "  path      the directory of DEHIST.SYS, under DEHSTDIR when set (. for\n"
     "            the current one)\n"
     "  thru      the last date to remove, MMDDYY\n"},
    {"PROCESS",
     " output [file] [status] [reformat]\n"
     "Copies the active records of finished data files into one output file and\n"
     "marks them processed.\n"
     "  output    the output file; it must not exist yet (no extension: none is added)\n"
     "  file      a data file or a pattern such as 'PAY*', without extension\n"
     "  status    the KVBP status the files must have: a letter requires that\n"
     "            step, X requires it not done, a blank takes any (such as KV)\n"
     "  reformat  1 to 9: rebuild the records by that reformat of the file's format\n"},
    {"DELETE",
     " [file] [status] [thru]\n"
     "Deletes the data files whose status matches: finished files when the status\n"
     "asks for P (KVBP, XXXP), any file when it is blank.\n"
     "  file      a data file or a pattern such as 'PAY*', without extension\n"
     "  status    the KVBP status the files must have, as for PROCESS\n"
     "  thru      keep the files processed after this date, YYMMDD\n"},
    {"EXPORT",
     " file [CSV|JSON] [TR]\n"
     "Writes the active records of data files to standard output as CSV or JSON\n"
     "Lines, in UTF-8, each cut into the fields its format gives its level;\n"
     "messages go to standard error.\n"
     "  file      a data file or a pattern such as 'PAY*' (.DE when no extension is\n"
     "            given), or DEHIST.SYS for the statistics history (under DEHSTDIR\n"
     "            when set)\n"
     "  CSV       a header row, then per record FILE, RECORD, LEVEL and the fields\n"
     "            (default)\n"
     "  JSON      one object per record: file, record, level and its fields\n"
     "  TR        T: every field as the text stored, not trimmed and not as a number;\n"
     "            R: a file whose format is missing (DEFMTDIR) as whole records,\n"
     "            not refused; one or both, also without a form: EXPORT PAY ,T\n"},
};

}  // namespace

// Each call makes a new string from the constant, so a caller may change or extend its copy.
std::string usageText() { return kUsage; }

// Compares whole words after raising the letters: "purge" finds PURGE and gives a text starting
// "Usage: bramble PURGE file", while "PURG" finds nothing, since abbreviations are not tried. The
// search is a plain pass through the table, short enough to need no index.
std::string commandHelp(std::string_view commandWord) {
  const std::string word = upperCase(commandWord);
  for (const CommandHelp& entry : kCommands) {
    // Uses the raised word, so the usage line shows capitals however the command was typed. As
    // `word` is a std::string, each + joins text; between two plain character pointers it would
    // not compile.
    if (entry.word == word) return "Usage: bramble " + word + entry.text;
  }
  // The empty result is also the test for an unknown command in `commandLineHint`, so putting an
  // error text here would make that function point at help for commands that do not exist.
  return "";
}

// Three outcomes: no hint, the general help, or the help of one command. A refused tail whose word
// is PURGE gives "Try 'bramble PURGE --help'", and one whose word is not in the table gives "Try
// 'bramble --help'".
std::string commandLineHint(std::string_view tail) {
  TaskParameters params;
  // The parse has to stand first, because it fills `params` and the test after || reads the
  // command word from there. That word is also used when the parse was refused, so the hint relies
  // on the parser storing it before it reports an error about a later parameter. Comparing with
  // MENUSPC here, ahead of the table search, matters because that command has an entry and would
  // otherwise get a hint.
  if (parseParameters(normaliseTail(tail), params) == kOk || params.commandWord == "MENUSPC") return "";
  // Asks the same table that would answer the suggested command, so the hint never names a help
  // text that would come out empty. An empty command word matches no entry either and leads to the
  // general help.
  if (commandHelp(params.commandWord).empty()) return "Try 'bramble --help'\n";
  return "Try 'bramble " + params.commandWord + " --help'\n";
}

}  // namespace bramble
