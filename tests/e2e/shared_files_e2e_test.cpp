// Several runs of the built program on one directory, runs killed or signalled at every step
// of a rewrite, another program changing a file meanwhile, and files with links, extended
// attributes, an ACL or write protection. Every run that must meet another at a given moment
// is stopped there by the test hook, never timed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <set>
#include <stdexcept>

#include "data_file_builder.h"
#include "format_builder.h"
#include "harness.h"
#include "history_builder.h"
#include "test_platform.h"

namespace bramble::e2e {
namespace {

using fixture::TempDir;
using Files = std::map<std::string, std::string>;

// A fresh directory under `root` (the temporary directory when empty), removed with all in it
// at the end of its scope. A directory on a mount is also read where it is served, `served`,
// the truth behind every cache of the mount.
class Scratch {
 public:
  explicit Scratch(const std::string& root = "", const std::string& served = "") {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = !root.empty() ? root : tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    std::string made = base + "/bramble-test-XXXXXX";
    if (::mkdtemp(made.data()) == nullptr) throw std::runtime_error("cannot make a directory under " + base);
    path_ = made;
    truth_ = served.empty() ? made : served + made.substr(base.size());
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(truth_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  /// Where the runs work.
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  /// The files there, as they are.
  Files files() const { return fixture::filesIn(truth_); }

 private:
  std::string path_;
  std::string truth_;
};

Outcome runIn(const std::string& dir, std::vector<std::string> args, const std::string& rules = "",
              std::map<std::string, std::string> env = {}) {
  if (!rules.empty()) env["BRAMBLE_TEST_HOOK"] = rules;
  return bramble({std::move(args), std::move(env), "", dir});
}
Outcome runIn(const Scratch& dir, std::vector<std::string> args, const std::string& rules = "",
              std::map<std::string, std::string> env = {}) {
  return runIn(dir.path(), std::move(args), rules, std::move(env));
}
Outcome runIn(const TempDir& dir, std::vector<std::string> args, const std::string& rules = "",
              std::map<std::string, std::string> env = {}) {
  return runIn(dir.path(), std::move(args), rules, std::move(env));
}

void put(const std::string& dir, const Files& files) {
  for (const auto& [name, bytes] : files) fixture::writeHostFile(dir + "/" + name, bytes);
}
void put(const Scratch& dir, const Files& files) { put(dir.path(), files); }
void put(const TempDir& dir, const Files& files) { put(dir.path(), files); }

// Rules joined into one.
std::string rules(const std::string& a, const std::string& b) { return a.empty() ? b : b.empty() ? a : a + "; " + b; }

Files userFiles(const TempDir& dir) { return fixture::filesIn(dir); }
Files userFiles(const Scratch& dir) { return dir.files(); }

// Where the tables run: a directory root (empty: the temporary directory), the place it is
// served from when that is another, and rules every run takes (the host it plays).
struct Place {
  std::string root;
  std::string served;
  std::string rules;
};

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

CleanRun cleanRun(const Place& place, const Rewrite& c, const std::string& emulation) {
  Scratch dir(place.root, place.served);
  TempDir control;
  put(dir, c.files);
  const std::string log = control.file("ops");
  Outcome run = runIn(dir, c.args, rules(rules(place.rules, emulation), "log=" + log));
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

// Kills each of `cases` at every step of a clean run, on `place` and with `emulation`; each time
// the user's files must be whole, and the next run must finish the job.
void killAtEveryStep(const Place& place, const std::string& emulation, const std::vector<Rewrite>& cases,
                     bool renamesReplace) {
  const std::string hook = rules(place.rules, emulation);
  for (const Rewrite& c : cases) {
    const CleanRun clean = cleanRun(place, c, emulation);
    ASSERT_GT(clean.steps, 5) << c.args[0];
    int missing = 0;
    for (long step = 1; step <= clean.steps; ++step) {
      const std::string where = c.args[0] + " killed at step " + std::to_string(step) + " of " +
                                std::to_string(clean.steps) + (emulation.empty() ? "" : ", " + emulation);
      Scratch dir(place.root, place.served);
      put(dir, c.files);
      Outcome killed = runIn(dir, c.args, rules(hook, "at=" + std::to_string(step) + " signal=KILL"));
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
      Outcome again = runIn(dir, c.args, hook);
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

class Rewrites : public testing::TestWithParam<const char*> {};

TEST_P(Rewrites, KilledAtEveryStepTheOriginalOrTheResultIsWholeAndTheNextRunFinishes) {
  const std::string emulation = GetParam();
  killAtEveryStep(Place{}, emulation, rewrites(), emulation.empty());
}

TEST_P(Rewrites, ASignalAtEveryStepLeavesTheOriginalOrTheResultAndNoWorkFile) {
  const std::string emulation = GetParam();
  for (const Rewrite& c : rewrites()) {
    const CleanRun clean = cleanRun(Place{}, c, emulation);
    for (long step = 1; step <= clean.steps; ++step) {
      const std::string where = c.args[0] + " terminated at step " + std::to_string(step) + " " + emulation;
      Scratch dir;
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

// Runs `c` on `place`: the first run stopped, the second from start to end, then the first.
void bothRuns(const Place& place, const TwoRuns& c) {
  const bool quiet = c.second[0] == "MENUSPC";  // the menu system runs it unattended
  Scratch dir(place.root, place.served);
  TempDir control;
  put(dir, c.files);
  // Each printout goes to a file of its own, so that they never meet.
  auto printer = [&](const char* name) {
    return std::map<std::string, std::string>{{"DEPRINTER", control.file(name)}};
  };
  PausePoint pause(control.path());
  auto first = std::async(std::launch::async, [&] {
    return runIn(dir, c.first, rules(place.rules, c.stopAt + " " + pause.rule()), printer("first.prn"));
  });
  ASSERT_NE(pause.reached(), "") << c.first[0];
  const Files held = userFiles(dir);
  Outcome second = runIn(dir, c.second, place.rules, printer("second.prn"));
  if (c.refused.empty()) {
    EXPECT_EQ(second.status, 0) << second;
  } else {
    EXPECT_EQ(second.status, 1) << second;
    EXPECT_EQ(second.out.find(c.refused + " is in use by another run!  Try again when it has finished."),
              quiet ? std::string::npos : 0u)
        << second.out;
    EXPECT_EQ(userFiles(dir), held);  // nothing of it changed, nothing added
  }
  pause.answer("go");
  Outcome done = first.get();
  EXPECT_EQ(done.status, 0) << done;

  // The first run's result and printout are those it gives alone; a second run that went on
  // too added its own.
  const Alone alone = aloneOn(c.files, c.first);
  const Files wanted = c.refused.empty() ? aloneOn(alone.files, c.second).files : alone.files;
  EXPECT_EQ(userFiles(dir), wanted) << shown(userFiles(dir)) << "\nwanted\n" << shown(wanted);
  EXPECT_EQ(fixture::readHostFile(control.file("first.prn")), alone.printed);
  // The refused run, run again now, goes.
  if (!c.refused.empty()) {
    EXPECT_EQ(runIn(dir, c.second, place.rules, printer("third.prn")).status, 0) << c.second[0];
  }
}

class BothRuns : public testing::TestWithParam<TwoRuns> {};

TEST_P(BothRuns, OneRunsWhileTheOtherIsRefusedAtOnceOrBothRun) { bothRuns(Place{}, GetParam()); }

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
  EXPECT_EQ(changed.status, 0) << changed;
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
    ASSERT_EQ(run.status, 0) << run;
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

TEST(Locks, AFileSystemThatCannotLockIsToldOnceAndTheTaskGoesOn) {
  TempDir dir;
  const Files files = {{"SRC.FMT", fixture::formatBytes(fixture::sampleClaimsFormat())},
                       {"TGT.FMT", fixture::formatBytes(fixture::samplePayrollFormat())}};
  put(dir, files);
  Outcome merged = runIn(dir, {"MERGE", "SRC", "TGT"}, "emulate=no-locks");  // two files it would lock
  EXPECT_EQ(merged.status, 0) << merged.out;
  EXPECT_EQ(merged.out.rfind("SRC.FMT cannot be locked here; other runs are not kept out of it.\n", 0),
            0u)
      << merged.out;
  EXPECT_EQ(merged.out.find("cannot be locked", 20), std::string::npos) << merged.out;
  EXPECT_EQ(userFiles(dir), aloneOn(files, {"MERGE", "SRC", "TGT"}).files);
}

TEST(Attributes, RunAsItsOwnerAGroupTheUserIsNotInIsToldNotDroppedSilently) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make a file of a group its owner is not in";
  TempDir dir;
  put(dir, {{"X.DE", dataFile()}});
  ASSERT_EQ(::chown(dir.path().c_str(), 4242, 4242), 0);
  ASSERT_EQ(::chown(dir.file("X.DE").c_str(), 4242, 4343), 0);
  Outcome run = bramble({{"PURGE", "X"}, {}, "", dir.path(), 4242, 4242});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("X.DE could not keep its group 4343 and belongs to 4242 now."), std::string::npos) << run.out;
  struct stat st;
  ASSERT_EQ(::stat(dir.file("X.DE").c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, 4242u);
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
  // MENUSPC refuses it as silently as its other checks; a task that only reads it is not kept
  // from it.
  TempDir dir;
  put(dir, {{"MENU.DE", menuFile()}});
  ASSERT_EQ(::chown(dir.path().c_str(), user, group), 0);
  ASSERT_EQ(::chown(dir.file("MENU.DE").c_str(), user, group), 0);
  ASSERT_EQ(::chmod(dir.file("MENU.DE").c_str(), 0444), 0);
  const int asUser = static_cast<int>(user);
  const int asGroup = static_cast<int>(group);
  Outcome menu = bramble({{"MENUSPC", "MENU"}, {}, "", dir.path(), asUser, asGroup});
  EXPECT_EQ(menu.status, 1) << menu;
  EXPECT_EQ(menu.out, "");
  EXPECT_EQ(userFiles(dir), (Files{{"MENU.DE", menuFile()}}));
  Outcome select = bramble({{"SELECT", "MENU", "Y", "1", "5"}, {}, "", dir.path(), asUser, asGroup});
  EXPECT_EQ(select.status, 0) << select;
}

// ---- on a network file system: sshfs over the loopback address

// An sshd of the test's own on 127.0.0.1, serving one directory that two sshfs mounts show as
// two machines would, and a third mount through an SFTP server that refuses hard links and
// renaming over a name. Everything it starts it stops, and it unmounts on every way out.
class NetworkShare {
 public:
  NetworkShare() { problem_ = start(); }
  ~NetworkShare() { stop(); }
  NetworkShare(const NetworkShare&) = delete;
  NetworkShare& operator=(const NetworkShare&) = delete;

  /// Why the share is not there ("" when it is).
  const std::string& problem() const { return problem_; }
  std::string served() const { return dir_.file("served"); }
  /// The two machines' mounts, and the plain server's.
  std::string first() const { return dir_.file("first"); }
  std::string second() const { return dir_.file("second"); }
  std::string plain() const { return dir_.file("plain"); }

 private:
  static constexpr const char* kSftpServer = "/usr/lib/openssh/sftp-server";

  // Runs a tool to its end; "" when it ended well, else what it said.
  static std::string tool(const std::vector<std::string>& command) {
    Outcome run = runPiped(command[0], {{command.begin() + 1, command.end()}, {}, "", ""}, 30000);
    return run.status == 0 ? "" : command[0] + " failed (" + std::to_string(run.status) + "): " + run.err + run.out;
  }

  std::string start() {
    for (const char* needed : {"/usr/sbin/sshd", "/usr/bin/sshfs", "/usr/bin/fusermount3", "/usr/bin/ssh-keygen", kSftpServer}) {
      if (::access(needed, X_OK) != 0) return std::string(needed) + " is not installed (tools/need-packages network)";
    }
    const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse < 0) return std::string("/dev/fuse cannot be opened here: ") + std::strerror(errno);
    ::close(fuse);
    for (const char* name : {"served", "first", "second", "plain"}) ::mkdir(dir_.file(name).c_str(), 0755);
    for (const char* key : {"host", "user", "plainuser"}) {
      if (std::string failed = tool({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", dir_.file(key)});
          !failed.empty()) {
        return failed;
      }
    }
    fixture::writeHostFile(dir_.file("authorized_keys"),
                           fixture::readHostFile(dir_.file("user.pub")) + "command=\"" + kSftpServer +
                               " -P posix-rename,hardlink\",restrict " + fixture::readHostFile(dir_.file("plainuser.pub")));
    // A port that is free now: the kernel's choice for a socket bound to port 0.
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ::close(probe);
      return "no free port on 127.0.0.1";
    }
    ::close(probe);
    port_ = std::to_string(ntohs(address.sin_port));
    fixture::writeHostFile(dir_.file("sshd_config"),
                           "ListenAddress 127.0.0.1\nPort " + port_ + "\nHostKey " + dir_.file("host") +
                               "\nAuthorizedKeysFile " + dir_.file("authorized_keys") +
                               "\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                               "PermitRootLogin prohibit-password\nStrictModes no\nUsePAM no\nPidFile none\n"
                               "Subsystem sftp internal-sftp\n");
    if (::geteuid() == 0) ::mkdir("/run/sshd", 0755);  // where sshd run as root drops its privileges
    int logs[2];
    if (::pipe2(logs, O_CLOEXEC) != 0) return "no pipe";
    sshd_ = ::fork();
    if (sshd_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // it goes with the test, however the test ends
      ::dup2(logs[1], STDERR_FILENO);
      const std::string config = dir_.file("sshd_config");
      ::execl("/usr/sbin/sshd", "/usr/sbin/sshd", "-D", "-e", "-f", config.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(logs[1]);
    logs_ = logs[0];
    // Up once it says that it listens.
    std::string said;
    while (said.find("Server listening on 127.0.0.1 port " + port_) == std::string::npos) {
      pollfd p{logs_, POLLIN, 0};
      char buffer[512];
      ssize_t n = ::poll(&p, 1, 10000) == 1 ? ::read(logs_, buffer, sizeof buffer) : 0;
      if (n <= 0) return "sshd did not start: " + said;
      said.append(buffer, static_cast<std::size_t>(n));
    }
    const struct passwd* user = ::getpwuid(::geteuid());
    const std::string login = std::string(user != nullptr ? user->pw_name : "root") + "@127.0.0.1:" + served();
    for (const auto& [mount, key] : {std::pair{first(), "user"}, {second(), "user"}, {plain(), "plainuser"}}) {
      std::string failed = tool({"/usr/bin/sshfs", "-o", "IdentityFile=" + dir_.file(key), "-o", "IdentitiesOnly=yes",
                                 "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o",
                                 "BatchMode=yes", "-o", "port=" + port_, login, mount});
      if (!failed.empty()) return "the mount could not be made: " + failed;
      mounted_.push_back(mount);
    }
    return "";
  }

  void stop() {
    for (const std::string& mount : mounted_) {
      if (!tool({"/usr/bin/fusermount3", "-u", mount}).empty()) tool({"/usr/bin/fusermount3", "-u", "-z", mount});
    }
    mounted_.clear();
    if (sshd_ > 0) {
      ::kill(sshd_, SIGTERM);
      int status = 0;
      ::waitpid(sshd_, &status, 0);
      sshd_ = -1;
    }
    if (logs_ >= 0) ::close(logs_);
    logs_ = -1;
  }

  TempDir dir_;
  std::string problem_;
  std::string port_;
  pid_t sshd_ = -1;
  int logs_ = -1;
  std::vector<std::string> mounted_;
};

class NetworkFileSystem : public testing::Test {
 protected:
  static void SetUpTestSuite() { share_ = new NetworkShare(); }
  static void TearDownTestSuite() {
    delete share_;
    share_ = nullptr;
  }
  void SetUp() override {
    if (!share_->problem().empty()) GTEST_SKIP() << "no network file system: " << share_->problem();
  }
  static NetworkShare* share_;
};

NetworkShare* NetworkFileSystem::share_ = nullptr;

// The rewrites that matter most for a shop's shared directory.
std::vector<Rewrite> sharedRewrites() {
  std::vector<Rewrite> chosen;
  for (const Rewrite& c : rewrites()) {
    if (c.args[0] == "CHGLEN" || c.args[0] == "PURGE" || c.args[0] == "PURGOS") chosen.push_back(c);
  }
  return chosen;
}

TEST_F(NetworkFileSystem, KilledAtEveryStepOfARewriteTheNextRunFinishesWithAndWithoutLinksAndRenamesOver) {
  killAtEveryStep({share_->first(), share_->served(), ""}, "", sharedRewrites(), true);
  // A plain SFTP server: no hard links, no renaming over a name.
  Scratch probe(share_->plain(), share_->served());
  put(probe, {{"A", "a"}, {"B", "b"}});
  ASSERT_NE(::link(probe.file("A").c_str(), probe.file("C").c_str()), 0) << "the plain server makes hard links";
  ASSERT_NE(::rename(probe.file("A").c_str(), probe.file("B").c_str()), 0) << "the plain server renames over a name";
  killAtEveryStep({share_->plain(), share_->served(), ""}, "", sharedRewrites(), false);
}

TEST_F(NetworkFileSystem, TwoRunsOnOneMountNeverInterleave) {
  for (const TwoRuns& c : twoRuns()) {
    if (c.first[0] == "CHGLEN" || c.first[0] == "PURGOS" || c.first[0] == "LISTOS" || c.first[0] == "SELECT") {
      SCOPED_TRACE(c.first[0] + " beside " + c.second[0]);
      bothRuns({share_->first(), share_->served(), ""}, c);
    }
  }
}

TEST_F(NetworkFileSystem, TwoMachinesRewritingOneFileAtOnceLoseNothing) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"PURGE", "X"}, {"CHGLEN", "X", "500"}}) {
    const Files files = {{"X.DE", dataFile()}};
    const Files alone = aloneOn(files, args).files;
    Scratch onFirst(share_->first(), share_->served());
    const std::string onSecond = share_->second() + onFirst.path().substr(share_->first().size());
    TempDir control;
    put(onFirst, files);
    // The first machine stopped with its work complete, before it would take the file's place;
    // locks are kept by each machine, so the second goes on meanwhile.
    PausePoint pause(control.path());
    auto first = std::async(std::launch::async, [&] { return runIn(onFirst, args, "host=PC1; op=stat " + pause.rule()); });
    ASSERT_NE(pause.reached(), "") << args[0];
    Outcome second = runIn(onSecond, args, "host=PC2");
    EXPECT_EQ(second.status, 0) << second.out;
    EXPECT_NE(second.out.find("belongs to a run on PC1 and is left as it is."), std::string::npos) << second.out;
    pause.answer("go");
    Outcome done = first.get();
    // The first finds the file changed under it and leaves it as the second made it. (A purge
    // keeps the file's length, and a server that tells times in whole seconds cannot show it
    // changed within the second; the first then makes the very same file again.)
    if (args[0] == "CHGLEN" || done.status != 0) {
      EXPECT_EQ(done.status, 1) << done.out;
      EXPECT_NE(done.out.find("X.DE was changed by another program meanwhile!"), std::string::npos) << done.out;
    }
    EXPECT_EQ(onFirst.files(), alone) << args[0] << "\n" << shown(onFirst.files());
  }
}
}  // namespace
}  // namespace bramble::e2e
