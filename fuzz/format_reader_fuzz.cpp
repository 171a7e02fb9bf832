// The format reader: any file is listed, converted and listed again, or refused with a message,
// never read outside itself.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "format/format_file.h"
#include "frame/dispatch.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/printer.h"
#include "platform/screen.h"
#include "platform/services.h"

namespace {

class NoKeys : public bramble::Keyboard {
 public:
  std::optional<bramble::Key> poll() override { return std::nullopt; }
  bramble::Key wait() override { return bramble::Key::extended(bramble::scan::kAltF10); }
  bool ended() const override { return true; }
};

class NoPaper : public bramble::Printer {
 public:
  bramble::ErrorCode write(std::string_view bytes) override {
    printed += bytes.size();
    return bramble::kOk;
  }
  bramble::ErrorCode finish() override { return bramble::kOk; }
  std::size_t printed = 0;
};

// A temporary directory on drive C:, named by its full path so that the working directory
// (where the fuzzer keeps its corpus) stays as it is.
struct Platform {
  std::string dir;
  bramble::MapEnvironment env;
  bramble::FixedClock clock{bramble::DateTime{2026, 12, 23, 10, 30, 0}};
  bramble::MemoryStateStore state;
  bramble::Screen screen;
  NoKeys keys;
  NoPaper printer;
  std::unique_ptr<bramble::FileSystem> files;

  Platform() {
    char templ[] = "/tmp/bramble-fuzz-XXXXXX";
    if (::mkdtemp(templ) == nullptr) std::abort();
    dir = templ;
    files = std::make_unique<bramble::FileSystem>(bramble::DriveMap::fromEnvironment(env));
  }
  ~Platform() {
    for (const char* name : {"/F.FMT", "/F.BAK"}) ::unlink((dir + name).c_str());
    ::rmdir(dir.c_str());
  }
  int run(const std::string& tail) {
    bramble::Services services{screen, keys, *files, printer, env, clock, state, bramble::DisplayType::kColour};
    return bramble::runProgram(services, tail);
  }
  void write(const std::string& name, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    if (f == nullptr) std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Platform platform;
  platform.write("F.FMT", data, size);
  ::unlink((platform.dir + "/F.BAK").c_str());
  {
    bramble::File file;
    if (platform.files->open("F.FMT", bramble::OpenMode::kRead, file) == bramble::kOk) {
      bramble::FormatReader in(file);
      bramble::FormatFile format;
      bramble::readFormat(in, format);
    }
  }
  const std::string format = platform.dir + "/F";
  platform.run("LISTFMT " + format);
  platform.run("CONVFMT " + platform.dir);
  platform.run("LISTFMT " + format);
  return 0;
}
