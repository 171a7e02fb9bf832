// The reformat engine in process, as the PROCESS run calls it: a format under DEFMTDIR, data
// files checked and opened at their first record, and one output file for the whole task.
#pragma once

#include <string>
#include <vector>

#include "data_file_builder.h"
#include "frame/context.h"
#include "output/output_file.h"
#include "reformat/reformat_engine.h"
#include "test_platform.h"

namespace bramble::fixture {

/// One PROCESS task's reformatting on `platform`: formats go to C:\FMTS, which DEFMTDIR names,
/// and the output to OUTPUT.
class ReformatRun {
 public:
  explicit ReformatRun(TestPlatform& platform);

  /// Writes format file `name` (".FMT" added) into the format directory.
  void writeFormat(const std::string& name, const std::string& bytes);
  /// Writes data file `name` and reformats it by `selection`; true when it was cancelled.
  bool reformat(const std::string& name, const DataFileSpec& spec, char selection);
  bool reformat(const std::string& name, const std::string& bytes, char selection);
  /// The bytes that reached the output file.
  std::string output() const;
  /// The output cut into slots of `out.slotLength`.
  std::vector<std::string> outputRecords() const;

  TestPlatform& platform;
  Context ctx;
  OutputFile out;
  ReformatMemory memory;
};

}  // namespace bramble::fixture
