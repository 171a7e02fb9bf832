// The examples of README.md and of the manual pages run as written, each on a fresh copy of
// the sample data, by the shell, with the programs on PATH, as a reader would type them.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "data_file_builder.h"
#include "harness.h"
#include "test_platform.h"

namespace bramble::e2e {
namespace {

using fixture::TempDir;

struct Example {
  std::string where;    // the document
  std::string command;  // as the reader types it
  std::vector<std::string> shows;  // lines the document shows it writing
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A line of a manual page as it prints.
std::string unescaped(std::string line) {
  const std::pair<std::string, std::string> escapes[] = {{"\\(aq", "'"}, {"\\e", "\\"}, {"\\-", "-"}, {"\\&", ""}};
  for (const auto& [from, to] : escapes) {
    for (std::size_t at = line.find(from); at != std::string::npos; at = line.find(from, at + to.size())) {
      line.replace(at, from.size(), to);
    }
  }
  return line;
}

// The lines between .nf and .fi of the page's EXAMPLES section.
std::vector<Example> manualExamples(const std::string& page) {
  std::vector<Example> examples;
  bool inSection = false, inBlock = false;
  for (const std::string& line : linesOf(fixture::readHostFile(std::string(SOURCE_DIR) + "/docs/" + page))) {
    if (line.rfind(".SH", 0) == 0) inSection = line == ".SH EXAMPLES";
    if (!inSection) continue;
    if (line == ".nf" || line == ".fi") {
      inBlock = line == ".nf";
    } else if (inBlock && !line.empty()) {
      examples.push_back({page, unescaped(line), {}});
    }
  }
  return examples;
}

// The example column of the table of commands, and the commands of the shell sessions shown
// ("$ " and the command, then the lines it writes; "..." stands for what is left out).
std::vector<Example> readmeExamples() {
  std::vector<Example> examples;
  bool inSession = false, afterCommand = false;
  for (const std::string& line : linesOf(fixture::readHostFile(std::string(SOURCE_DIR) + "/README.md"))) {
    if (line.rfind("```", 0) == 0) {
      inSession = line == "```sh";
      afterCommand = false;
      continue;
    }
    if (inSession && line.rfind("$ ", 0) == 0) {
      examples.push_back({"README.md", line.substr(2), {}});
      afterCommand = true;
    } else if (afterCommand && line.find("...") == std::string::npos) {
      examples.back().shows.push_back(line);
    }
    if (line.rfind("| ", 0) != 0) continue;
    const std::size_t open = line.find(" | `");
    const std::size_t close = open == std::string::npos ? open : line.find("` |", open + 4);
    if (close != std::string::npos) examples.push_back({"README.md", line.substr(open + 4, close - open - 4), {}});
  }
  return examples;
}

TEST(Documents, EveryExampleRunsAsWrittenOnTheSampleData) {
  std::vector<Example> examples = readmeExamples();
  for (const char* page : {"bramble.1", "setdir.1"}) {
    for (Example& example : manualExamples(page)) examples.push_back(std::move(example));
  }
  ASSERT_GT(examples.size(), 25u);  // the table, the sessions and both pages were found
  const std::string programs = std::filesystem::path(BRAMBLE_BINARY).parent_path().string();
  for (const Example& example : examples) {
    TempDir dir;
    ASSERT_EQ(runPiped(MAKE_EXAMPLES_BINARY, {{"data"}, {}, "", dir.path()}).status, 0);
    const Launch launch{{"-c", example.command}, {{"PATH", programs + ":/usr/bin:/bin"}}, "", dir.file("data")};
    Outcome run = runPiped("/bin/sh", launch);
    EXPECT_EQ(run.status, 0) << example.where << ": " << example.command << "\n" << run.out << run.err;
    for (const std::string& shown : example.shows) {
      const bool written = run.out.find(shown + "\r\n") != std::string::npos || run.out.find(shown + "\n") != std::string::npos;
      EXPECT_TRUE(written) << example.where << ": " << example.command << " does not write\n" << shown << "\n" << run.out;
    }
  }
}

}  // namespace
}  // namespace bramble::e2e
