// The history readers: LISTOS, SHOWOS and PURGOS run on any DEHIST.SYS to their end.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "frame/dispatch.h"
#include "platform/environment.h"
#include "platform/services.h"

namespace {

// A page back, then the end of the browser, as an operator at the keyboard might.
class TwoKeys : public bramble::Keyboard {
 public:
  std::optional<bramble::Key> poll() override { return std::nullopt; }
  bramble::Key wait() override {
    return ++keys_ == 1 ? bramble::Key::extended(bramble::scan::kPgUp) : bramble::Key::extended(bramble::scan::kAltF10);
  }
  bool ended() const override { return keys_ > 1; }

 private:
  int keys_ = 0;
};

class DiscardingPrinter : public bramble::Printer {
 public:
  bramble::ErrorCode write(std::string_view) override { return bramble::kOk; }
  bramble::ErrorCode finish() override { return bramble::kOk; }
};

// A directory of its own, removed at the end: drive C: and the working directory while a run
// lasts (the fuzzer's own relative paths need its working directory back in between).
struct RunDirectory {
  RunDirectory() {
    char name[] = "/tmp/bramble-fuzz-history-XXXXXX";
    if (::mkdtemp(name) == nullptr) std::abort();
    path = name;
  }
  ~RunDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

const std::string& runDirectory() {
  static const RunDirectory dir;
  return dir.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = runDirectory();
  char home[4096];
  if (::getcwd(home, sizeof home) == nullptr || ::chdir(dir.c_str()) != 0) std::abort();
  for (const char* tail : {"LISTOS \"\" 3 010180 123179 N \"\" Y", "LISTOS \"\" 2 010180 123179 Y", "SHOWOS",
                           "PURGOS \"\" 123191"}) {
    std::FILE* f = std::fopen((dir + "/DEHIST.SYS").c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::remove((dir + "/DEHIST.BAK").c_str());
    bramble::MapEnvironment env;
    env.set("DEDRIVE_C", dir);
    bramble::FileSystem files(bramble::DriveMap::fromEnvironment(env));
    bramble::Screen screen;
    TwoKeys keys;
    DiscardingPrinter printer;
    bramble::FixedClock clock(bramble::DateTime{2026, 12, 23, 10, 30, 0});
    bramble::MemoryStateStore state;
    bramble::Services services{screen, keys, files, printer, env, clock, state};
    bramble::runProgram(services, tail);
  }
  if (::chdir(home) != 0) std::abort();
  return 0;
}
