// The sample and benchmark data generators as a newcomer first runs them.
#include <gtest/gtest.h>

#include <filesystem>

#include "harness.h"
#include "test_platform.h"

namespace bramble::e2e {
namespace {

using fixture::TempDir;

TEST(Generators, HelpAndUnknownOptionsWriteNothing) {
  struct Case {
    const char* binary;
    std::vector<std::string> args;
    int status;
    // Help that was asked for goes to standard output with status 0; a wrong or missing argument
    // puts the same kind of text on standard error with status 2.
    bool usageOnStandardOutput;
  } cases[] = {
      {MAKE_EXAMPLES_BINARY, {"--help"}, 0, true},  {MAKE_EXAMPLES_BINARY, {"-h"}, 0, true},
      {MAKE_EXAMPLES_BINARY, {"-x"}, 2, false},     {MAKE_EXAMPLES_BINARY, {}, 2, false},
      {MAKE_BENCH_DATA_BINARY, {"--help"}, 0, true}, {MAKE_BENCH_DATA_BINARY, {"--size"}, 2, false},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.binary) + (c.args.empty() ? "" : " " + c.args[0]);
    // Each case runs in an empty directory of its own, so anything written to a relative path,
    // even one named after the option, shows in the check below.
    TempDir dir;
    Outcome run = runPiped(c.binary, {c.args, {}, "", dir.path()});
    EXPECT_EQ(run.status, c.status) << what;
    const std::string& usage = c.usageOnStandardOutput ? run.out : run.err;
    EXPECT_EQ(usage.rfind("usage: ", 0), 0u) << what << ": " << usage;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << what << " wrote into its directory";
  }
  // a directory of that name is still reachable
  TempDir dir;
  // The leading ./ keeps the argument from beginning with a dash, so it is taken as a directory
  // and not as the option.
  Outcome run = runPiped(MAKE_EXAMPLES_BINARY, {{"./--help"}, {}, "", dir.path()});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_TRUE(std::filesystem::exists(dir.file("--help/PAYROLL.DE")));
}

}  // namespace
}  // namespace bramble::e2e
