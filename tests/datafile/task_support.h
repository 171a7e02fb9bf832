// Helpers for the data-file task tests: run a command on fixtures, read back what it wrote.
#pragma once

#include <string>

#include "data_file_builder.h"
#include "datafile/data_file.h"
#include "test_platform.h"

namespace bramble::fixture {

/// Record `n` (1-based) of `bytes` with records of `physLength` bytes.
inline std::string recordOf(const std::string& bytes, int physLength, int n) {
  return bytes.substr(static_cast<std::size_t>((n - 1) * physLength), static_cast<std::size_t>(physLength));
}

/// The description of data file `name` as the check reads it.
inline DataFileInfo describe(TestPlatform& platform, const std::string& name) {
  DataFileInfo info;
  EXPECT_EQ(readDataFileInfo(*platform.files, name, info), kOk) << name;
  return info;
}

/// `spec` with its deleted records left out.
inline DataFileSpec withoutDeleted(DataFileSpec spec) {
  std::vector<Record> kept;
  for (const Record& record : spec.records) {
    if (record.data.empty() || record.data[0] != kDeletedMark) kept.push_back(record);
  }
  spec.records = kept;
  return spec;
}

/// A file without status block of one record more than a data file can count.
inline std::string oversizedDataFile() {
  DataFileSpec spec;
  spec.recLength = 2;
  spec.statusBlock = false;
  spec.records.assign(kMaxRecords + 1, Record{"AB", ""});
  return buildDataFile(spec);
}

}  // namespace bramble::fixture
