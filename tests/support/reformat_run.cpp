/*
 * Runs the reformat engine in process over data files written into a test platform. A format must
 * be in place first; each call then stores a data file, reads its information, settles the output
 * form and hands the records to the engine. Context, engine memory and output stay in the object,
 * so successive calls add up to one task.
 */
#include "reformat_run.h"

#include <filesystem>
#include <stdexcept>

#include "platform/buffered_file.h"

namespace bramble::fixture {

ReformatRun::ReformatRun(TestPlatform& p) : platform(p), ctx(p.services()) {
  ctx.processMode = true;
  platform.env.set("DEFMTDIR", "C:\\FMTS");
  platform.makeDirectory("FMTS");
}

void ReformatRun::writeFormat(const std::string& name, const std::string& bytes) {
  platform.writeFile("FMTS/" + name + ".FMT", bytes);
}

bool ReformatRun::reformat(const std::string& name, const DataFileSpec& spec, char selection) {
  return reformat(name, buildDataFile(spec), selection);
}

bool ReformatRun::reformat(const std::string& name, const std::string& bytes, char selection) {
  platform.writeFile(name, bytes);
  DataFileInfo info;
  if (readDataFileInfo(*platform.files, name, info) != kOk) throw std::runtime_error("not a data file: " + name);
  // The output is prepared as the process run prepares it, until a record has been written.
  if (!out.prepared) {
    if (platform.files->open("OUTPUT", OpenMode::kCreateNew, out.file) != kOk) throw std::runtime_error("no output");
    out.prepared = true;
  }
  // A file that writes no record leaves the form open, so the next file's record length and CR LF
  // setting replace it.
  if (!out.written) {
    setOutputForm(out, info.recLength, info.hasCrLf);
    out.position = 0;
    out.bufferFill = 0;
  }
  File file;
  if (platform.files->open(name, OpenMode::kRead, file) != kOk) throw std::runtime_error("cannot open " + name);
  BufferedReader records(file, 0, kOutputBufferSize);
  return reformatDataFile(ctx, out, memory, records, info, selection);
}

std::string ReformatRun::output() const { return platform.readFile("OUTPUT"); }

std::vector<std::string> ReformatRun::outputRecords() const {
  const std::string bytes = output();
  std::vector<std::string> records;
  const auto slot = static_cast<std::size_t>(out.slotLength);
  // The slot test prevents an endless loop at length 0; a short tail is kept, so 200 bytes in
  // slots of 80 give 80, 80 and 40.
  for (std::size_t at = 0; slot > 0 && at < bytes.size(); at += slot) records.push_back(bytes.substr(at, slot));
  return records;
}

}  // namespace bramble::fixture
