// The sample data of examples/, for the sample generator and as the seeds of the fuzz targets.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "data_file_builder.h"

namespace bramble::fixture {

/// The records of the sample PAYROLL.DE, keyed under the sample payroll format: employees
/// (level 1, code 01) each followed by two deductions (level 2, code 02), and a batch trailer
/// (code 99) at the end; records 7, 51 and 98 deleted.
std::vector<Record> samplePayrollRecords();

/// The whole data files of the sample data, by file name: every form a shop meets (with and
/// without a status block, with CR LF, with format codes) and a menu specification.
std::vector<std::pair<std::string, DataFileSpec>> sampleDataFileSpecs();

/// Every file of the sample data, by its path under the sample directory ("fmt/old/VER3.FMT"):
/// the data files, one of them damaged, a text to convert, the history and the formats.
std::vector<std::pair<std::string, std::string>> sampleFiles();

}  // namespace bramble::fixture
