// DOS names, drives and files, on the host's disk and on one in memory: every rule that is not
// the host's holds on both.
#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "data_file_builder.h"
#include "platform/cp437.h"
#include "platform/dos_names.h"
#include "platform/test_hook.h"
#include "test_platform.h"

namespace bramble {
namespace {

using fixture::FilesOn;
using fixture::TestPlatform;

// The rules of DOS names, drives, files and failures, on each disk.
class OnEitherDisk : public testing::TestWithParam<FilesOn> {};

// Runs every TEST_P of this suite once per disk. The function at the end names the runs, so a
// failure reads ".../host" or ".../memory" instead of ending in an index.
INSTANTIATE_TEST_SUITE_P(Disks, OnEitherDisk, testing::Values(FilesOn::kHost, FilesOn::kMemory),
                         [](const testing::TestParamInfo<FilesOn>& disk) {
                           return disk.param == FilesOn::kHost ? "host" : "memory";
                         });

// Pattern and name are each split at the last dot and the two halves compared without regard to
// case: "notes.old.de" has the extension "de" and so fits "*.DE". A pattern without a dot asks for
// an empty extension, which is why "*" takes README but not README.TXT.
TEST(Wildcards, MatchNameAndExtensionSeparately) {
  struct Case {
    // A "?" also matches the end of its half, so "PAY?.DE" takes PAY.DE, while PAYXY.DE is one
    // character too long. A "*" takes the rest of its half, and what follows it there is ignored:
    // "P*X.DE" takes PAYROLL.DE.
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.DE", "PAY.DE", true},      {"*.DE", "pay.de", true},       {"*.DE", "PAY.DAT", false},
      {"*.DE", "PAY", false},        {"PAY?.DE", "PAY.DE", true},    {"PAY?.DE", "PAYX.DE", true},
      {"PAY?.DE", "PAYXY.DE", false}, {"P*.DE", "PAYROLL.DE", true}, {"P*X.DE", "PAYROLL.DE", true},
      {"*", "README", true},         {"*", "README.TXT", false},     {"*.*", "README.TXT", true},
      {"X", "x", true},              {"X.", "X", true},              {"??.DE", "A.DE", true},
      {"*.D?", "A.DE", true},        {"*.D?", "A.D", true},          {"*.DE", "notes.old.de", true},
      {"A.B", "A.BC", false},        {"*.DE", ".de", true},
  };
  for (const Case& c : cases) EXPECT_EQ(matchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

// A name is converted as a whole or not at all: one character outside CP437 leaves its é in UTF-8
// too. Only the form for the screen goes character by character, and it puts one "?" for the three
// bytes of such a character.
TEST(HostNames, UtfEightNamesBecomeTheirCp437CharactersAndBack) {
  struct Case {
    const char* host;
    const char* dos;
    const char* newHostName;  // of a file created under the DOS name
    const char* shown;        // on the screen
  } cases[] = {
      {"PAY.DE", "PAY.DE", "PAY.DE", "PAY.DE"},
      {"caf\xC3\xA9.DE", "caf\x82.DE", "caf\xC3\xA9.DE", "caf\x82.DE"},                      // é
      {"\xC3\x85RS \xC2\xBD.DE", "\x8F" "RS \xAB.DE", "\xC3\x85RS \xC2\xBD.DE", "\x8F" "RS \xAB.DE"},  // Å, ½
      // a character CP437 lacks, or the glyph of a control byte: the name is left alone, and
      // shown with "?" for that character
      {"\xE6\x97\xA5\xC3\xA9.DE", "\xE6\x97\xA5\xC3\xA9.DE", "\xE6\x97\xA5\xC3\xA9.DE", "?\x82.DE"},
      {"\xE2\x98\xBA.DE", "\xE2\x98\xBA.DE", "\xE2\x98\xBA.DE", "?.DE"},
      // not UTF-8: found as it is, but a name made from it is UTF-8 (0xE9 is CP437's theta)
      {"caf\xE9.DE", "caf\xE9.DE", "caf\xCE\x98.DE", "caf\xE9.DE"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437FromHost(c.host), c.dos) << c.host;
    // Starts from the expected DOS name, not from the result above, so each direction is checked
    // by itself. The last case shows that the way back need not give the first name again.
    EXPECT_EQ(hostFromCp437(c.dos), c.newHostName) << c.host;
    EXPECT_EQ(cp437ForDisplay(c.dos), c.shown) << c.host;
  }
}

TEST_P(OnEitherDisk, FindsAndCreatesUtfEightNamesByTheirCp437Form) {
  TestPlatform t(GetParam());
  // The two files differ in size, 1 and 2 bytes, so the sizes asked for below tell which of them a
  // name led to.
  t.writeFile("caf\xC3\xA9.DE", "1");
  t.writeFile("\xE6\x97\xA5.DE", "22");
  FileSystem& fs = *t.files;
  std::vector<DirEntry> matches;
  ASSERT_EQ(fs.find("*.DE", matches), kOk);
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[0].name, "caf\x82.DE");
  EXPECT_EQ(matches[1].name, "\xE6\x97\xA5.DE");
  // In UTF-8 the é takes two bytes, and "?" stands for one character; the match works because it
  // is made on the CP437 form, where é is the single byte 0x82.
  EXPECT_EQ(fs.find("CAF?.DE", matches), kOk);  // one character, as on the PC
  EXPECT_EQ(matches.size(), 1u);
  std::int64_t size = 0;
  EXPECT_EQ(fs.fileSize("CAF\x82.DE", size), kOk);  // typed in upper case
  EXPECT_EQ(size, 1);
  EXPECT_EQ(fs.fileSize("\xE6\x97\xA5.DE", size), kOk);
  EXPECT_EQ(size, 2);
  EXPECT_EQ(fs.rename("caf\x82.DE", "caf\x82.BAK"), kOk);
  // Looks for the name as the disk holds it: the rename took a CP437 name and must have stored it
  // as UTF-8.
  EXPECT_TRUE(t.fileExists("caf\xC3\xA9.BAK"));
}

TEST(DriveMap, CIsTheRootUnlessMappedAndOtherDrivesNeedASetting) {
  MapEnvironment env;
  DriveMap plain = DriveMap::fromEnvironment(env);
  EXPECT_EQ(plain.root('C'), "/");
  // An empty root means that there is no such drive, which the file system reports as
  // kDeviceUnavailable.
  EXPECT_EQ(plain.root('D'), "");
  fixture::TempDir dir;
  // The slash at the end is dropped from the root.
  env.set("DEDRIVE_D", dir.path() + "/");
  env.set("DEDRIVE_C", dir.path());
  DriveMap mapped = DriveMap::fromEnvironment(env);
  EXPECT_EQ(mapped.root('D'), dir.path());
  EXPECT_EQ(mapped.root('C'), dir.path());
}

TEST_P(OnEitherDisk, ResolvesDosPathsWithoutRegardToCase) {
  TestPlatform t(GetParam());
  t.makeDirectory("Data/Sub");
  t.writeFile("Data/Sub/pay.de", "x");
  t.writeFile("Data/X.DE", "exact");
  // These two names differ only in case, so the host's temporary directory has to be on a file
  // system that tells cases apart; otherwise this write would replace the file before it.
  t.writeFile("Data/x.de", "other case");
  FileSystem& fs = *t.files;
  std::string host;
  struct Case {
    const char* dos;
    std::string host;
  } cases[] = {
      {"C:\\DATA\\SUB\\PAY.DE", t.diskPath("Data/Sub/pay.de")},
      {"\\data/sub\\Pay.De", t.diskPath("Data/Sub/pay.de")},
      {"DATA\\SUB\\..\\X.DE", t.diskPath("Data/X.DE")},
      {"data\\x.de", t.diskPath("Data/x.de")},       // the exact name wins
      {"DATA\\NEW.DE", t.diskPath("Data/NEW.DE")},  // a missing name stays as given
      {"C:\\..\\..\\DATA", t.diskPath("Data")},      // not above the drive's root
      {"C:", GetParam() == FilesOn::kHost ? t.dir.path() : "/"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(fs.resolve(c.dos, host), kOk) << c.dos;
    EXPECT_EQ(host, c.host) << c.dos;
  }
  // A drive without a root fails before any name is looked up.
  EXPECT_EQ(fs.resolve("Q:\\X", host), kDeviceUnavailable);

  // Opening finds the same files, for reading and for writing.
  struct Opened {
    // "Data\X.de" equals neither of the two names exactly, and X.DE is the one expected to be
    // opened.
    const char* dos;
    OpenMode mode;
    const char* content;
  } opened[] = {
      {"C:\\DATA\\SUB\\PAY.DE", OpenMode::kRead, "x"},   {"data\\sub\\pay.de", OpenMode::kReadWrite, "x"},
      {"DATA\\X.DE", OpenMode::kRead, "exact"},           {"data\\x.de", OpenMode::kRead, "other case"},
      {"Data\\X.de", OpenMode::kRead, "exact"},            {"DATA\\SUB\\..\\x.de", OpenMode::kReadWrite, "other case"},
  };
  for (const Opened& o : opened) {
    File file;
    ASSERT_EQ(fs.open(o.dos, o.mode, file), kOk) << o.dos;
    char bytes[16] = {};
    std::size_t got = 0;
    // The buffer is larger than any of the contents. Reading less than was asked for is still kOk,
    // and got tells how many bytes came.
    ASSERT_EQ(file.readAt(0, bytes, sizeof bytes, got), kOk) << o.dos;
    EXPECT_EQ(std::string(bytes, got), o.content) << o.dos;
  }
  // A name of another letter case is taken: a new file never sits beside that file.
  File created;
  EXPECT_EQ(fs.open("Data\\Sub\\PAY.DE", OpenMode::kCreateNew, created), kFileAlreadyExists);
  // fileExists goes by the exact name on the disk. A check without regard to case would find
  // pay.de here and prove nothing.
  EXPECT_FALSE(t.fileExists("Data/Sub/PAY.DE"));
}

TEST_P(OnEitherDisk, KnowsCurrentDirectoriesPerDrive) {
  TestPlatform t(GetParam());
  // drive D: elsewhere on the disk
  fixture::TempDir host;
  const std::string other = GetParam() == FilesOn::kHost ? host.path() : "/elsewhere";
  t.makeDirectory("work");
  // t.memory is set only for the disk in memory; on the host the directory has to be made by a
  // system call.
  if (t.memory) {
    t.memory->makeDirectories(other + "/JOBS");
  } else {
    ASSERT_EQ(::mkdir((other + "/JOBS").c_str(), 0755), 0);
  }
  t.env.set("DEDRIVE_D", other);
  // DEDRIVE_D is set after the platform was built, so the drives have to be mapped again before D:
  // can be used.
  t.remapDrives();
  FileSystem& fs = *t.files;
  EXPECT_EQ(fs.currentDrive(), 'C');
  EXPECT_EQ(fs.currentDirectory(), "C:\\");
  EXPECT_EQ(fs.changeDirectory("WORK"), kOk);
  // The path shows the directory's name as the disk has it, "work", not as it was typed.
  EXPECT_EQ(fs.currentDirectory(), "C:\\work");
  EXPECT_EQ(fs.changeDirectory("D:\\jobs"), kOk);  // another drive: its own directory only
  EXPECT_EQ(fs.currentDirectory(), "C:\\work");
  EXPECT_EQ(fs.currentDirectory('D'), "D:\\JOBS");
  EXPECT_EQ(fs.selectDrive('D'), kOk);
  // Selecting D: brings up the directory chosen for it earlier, while C: was still the current
  // drive. C: keeps its own directory in the same way, as the return to it shows.
  EXPECT_EQ(fs.hostWorkingDirectory(), other + "/JOBS");
  EXPECT_EQ(fs.selectDrive('C'), kOk);
  EXPECT_EQ(fs.currentDirectory(), "C:\\work");
  EXPECT_EQ(fs.selectDrive('Q'), kDeviceUnavailable);
  EXPECT_EQ(fs.changeDirectory("NOWHERE"), kPathNotFound);
}

// C: is mapped to root, but the process stands in work, which is not below it. Paths that begin
// with the starting directory's DOS form lead into work, and other absolute paths lead into root.
TEST(FileSystem, AWorkingDirectoryOutsideDriveCIsStillReachable) {
  fixture::TempDir root;
  fixture::TempDir work;
  ::mkdir(work.file("SUB").c_str(), 0755);
  ::mkdir(root.file("DATA").c_str(), 0755);
  // The working directory belongs to the whole process, so it is saved here and put back at the
  // end; later tests would otherwise run in a directory of this one.
  char previous[4096];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(::chdir(work.path().c_str()), 0);
  MapEnvironment env;
  env.set("DEDRIVE_C", root.path());
  FileSystem fs(DriveMap::fromEnvironment(env));
  std::string dos = work.path();
  // The host path becomes a DOS path by turning its slashes: from /tmp/w the current directory is
  // shown as C:\tmp\w, although root holds no such directory.
  std::replace(dos.begin(), dos.end(), '/', '\\');
  EXPECT_EQ(fs.currentDirectory(), "C:" + dos);
  struct Case {
    std::string dos;
    std::string host;
  } cases[] = {
      {"X.DE", work.file("X.DE")},
      {fs.currentDirectory() + "\\X.DE", work.file("X.DE")},  // the form the current directory shows
      {"..", work.path()},                                      // ".." stops there
      {"SUB\\..\\..\\X.DE", work.file("X.DE")},
      {"C:\\DATA", root.file("DATA")},                          // the rest of C: is the drive's own
      {"\\..", root.path()},
  };
  for (const Case& c : cases) {
    std::string host;
    ASSERT_EQ(fs.resolve(c.dos, host), kOk) << c.dos;
    EXPECT_EQ(host, c.host) << c.dos;
  }
  const std::string start = fs.currentDirectory();
  EXPECT_EQ(fs.changeDirectory("SUB"), kOk);
  EXPECT_EQ(fs.currentDirectory(), start + "\\SUB");
  // The text that currentDirectory returned must be accepted as an argument, or a caller could not
  // save its directory and go back to it.
  EXPECT_EQ(fs.changeDirectory(start), kOk);  // back to where it started
  EXPECT_EQ(fs.hostWorkingDirectory(), work.path());
  ASSERT_EQ(::chdir(previous), 0);
}

TEST_P(OnEitherDisk, FindsRegularFilesInNameOrder) {
  TestPlatform t(GetParam());
  for (const char* name : {"b.de", "A.DE", "c.txt", "Z.DE"}) t.writeFile(name, "x");
  t.makeDirectory("D.DE");
  std::vector<DirEntry> found;
  ASSERT_EQ(t.files->find("*.DE", found), kOk);
  ASSERT_EQ(found.size(), 3u);
  // in DOS order, which knows no letter case
  EXPECT_EQ(found[0].name, "A.DE");
  // By byte values 'b' comes after 'Z', so a plain sort would put this name last.
  EXPECT_EQ(found[1].name, "b.de");
  EXPECT_EQ(found[2].name, "Z.DE");
  ASSERT_EQ(t.files->find("*.DE", found, true), kOk);
  // The list is replaced by each call, not added to: 4 names, not 3 + 4. The third argument lets
  // the directory D.DE in, and regular tells it from the files.
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[2].name, "D.DE");
  EXPECT_FALSE(found[2].regular);
  ASSERT_EQ(t.files->find("C:\\*.TXT", found), kOk);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].dosPath, "C:\\c.txt");
  // A missing directory is an error of its own, not an empty list.
  EXPECT_EQ(t.files->find("MISSING\\*.DE", found), kPathNotFound);
}

TEST(FileSystem, FindsSymlinksByWhatTheyLeadTo) {
  TestPlatform t(FilesOn::kHost);
  t.writeFile("A.DE", "x");
  t.makeDirectory("D.DE");
  // The targets are relative, and a symlink's target is looked up from the directory that holds
  // the link, so these links do not depend on where the test runs.
  ASSERT_EQ(::symlink("A.DE", t.dir.file("L.DE").c_str()), 0);
  ASSERT_EQ(::symlink("D.DE", t.dir.file("M.DE").c_str()), 0);
  ASSERT_EQ(::symlink("NONE.DE", t.dir.file("N.DE").c_str()), 0);
  std::vector<DirEntry> found;
  ASSERT_EQ(t.files->find("*.DE", found), kOk);
  ASSERT_EQ(found.size(), 2u);  // a link to a file is a file; to a directory, or to nothing, none
  EXPECT_EQ(found[0].name, "A.DE");
  EXPECT_EQ(found[1].name, "L.DE");
}

TEST_P(OnEitherDisk, HostErrorsBecomeCatalogueCodes) {
  TestPlatform t(GetParam());
  t.writeFile("A.DE", "a");
  t.writeFile("B.DE", "b");
  FileSystem& fs = *t.files;
  File file;
  EXPECT_EQ(fs.open("NONE.DE", OpenMode::kRead, file), kFileNotFound);
  // A missing directory and a missing file in an existing one have different codes. A file used as
  // a directory, as in A.DE\X, counts as a missing path.
  EXPECT_EQ(fs.open("NODIR\\NONE.DE", OpenMode::kRead, file), kPathNotFound);
  EXPECT_EQ(fs.open("A.DE\\X", OpenMode::kRead, file), kPathNotFound);
  EXPECT_EQ(fs.rename("A.DE", "B.DE"), kFileAlreadyExists);
  EXPECT_EQ(fs.remove("NONE.DE"), kFileNotFound);
  EXPECT_EQ(fs.remove("NODIR\\NONE.DE"), kPathNotFound);
  t.makeDirectory("DIR.DE");
  EXPECT_EQ(fs.remove("DIR.DE"), kPathFileAccess);
  // The code for a directory depends on the call: open says it is not a regular file, while remove
  // and fileSize report a path access error.
  EXPECT_EQ(fs.open("DIR.DE", OpenMode::kRead, file), kNotRegularFile);
  EXPECT_EQ(fs.open("DIR.DE", OpenMode::kReadWrite, file), kNotRegularFile);
  EXPECT_EQ(fs.createWorkFile("DIR.DE", file), kFileAlreadyExists);
  std::int64_t size = 0;
  EXPECT_EQ(fs.fileSize("DIR.DE", size), kPathFileAccess);
  EXPECT_EQ(fs.link("A.DE", "B.DE"), kFileAlreadyExists);
  struct Case {
    int hostErrno;
    ErrorCode code;
  } cases[] = {{ENOSPC, kDiskFull},        {EDQUOT, kDiskFull},           {EFBIG, kDiskFull},   {EIO, kDeviceIoError},
               {EACCES, kPermissionDenied}, {EROFS, kPermissionDenied},    {EMFILE, kTooManyFiles},
               {EXDEV, kRenameAcrossDisks}, {ENAMETOOLONG, kBadFileNameLong}, {ENOMEM, kOutOfMemory},
               {ENOTDIR, kPathNotFound},   {EEXIST, kFileAlreadyExists},   {EBUSY, kPathFileAccess}};
  // The table is checked on the function itself, since errors such as EDQUOT or EIO are hard to
  // bring about on a real disk. Several host errors may share a code: ENOSPC, EDQUOT and EFBIG all
  // mean a full disk.
  for (const Case& c : cases) EXPECT_EQ(errorFromErrno(c.hostErrno), c.code) << c.hostErrno;
}

TEST_P(OnEitherDisk, RenamesLinksAndIdentitiesAsTheRewritesNeedThem) {
  TestPlatform t(GetParam());
  t.writeFile("A.DE", "aaa");
  t.writeFile("B.DE", "bb");
  FileSystem& fs = *t.files;
  FileIdentity a, b, again;
  ASSERT_EQ(fs.identityOf("A.DE", a), kOk);
  ASSERT_EQ(fs.identityOf("b.de", b), kOk);
  EXPECT_FALSE(a.sameFile(b));
  EXPECT_EQ(a.size, 3);
  EXPECT_EQ(a.links, 1u);
  EXPECT_EQ(fs.rename("A.DE", "B.DE"), kFileAlreadyExists);  // never over a name
  EXPECT_EQ(fs.link("A.DE", "A2.DE"), kOk);
  ASSERT_EQ(fs.identityOf("A2.DE", again), kOk);
  // sameFile holds although the link count has gone from 1 to 2 since a was taken, so the count is
  // no part of what makes a file the same.
  EXPECT_TRUE(again.sameFile(a));
  EXPECT_EQ(again.links, 2u);
  // Unlike rename, replace may take a name in use. B.DE now leads to the file of A.DE, its old
  // "bb" is gone, and the name A2.DE disappears; the link count stays at 2.
  EXPECT_EQ(fs.replace("A2.DE", "B.DE"), kOk);  // in one step over the other
  EXPECT_EQ(t.readFile("B.DE"), "aaa");
  EXPECT_FALSE(fs.exists("A2.DE"));
  ASSERT_EQ(fs.identityOf("A.DE", again), kOk);
  EXPECT_EQ(again.links, 2u);  // A.DE and B.DE
  EXPECT_EQ(fs.rename("B.DE", "C.DE"), kOk);
  EXPECT_EQ(fs.rename("NONE.DE", "D.DE"), kFileNotFound);
  EXPECT_EQ(fs.rename("C.DE", "Q:\\C.DE"), kRenameAcrossDisks);

  // A write changes what a rewrite holds the file against; a read does not.
  File file;
  ASSERT_EQ(fs.open("C.DE", OpenMode::kReadWrite, file), kOk);
  // again was taken through A.DE, before B.DE became C.DE. Both names lead to one file, and
  // neither the other name nor the rename may count as a change.
  EXPECT_TRUE(file.identity().unchangedAs(again));
  char byte = 0;
  std::size_t got = 0;
  ASSERT_EQ(file.readAt(0, &byte, 1, got), kOk);
  ASSERT_EQ(fs.identityOf("C.DE", b), kOk);
  EXPECT_TRUE(b.unchangedAs(again));
  // Written at offset 3, just behind "aaa", so the size grows to 4. The file stays the same one,
  // but no longer unchanged.
  ASSERT_EQ(file.writeAt(3, "!", 1), kOk);
  ASSERT_EQ(fs.identityOf("C.DE", b), kOk);
  EXPECT_TRUE(b.sameFile(again));
  EXPECT_FALSE(b.unchangedAs(again));
  EXPECT_EQ(b.size, 4);
  std::int64_t age = -1;
  ASSERT_EQ(fs.secondsSinceChange("C.DE", age), kOk);
  // Only an upper limit, since the write above has just happened; the minute leaves room for a
  // slow machine.
  EXPECT_LE(age, 60);
}

TEST_P(OnEitherDisk, LocksKeepOtherRunsOutOfWhatOneChanges) {
  TestPlatform t(GetParam());
  t.writeFile("X.DE", "x");
  FileSystem& fs = *t.files;
  File reader, other, writer;
  ASSERT_EQ(fs.open("X.DE", OpenMode::kRead, reader, Lock::kShared), kOk);
  EXPECT_EQ(fs.open("X.DE", OpenMode::kRead, other, Lock::kShared), kOk);  // two runs may read it
  // Locks belong to each opening of the file, not to the process, so several File objects in one
  // test can stand for several runs. Both readers have to let go before the exclusive lock is
  // granted.
  EXPECT_EQ(fs.open("X.DE", OpenMode::kReadWrite, writer, Lock::kExclusive), kFileInUse);
  other.release();
  reader.release();
  ASSERT_EQ(fs.open("X.DE", OpenMode::kReadWrite, writer, Lock::kExclusive), kOk);
  EXPECT_EQ(fs.open("X.DE", OpenMode::kRead, reader, Lock::kShared), kFileInUse);
  // An opening refused for its lock must not leave the File open.
  EXPECT_FALSE(reader.isOpen());
  File work;
  ASSERT_EQ(fs.createWorkFile("X.$00", work), kOk);  // held from the first moment
  EXPECT_EQ(fs.open("X.$00", OpenMode::kRead, reader, Lock::kShared), kFileInUse);
  fs.emulate(Emulation{false, false, true, false});  // another machine, whose locks are not seen
  // writer still holds its exclusive lock, so this same call was refused above; only the emulation
  // lets it through.
  EXPECT_EQ(fs.open("X.DE", OpenMode::kRead, reader, Lock::kShared), kOk);
  reader.release();
  fs.emulate(Emulation{false, false, false, true});  // a file system without locks
  std::string unlocked;
  EXPECT_FALSE(fs.takeUnlockedNotice(unlocked));
  EXPECT_EQ(fs.open("X.DE", OpenMode::kRead, reader, Lock::kShared), kOk);
  // Without locks the file is opened all the same, and the notice names it so that the program can
  // tell the user. Before that opening there was nothing to report.
  EXPECT_TRUE(fs.takeUnlockedNotice(unlocked));
  EXPECT_EQ(unlocked, "X.DE");
}

TEST(FileSystem, TakesOnlyRegularFilesAndNeverWaitsOnOthers) {
  TestPlatform t(FilesOn::kHost);
  // A plain open of a FIFO for reading waits until somebody opens it for writing. Nobody does so
  // here, so a wrong way of opening would hang the test rather than fail it.
  ASSERT_EQ(::mkfifo(t.dir.file("PIPE.DE").c_str(), 0600), 0);
  t.makeDirectory("DIR.DE");
  ASSERT_EQ(::symlink("nowhere", t.dir.file("LINK.DE").c_str()), 0);
  FileSystem& fs = *t.files;
  File file;
  for (const char* name : {"PIPE.DE", "DIR.DE"}) {
    EXPECT_EQ(fs.open(name, OpenMode::kRead, file), kNotRegularFile) << name;
    EXPECT_EQ(fs.open(name, OpenMode::kReadWrite, file), kNotRegularFile) << name;
    EXPECT_EQ(fs.createWorkFile(name, file), kFileAlreadyExists) << name;
  }
  EXPECT_EQ(fs.open("LINK.DE", OpenMode::kRead, file), kFileNotFound);
  EXPECT_EQ(fs.open("LINK.DE", OpenMode::kCreateNew, file), kFileAlreadyExists);  // never through it
  // The link leads nowhere, yet its name is taken: exists looks at the name itself, while opening
  // it for reading follows the link and finds no file.
  EXPECT_TRUE(fs.exists("LINK.DE"));
  EXPECT_FALSE(t.fileExists("nowhere"));
  EXPECT_EQ(fs.link("LINK.DE", "DIR.DE"), kFileAlreadyExists);
}

TEST_P(OnEitherDisk, StopsWritingAtAChosenByte) {
  TestPlatform t(GetParam());
  FileSystem& fs = *t.files;
  File file;
  ASSERT_EQ(fs.open("A.DE", OpenMode::kCreateNew, file), kOk);
  // The first 5 of the 10 bytes still reach the file before the error. The next write goes on
  // right behind them, at offset 5, not at 10.
  fs.failAfterBytes(5, ENOSPC);
  EXPECT_EQ(file.write("0123456789", 10), kDiskFull);
  EXPECT_EQ(file.write("ab", 2), kOk);  // it fails once
  // With error 0 the write is merely cut short after 3 bytes, counted from this call on, and File
  // has to write the other 5 itself. The total is 5 + 2 + 8 = 15.
  fs.failAfterBytes(3, 0);
  EXPECT_EQ(file.write("ABCDEFGH", 8), kOk);  // cut short, and carried on
  EXPECT_EQ(fs.bytesWritten(), 15);
  EXPECT_EQ(file.close(), kOk);
  EXPECT_EQ(t.readFile("A.DE"), "01234abABCDEFGH");
}

TEST_P(OnEitherDisk, FailsTheChosenOperation) {
  TestPlatform t(GetParam());
  t.writeFile("A.DE", "abc");
  FileSystem& fs = *t.files;
  File file;
  ASSERT_EQ(fs.open("A.DE", OpenMode::kReadWrite, file), kOk);
  long before = fs.operationCount();
  // The number counts from the next operation: the read is 1 and the first write is 2. An
  // operation that fails is counted too, hence before + 3 after one read and two writes.
  fs.failOperation(2, ENOSPC);
  char buffer[3];
  std::size_t got = 0;
  EXPECT_EQ(file.readAt(0, buffer, 3, got), kOk);
  EXPECT_EQ(file.writeAt(0, "xyz", 3), kDiskFull);
  EXPECT_EQ(file.writeAt(0, "xyz", 3), kOk);  // only that one operation fails
  EXPECT_EQ(fs.operationCount(), before + 3);
  fs.failOperation(1, EIO);
  // Closing is an operation that can fail as well. The error is reported, but the File is no
  // longer open afterwards.
  EXPECT_EQ(file.close(), kDeviceIoError);
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(t.readFile("A.DE"), "xyz");
}

TEST_P(OnEitherDisk, HooksStopTheChosenOperationOfAKindOnANameOnce) {
  TestPlatform t(GetParam());
  t.writeFile("A.DE", "abc");
  t.writeFile("B.DE", "def");
  FileSystem& fs = *t.files;
  std::vector<std::string> stopped;
  // The rule names a kind, a name pattern without regard to case, and which match to stop. An
  // empty kind, as in the second rule, counts every operation on the name: opening A.DE is 1 and
  // its reads are 2 and 3.
  fs.onOperation({"read", "b.de", 2}, [&](const std::string& operation) {
    stopped.push_back(operation);
    t.writeFile("B.DE", "changed while the run waited");
    // An empty answer lets the operation go on. The hook runs before the read itself, so that read
    // already finds the new content.
    return HookAnswer{};
  });
  fs.onOperation({"", "A.*", 3}, [&](const std::string& operation) {
    stopped.push_back(operation);
    // An error number in the answer makes the operation fail with it, here as kDeviceIoError.
    return HookAnswer{EIO, 0};
  });
  File a, b;
  char buffer[64];
  std::size_t got = 0;
  ASSERT_EQ(fs.open("A.DE", OpenMode::kRead, a), kOk);            // A: 1
  ASSERT_EQ(fs.open("B.DE", OpenMode::kRead, b), kOk);
  EXPECT_EQ(b.readAt(0, buffer, 3, got), kOk);                   // B: the first read
  EXPECT_EQ(a.readAt(0, buffer, 3, got), kOk);                   // A: 2
  EXPECT_EQ(b.readAt(0, buffer, sizeof buffer, got), kOk);       // B: the second, after the change
  EXPECT_EQ(std::string(buffer, got), "changed while the run waited");
  EXPECT_EQ(a.readAt(0, buffer, 3, got), kDeviceIoError);        // A: 3
  EXPECT_EQ(a.readAt(0, buffer, 3, got), kOk);                   // once only
  EXPECT_EQ(stopped, (std::vector<std::string>{"read B.DE", "read A.DE"}));
}

TEST(OperationHooks, ComeFromTheirTextAsTheProgramTakesThemFromItsEnvironment) {
  TestPlatform t(FilesOn::kHost);  // the log goes to a file of the host
  t.writeFile("A.DE", "abc");
  FileSystem& fs = *t.files;
  std::string problem;
  // Rules are separated by ";", and the words of a rule by spaces. This one refuses the second
  // opening of A.DE only; the log lists all three, the refused one included.
  ASSERT_TRUE(armTestHooks(fs, "op=open file=A.DE at=2 fail=EACCES; log=" + t.dir.file("ops.log"), problem))
      << problem;
  File file;
  EXPECT_EQ(fs.open("A.DE", OpenMode::kRead, file), kOk);
  EXPECT_EQ(fs.open("A.DE", OpenMode::kRead, file), kPermissionDenied);
  EXPECT_EQ(fs.open("A.DE", OpenMode::kRead, file), kOk);
  EXPECT_EQ(t.readFile("ops.log"), "open A.DE\nopen A.DE\nopen A.DE\n");

  struct Bad {
    const char* rules;
    const char* problem;
  } bad[] = {
      {"op=open", "no pause, fail, signal or throw in 'op=open'"},
      {"at=0 fail=EIO", "at=0 is no operation"},
      {"fail=EWHAT", "unknown error EWHAT"},
      {"signal=WINCH", "unknown signal WINCH"},
      {"throw=out_of_range", "unknown exception out_of_range"},
      {"stop=now", "unknown word 'stop=now'"},
      {"file= fail=EIO", "no value in 'file='"},
  };
  for (const Bad& b : bad) {
    // Each text has a single mistake, and the message must quote it. Operations count from 1, so
    // at=0 is refused, and WINCH shows that not every signal of the host is accepted.
    EXPECT_FALSE(armTestHooks(fs, b.rules, problem)) << b.rules;
    EXPECT_EQ(problem, b.problem) << b.rules;
  }
  // An error may be given as a number instead of a name, and a signal name may carry its SIG.
  EXPECT_EQ(hostErrorNamed("28"), 28);
  EXPECT_EQ(signalNamed("SIGKILL"), SIGKILL);
}

}  // namespace
}  // namespace bramble
