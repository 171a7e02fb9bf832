// Several runs of the built program on one directory, runs killed or signalled at every step
// of a rewrite, another program changing a file meanwhile, and files with links, extended
// attributes, an ACL or write protection. Every run that must meet another at a given moment
// is stopped there by the test hook, never timed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <future>
#include <iostream>
#include <set>

#include "data_file_builder.h"
#include "format_builder.h"
#include "harness.h"
#include "history_builder.h"
#include "test_platform.h"

namespace bramble::e2e {
namespace {

using fixture::TempDir;
using Files = std::map<std::string, std::string>;

Outcome runIn(const TempDir& dir, std::vector<std::string> args, const std::string& rules = "",
              std::map<std::string, std::string> env = {}) {
  if (!rules.empty()) env["BRAMBLE_TEST_HOOK"] = rules;
  return bramble({std::move(args), std::move(env), "", dir.path()});
}

void put(const TempDir& dir, const Files& files) {
  for (const auto& [name, bytes] : files) fixture::writeHostFile(dir.file(name), bytes);
}

// Rules joined into one.
std::string rules(const std::string& a, const std::string& b) { return a.empty() ? b : b.empty() ? a : a + "; " + b; }

// The user's files: every name but the FIFOs of a pause.
Files userFiles(const TempDir& dir) { return fixture::filesIn(dir); }

std::string shown(const Files& files) {
  std::string text;
  for (const auto& [name, bytes] : files) text += "  " + name + " (" + std::to_string(bytes.size()) + " bytes)\n";
  return text;
}

std::string dataFile(bool crLf = false, const std::string& status = "K   ") {
  fixture::DataFileSpec spec;
  spec.records = fixture::numberedRecords(40, {3, 17});
  spec.crLf = crLf;
  spec.fileStatus = status;
  return fixture::buildDataFile(spec);
}

std::string menuFile() {
  fixture::DataFileSpec spec;
  for (int i = 0; i < 30; ++i) spec.records.push_back(fixture::Record{i % 7 == 0 ? "O GROUP" : "COMMAND", "01"});
  return fixture::buildDataFile(spec);
}

std::string textFile() {
  std::string text;
  for (int i = 0; i < 50; ++i) text += "LINE " + std::to_string(i) + " OF THE IMPORTED TEXT\r\n";
  return text;
}

std::string oldFormat() {
  for (const auto& [name, bytes] : fixture::sampleOldFormats()) {
    if (name == "SUSP6.FMT") return bytes;
  }
  ADD_FAILURE() << "no sample format SUSP6.FMT";
  return "";
}

// A task that replaces one of the user's files.
struct Rewrite {
  std::vector<std::string> args;
  Files files;           // the user's files before the run
  std::string replaced;  // the file the task replaces
};

std::vector<Rewrite> rewrites() {
  const std::string history = fixture::buildHistory(fixture::sampleHistory());
  return {
      {{"CHGLEN", "X", "500"}, {{"X.DE", dataFile()}, {"X.BAK", "an older backup"}}, "X.DE"},
      {{"PURGE", "X"}, {{"X.DE", dataFile()}}, "X.DE"},
      {{"INSERT", "X"}, {{"X.DE", dataFile()}}, "X.DE"},
      {{"MENUSPC", "MENU"}, {{"MENU.DE", menuFile()}}, "MENU.DE"},
      {{"CONVERT", "X.DE", "40"}, {{"X.DE", textFile()}}, "X.DE"},
      {{"CONVFMT"}, {{"STOCK.FMT", oldFormat()}}, "STOCK.FMT"},
      {{"MERGE", "SRC", "TGT"},
       {{"SRC.FMT", fixture::formatBytes(fixture::sampleClaimsFormat())},
        {"TGT.FMT", fixture::formatBytes(fixture::samplePayrollFormat())}},
       "TGT.FMT"},
      {{"PURGOS", "", "123199"}, {{"DEHIST.SYS", history}, {"DEHIST.BAK", "an older backup"}}, "DEHIST.SYS"},
  };
}

// What a clean run leaves, and its file operations.
struct CleanRun {
  Files finished;
  long steps = 0;
};

CleanRun cleanRun(const Rewrite& c, const std::string& emulation) {
  TempDir dir;
  TempDir control;
  put(dir, c.files);
  const std::string log = control.file("ops");
  Outcome run = runIn(dir, c.args, rules(emulation, "log=" + log));
  EXPECT_EQ(run.status, 0) << c.args[0] << "\n" << run.out << run.err;
  CleanRun clean;
  clean.finished = userFiles(dir);
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) ++clean.steps;
  return clean;
}

// Every file of the user holds what it held before the run or what the run would have left
// (but for those of `mayBeMissing`, when they are missing).
std::string tornFile(const Files& after, const Files& before, const Files& finished,
                     const std::set<std::string>& mayBeMissing) {
  std::set<std::string> names;
  for (const Files* files : {&after, &before, &finished}) {
    for (const auto& [name, bytes] : *files) {
      if (name.find(".$") == std::string::npos) names.insert(name);
    }
  }
  for (const std::string& name : names) {
    if (mayBeMissing.count(name) != 0 && after.count(name) == 0) continue;
    auto value = [&](const Files& files) { return files.count(name) ? files.at(name) : std::string("(none)"); };
    if (value(after) != value(before) && value(after) != value(finished)) return name;
  }
  return "";
}

// The file systems the rewrites meet: as they are, and without links or renaming over a name
// (as network servers may be).
const char* const kEmulations[] = {"", "emulate=no-links", "emulate=no-rename-over", "emulate=no-links,no-rename-over"};

class Rewrites : public testing::TestWithParam<const char*> {};

TEST_P(Rewrites, KilledAtEveryStepTheOriginalOrTheResultIsWholeAndTheNextRunFinishes) {
  const std::string emulation = GetParam();
  const bool renamesReplace = emulation.empty();
  for (const Rewrite& c : rewrites()) {
    const CleanRun clean = cleanRun(c, emulation);
    ASSERT_GT(clean.steps, 5) << c.args[0];
    int missing = 0;
    for (long step = 1; step <= clean.steps; ++step) {
      const std::string where = c.args[0] + " killed at step " + std::to_string(step) + " of " +
                                std::to_string(clean.steps) + (emulation.empty() ? "" : ", " + emulation);
      TempDir dir;
      put(dir, c.files);
      Outcome killed = runIn(dir, c.args, rules(emulation, "at=" + std::to_string(step) + " signal=KILL"));
      ASSERT_EQ(killed.status, 128 + SIGKILL) << where;
      const Files after = userFiles(dir);
      // The original is whole under its name or its backup's. Without renames that replace,
      // the name may stand empty until the next run puts the finished work there, and an older
      // backup may be gone.
      const std::string backup = c.replaced.substr(0, c.replaced.find('.')) + ".BAK";
      const std::set<std::string> mayBeMissing =
          renamesReplace ? std::set<std::string>{} : std::set<std::string>{c.replaced, backup};
      EXPECT_EQ(tornFile(after, c.files, clean.finished, mayBeMissing), "") << where << "\n" << shown(after);
      const bool named = after.count(c.replaced) != 0;
      EXPECT_TRUE(named || !renamesReplace) << where << ": " << c.replaced << " is gone\n" << shown(after);
      if (named && after.at(c.replaced) != c.files.at(c.replaced) && clean.finished.count(backup)) {
        EXPECT_EQ(after.count(backup) ? after.at(backup) : "", c.files.at(c.replaced))
            << where << ": the result in place, but the backup is not the original\n" << shown(after);
      }
      if (after == clean.finished) continue;
      // The user runs the task again: it finishes the job, and clears what the killed run left.
      Outcome again = runIn(dir, c.args, emulation);
      if (!named) {
        ++missing;
        EXPECT_EQ(again.status, 1) << where;
        if (c.args[0] != "MENUSPC") {  // which shows nothing of its check
          EXPECT_NE(again.out.find(c.replaced + " was completed from a stopped run's work!"), std::string::npos)
              << where << "\n" << again.out;
        }
      } else {
        EXPECT_EQ(again.status, 0) << where << "\n" << again.out;
      }
      EXPECT_EQ(userFiles(dir), clean.finished) << where << "\n" << shown(userFiles(dir)) << again.out;
    }
    if (!renamesReplace) std::cout << c.args[0] << ", " << emulation << ": " << missing << " kills between renames\n";
  }
}

TEST_P(Rewrites, ASignalAtEveryStepLeavesTheOriginalOrTheResultAndNoWorkFile) {
  const std::string emulation = GetParam();
  for (const Rewrite& c : rewrites()) {
    const CleanRun clean = cleanRun(c, emulation);
    for (long step = 1; step <= clean.steps; ++step) {
      const std::string where = c.args[0] + " terminated at step " + std::to_string(step) + " " + emulation;
      TempDir dir;
      put(dir, c.files);
      Outcome ended = runIn(dir, c.args, rules(emulation, "at=" + std::to_string(step) + " signal=TERM"));
      EXPECT_EQ(ended.status, 128 + SIGTERM) << where;
      // The renames that put a finished file in place are never cut in two by a signal.
      const Files after = userFiles(dir);
      EXPECT_TRUE(after == c.files || after == clean.finished) << where << "\n" << shown(after);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FileSystems, Rewrites, testing::ValuesIn(kEmulations),
                         [](const testing::TestParamInfo<const char*>& p) {
                           std::string name = *p.param ? p.param + 8 : "AsTheyAre";
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// ---- two runs at once

// The first run stopped while it holds its files, and a second run started then.
struct TwoRuns {
  std::vector<std::string> first;
  std::string stopAt;  // the rule that stops the first run
  std::vector<std::string> second;
  std::string refused;  // the file the second run is refused ("" when both may go on), as it names it
  Files files;
};

void PrintTo(const TwoRuns& c, std::ostream* os) { *os << c.first[0] << " beside " << c.second[0]; }

std::vector<TwoRuns> twoRuns() {
  const std::string history = fixture::buildHistory(fixture::sampleHistory());
  const Files data = {{"X.DE", dataFile()}};
  const Files formats = {{"SRC.FMT", fixture::formatBytes(fixture::sampleClaimsFormat())},
                         {"TGT.FMT", fixture::formatBytes(fixture::samplePayrollFormat())},
                         {"STOCK.FMT", oldFormat()}};
  const std::string listos = "LISTOS";
  return {
      {{"CHGLEN", "X", "500"}, "op=create", {"CHGLEN", "X", "500"}, "X.DE", data},
      {{"CHGLEN", "X", "500"}, "op=create", {"INSERT", "X"}, "X.DE", data},
      {{"INSERT", "X"}, "op=sync", {"CHGLEN", "X", "500"}, "X.DE", data},
      {{"PURGE", "X"}, "op=create", {"MENUSPC", "X"}, "X.DE", data},  // refused, silently as ever
      {{"PURGE", "X"}, "op=write", {"SELECT", "X", "Y", "1", "10"}, "X.DE", data},
      {{"SELECT", "X", "Y", "1", "10"}, "op=write", {"PURGE", "X"}, "X.DE", data},
      {{"SELECT", "X", "Y", "1", "10"}, "op=write", {"SELECT", "X", "Z", "5", "20"}, "", data},
      {{"SELECT", "X", "Y", "1", "10"}, "op=write", {"STATUS"}, "", data},
      {{"PURGOS", "", "123199"}, "op=create", {listos, "", "1", "010180", "123179"}, "DEHIST.SYS",
       {{"DEHIST.SYS", history}}},
      {{listos, "", "1", "010180", "123179"}, "op=read file=DEHIST.SYS", {"PURGOS", "", "123199"}, "DEHIST.SYS",
       {{"DEHIST.SYS", history}}},
      {{listos, "", "1", "010180", "123179"}, "op=read file=DEHIST.SYS", {listos, "", "2", "010180", "123179"}, "",
       {{"DEHIST.SYS", history}}},
      {{"MERGE", "SRC", "TGT"}, "op=create", {"LISTFMT", "TGT"}, "TGT", formats},
      {{"MERGE", "SRC", "TGT"}, "op=create", {"LISTFMT", "SRC"}, "", formats},  // the source is only read
      {{"MERGE", "SRC", "TGT"}, "op=create", {"MERGE", "TGT", "SRC"}, "TGT", formats},
      {{"CONVFMT"}, "op=create", {"LISTFMT", "STOCK"}, "STOCK", formats},
  };
}

// What `args` leaves run alone on `files`, and what it prints.
struct Alone {
  Files files;
  std::string printed;
};

Alone aloneOn(const Files& files, const std::vector<std::string>& args) {
  TempDir dir;
  TempDir printer;
  put(dir, files);
  Outcome run = runIn(dir, args, "", {{"DEPRINTER", printer.file("printout")}});
  EXPECT_EQ(run.status, 0) << args[0] << "\n" << run.out;
  return {userFiles(dir), fixture::readHostFile(printer.file("printout"))};
}

class BothRuns : public testing::TestWithParam<TwoRuns> {};

TEST_P(BothRuns, OneRunsWhileTheOtherIsRefusedAtOnceOrBothRun) {
  const TwoRuns& c = GetParam();
  const bool quiet = c.second[0] == "MENUSPC";  // the menu system runs it unattended
  TempDir dir;
  TempDir control;
  put(dir, c.files);
  // Each printout goes to a file of its own, so that they never meet.
  auto printer = [&](const char* name) {
    return std::map<std::string, std::string>{{"DEPRINTER", control.file(name)}};
  };
  PausePoint pause(control.path());
  auto first = std::async(std::launch::async, [&] {
    return runIn(dir, c.first, c.stopAt + " " + pause.rule(), printer("first.prn"));
  });
  ASSERT_NE(pause.reached(), "") << c.first[0];
  const Files held = userFiles(dir);
  Outcome second = runIn(dir, c.second, "", printer("second.prn"));
  if (c.refused.empty()) {
    EXPECT_EQ(second.status, 0) << second.out;
  } else {
    EXPECT_EQ(second.status, 1) << second.out;
    EXPECT_EQ(second.out.find(c.refused + " is in use by another run!  Try again when it has finished."),
              quiet ? std::string::npos : 0u)
        << second.out;
    EXPECT_EQ(userFiles(dir), held);  // nothing of it changed, nothing added
  }
  pause.answer("go");
  Outcome done = first.get();
  EXPECT_EQ(done.status, 0) << done.out << done.err;

  // The first run's result and printout are those it gives alone; a second run that went on
  // too added its own.
  const Alone alone = aloneOn(c.files, c.first);
  const Files wanted = c.refused.empty() ? aloneOn(alone.files, c.second).files : alone.files;
  EXPECT_EQ(userFiles(dir), wanted) << shown(userFiles(dir)) << "\nwanted\n" << shown(wanted);
  EXPECT_EQ(fixture::readHostFile(control.file("first.prn")), alone.printed);
  // The refused run, run again now, goes.
  if (!c.refused.empty()) {
    EXPECT_EQ(runIn(dir, c.second, "", printer("third.prn")).status, 0) << c.second[0];
  }
}

INSTANTIATE_TEST_SUITE_P(OnOneDirectory, BothRuns, testing::ValuesIn(twoRuns()),
                         [](const testing::TestParamInfo<TwoRuns>& p) {
                           return std::to_string(p.index) + "_" + p.param.first[0] + "_beside_" + p.param.second[0];
                         });

TEST(TwoRuns, APurgeBesideAProcessLosesNeitherTheMarkNorTheRecords) {
  const Files files = {{"X.DE", dataFile(false, "KVB ")}};
  TempDir dir;
  TempDir control;
  put(dir, files);
  PausePoint pause(control.path());
  // Stopped with its purged file complete, just before it would take the original's place.
  auto purge = std::async(std::launch::async, [&] { return runIn(dir, {"PURGE", "X"}, "op=stat " + pause.rule()); });
  ASSERT_NE(pause.reached(), "");
  Outcome process = runIn(dir, {"PROCESS", "OUT", "X"});
  pause.answer("go");
  Outcome purged = purge.get();
  // One of them ran and the other was refused; whichever ran, its work stands.
  EXPECT_NE(process.status == 0, purged.status == 0) << process.out << purged.out;
  const std::string x = fixture::readHostFile(dir.file("X.DE"));
  if (process.status == 0) {
    EXPECT_NE(purged.out.find("X.DE was changed by another program meanwhile!  It is left as it is."),
              std::string::npos)
        << purged.out;
    EXPECT_EQ(x.substr(x.size() - 256 + 24, 4), "KVBP");  // the mark stays
    EXPECT_TRUE(fixture::filesIn(dir).count("OUT"));
  } else {
    EXPECT_NE(process.out.find("X.DE is in use by another run!"), std::string::npos) << process.out;
    EXPECT_FALSE(fixture::filesIn(dir).count("OUT"));
    EXPECT_EQ(x, aloneOn(files, {"PURGE", "X"}).files.at("X.DE"));
  }
}

// ---- another program, links and the file's own attributes

TEST(OtherPrograms, AChangeWhileARewriteRunsIsKept) {
  struct Case {
    std::vector<std::string> args;
    std::string file;
    std::string change;  // appended, as the entry program adds records
  } cases[] = {
      {{"PURGE", "X"}, "X.DE", "MORE"},
      {{"CHGLEN", "X", "500"}, "X.DE", "MORE"},
      {{"PURGOS", "", "123199"}, "DEHIST.SYS", std::string(96, 'H')},
  };
  for (const Case& c : cases) {
    TempDir dir;
    TempDir control;
    const Files files = {{"X.DE", dataFile()}, {"DEHIST.SYS", fixture::buildHistory(fixture::sampleHistory())}};
    put(dir, files);
    PausePoint pause(control.path());
    // Stopped between its reading and its renames.
    auto run = std::async(std::launch::async, [&] { return runIn(dir, c.args, "op=stat " + pause.rule()); });
    ASSERT_NE(pause.reached(), "") << c.args[0];
    std::ofstream(dir.file(c.file), std::ios::app) << c.change;
    pause.answer("go");
    Outcome done = run.get();
    EXPECT_EQ(done.status, 1) << c.args[0];
    EXPECT_NE(done.out.find(c.file + " has not been changed.\n" + c.file +
                            " was changed by another program meanwhile!  It is left as it is."),
              std::string::npos)
        << done.out;
    Files wanted = files;
    wanted[c.file] += c.change;
    EXPECT_EQ(userFiles(dir), wanted) << c.args[0];
  }
}

TEST(Links, ASymlinkedFileIsRewrittenThroughItsLinkAndAHardLinkedOneIsRefused) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.file("real").c_str(), 0755), 0);
  const std::string original = dataFile();
  fixture::writeHostFile(dir.file("real/PAY.DE"), original);
  ASSERT_EQ(::symlink("real/PAY.DE", dir.file("X.DE").c_str()), 0);
  Outcome changed = runIn(dir, {"CHGLEN", "X", "500"});
  EXPECT_EQ(changed.status, 0) << changed.out;
  struct stat st;
  ASSERT_EQ(::lstat(dir.file("X.DE").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(fixture::readHostFile(dir.file("real/PAY.BAK")), original);
  EXPECT_EQ(fixture::readHostFile(dir.file("X.DE")), aloneOn({{"X.DE", original}}, {"CHGLEN", "X", "500"}).files.at("X.DE"));

  fixture::writeHostFile(dir.file("Y.DE"), original);
  ASSERT_EQ(::link(dir.file("Y.DE").c_str(), dir.file("COPY.DE").c_str()), 0);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"PURGE", "Y"}, {"CHGLEN", "Y", "500"}, {"INSERT", "Y"}, {"CONVERT", "Y.DE", "40"}}) {
    Outcome refused = runIn(dir, args);
    EXPECT_EQ(refused.status, 1) << args[0];
    EXPECT_EQ(refused.out, "Y.DE has other hard links!  Copy it to a file of its own first.\nTask Canceled!\n")
        << args[0];
  }
  EXPECT_EQ(fixture::readHostFile(dir.file("Y.DE")), original);
  EXPECT_EQ(runIn(dir, {"SELECT", "Y", "Z", "1", "5"}).status, 0);  // reading it is no change
}

TEST(Attributes, ExtendedAttributesAndAnAclGoWithTheRewrittenFile) {
  TempDir dir;
  fixture::writeHostFile(dir.file("X.DE"), dataFile());
  if (::setxattr(dir.file("X.DE").c_str(), "user.origin", "keyed at desk 4", 15, 0) != 0) {
    GTEST_SKIP() << "the file system of " << dir.path() << " has no user extended attributes";
  }
  // an ACL entry for one more user, as setfacl -m u:4242:r would make it
  const unsigned char acl[] = {2, 0, 0, 0,                                   // version
                               1, 0, 6, 0, 0xff, 0xff, 0xff, 0xff,           // user::rw-
                               2, 0, 4, 0, 0x92, 0x10, 0, 0,                 // user:4242:r--
                               4, 0, 4, 0, 0xff, 0xff, 0xff, 0xff,           // group::r--
                               0x10, 0, 4, 0, 0xff, 0xff, 0xff, 0xff,        // mask::r--
                               0x20, 0, 4, 0, 0xff, 0xff, 0xff, 0xff};       // other::r--
  const bool withAcl = ::setxattr(dir.file("X.DE").c_str(), "system.posix_acl_access", acl, sizeof acl, 0) == 0;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"PURGE", "X"}, {"CHGLEN", "X", "500"}}) {
    Outcome run = runIn(dir, args);
    ASSERT_EQ(run.status, 0) << run.out;
    char value[64] = {};
    ssize_t n = ::getxattr(dir.file("X.DE").c_str(), "user.origin", value, sizeof value);
    EXPECT_EQ(std::string(value, n > 0 ? static_cast<std::size_t>(n) : 0), "keyed at desk 4") << args[0];
    if (withAcl) {
      unsigned char kept[sizeof acl + 8] = {};
      n = ::getxattr(dir.file("X.DE").c_str(), "system.posix_acl_access", kept, sizeof kept);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(kept), n > 0 ? static_cast<std::size_t>(n) : 0),
                std::string(reinterpret_cast<const char*>(acl), sizeof acl))
          << args[0];
    }
  }
  if (!withAcl) GTEST_SKIP() << "the file system of " << dir.path() << " has no ACLs (the extended attribute was kept)";
}

