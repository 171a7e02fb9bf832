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

/// `spec`'s records with their data replaced, for expected results.
inline std::vector<Record> recordsWith(std::initializer_list<const char*> data, const std::string& formatCode = "01") {
  std::vector<Record> records;
  for (const char* text : data) records.push_back(Record{text, formatCode});
  return records;
}

}  // namespace bramble::fixture