TEST(WriteProtection, RunAsItsOwnerAReadOnlyFileIsRefusedByEveryTaskThatWouldChangeIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can run the program as another user, who owns the files";
  const uid_t user = 4242;
  const gid_t group = 4242;
  const std::string history = fixture::buildHistory(fixture::sampleHistory());
  struct Case {
    std::vector<std::string> args;
    std::string file;
  } cases[] = {
      {{"PURGE", "X"}, "X.DE"},          {{"CHGLEN", "X", "500"}, "X.DE"}, {{"INSERT", "X"}, "X.DE"},
      {{"REMOVE", "C"}, "C.DE"},         {{"CONVERT", "X.DE", "40"}, "X.DE"}, {{"PURGOS", "", "123199"}, "DEHIST.SYS"},
      {{"CONVFMT"}, "STOCK.FMT"},        {{"MERGE", "SRC", "TGT"}, "TGT.FMT"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const Files files = {{"X.DE", dataFile()}, {"C.DE", dataFile(true)}, {"DEHIST.SYS", history},
                         {"STOCK.FMT", oldFormat()},
                         {"SRC.FMT", fixture::formatBytes(fixture::sampleClaimsFormat())},
                         {"TGT.FMT", fixture::formatBytes(fixture::samplePayrollFormat())}};
    put(dir, files);
    ASSERT_EQ(::chown(dir.path().c_str(), user, group), 0);
    for (const auto& [name, bytes] : files) ASSERT_EQ(::chown(dir.file(name).c_str(), user, group), 0);
    ASSERT_EQ(::chmod(dir.file(c.file).c_str(), 0444), 0);
    Launch launch{c.args, {}, "", dir.path(), static_cast<int>(user), static_cast<int>(group)};
    Outcome run = bramble(launch);
    EXPECT_EQ(run.status, 1) << c.args[0] << "\n" << run.out;
    EXPECT_NE(run.out.find(c.file + " is write protected!  Permission denied."), std::string::npos)
        << c.args[0] << "\n" << run.out;
    EXPECT_EQ(userFiles(dir), files) << c.args[0];
  }
  // A task that only reads it is not kept from it.
  TempDir dir;
  put(dir, {{"X.DE", dataFile()}});
  ASSERT_EQ(::chown(dir.path().c_str(), user, group), 0);
  ASSERT_EQ(::chown(dir.file("X.DE").c_str(), user, group), 0);
  ASSERT_EQ(::chmod(dir.file("X.DE").c_str(), 0444), 0);
  Outcome select = bramble({{"SELECT", "X", "Y", "1", "5"}, {}, "", dir.path(), static_cast<int>(user), static_cast<int>(group)});
  EXPECT_EQ(select.status, 0) << select.out;
}

}  // namespace
}  // namespace bramble::e2e
