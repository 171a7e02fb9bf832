#include "sample_files.h"

#include <cstdio>

#include "datafile/data_file.h"

#include "format_builder.h"
#include "history_builder.h"
#include "reformat_assembler.h"

namespace bramble::fixture {

std::vector<Record> samplePayrollRecords() {
  // Names in the PC character set: Ü is 154, é 130; one holds a comma and a quote.
  const char* names[] = {"ANN ADAMS", "BOB BROWN", "CAT CHAN", "DAN DE WIT", ("EVE \x9A" "BEL"), "FAY O'NEIL, JR.",
                         "GUS GR\x82GOIRE", "HAL \"DOC\" HOLM"};
  const char* departments[] = {"100", "200", "450"};
  const char* deductions[] = {"101", "102", "150", "199"};
  std::vector<Record> records;
  char line[96];
  int employee = 0;
  for (int n = 1; n < 120; ++n) {
    if ((n - 1) % 3 == 0) {
      ++employee;
      const int hours = 20 + employee % 45;
      const int cents = 1150 + 25 * (employee % 9);
      std::snprintf(line, sizeof line, "%5d%-24.24s%s%4d%6.2f%8.2f", 10000 + employee,
                    names[(employee - 1) % 8], departments[employee % 3], hours, cents / 100.0, hours * cents / 100.0);
      records.push_back(Record{std::string("01") + line, "01"});
    } else {
      // The second deduction of every fifth employee is a refund.
      const bool refund = (n - 1) % 3 == 2 && employee % 5 == 0;
      std::snprintf(line, sizeof line, "%s%8.2f", deductions[(employee + (n - 1) % 3 * 2) % 4], (refund ? -1 : 1) * (12.5 + n % 7 * 3.25));
      records.push_back(Record{std::string("02") + line, "02"});
    }
  }
  std::snprintf(line, sizeof line, "99%5d", employee);
  records.push_back(Record{line, "99"});
  for (int deleted : {7, 51, 98}) records[static_cast<std::size_t>(deleted - 1)].data[0] = kDeletedMark;
  return records;
}

std::vector<std::pair<std::string, DataFileSpec>> sampleDataFileSpecs() {
  DataFileSpec payroll;
  payroll.recLength = 80;
  payroll.formatCodes = true;
  payroll.records = samplePayrollRecords();
  payroll.verifiedCount = 100;
  payroll.verifyPosition = 100;
  payroll.keyOperator = "ANN";
  payroll.verifyOperator = "BOB";
  payroll.fileStatus = "KV  ";
  payroll.verifyRule = 'R';
  payroll.formatName = "PAYROLL";

  DataFileSpec orders;
  orders.recLength = 64;
  orders.crLf = true;
  orders.records = numberedRecords(42);
  orders.verifiedCount = 42;
  orders.verifyPosition = 42;
  orders.keyOperator = "CAT";
  orders.verifyOperator = "DAN";
  orders.fileStatus = "KVBP";
  orders.processedDate = 261218;

  // Keyed but not verified, where verification is wanted: PROCESS asks before it takes it.
  DataFileSpec invoice;
  invoice.recLength = 64;
  invoice.crLf = true;
  invoice.records = numberedRecords(20, {9});
  invoice.keyOperator = "ANN";
  invoice.verifyRule = 'W';

  DataFileSpec claims;
  claims.recLength = 128;
  claims.records = numberedRecords(17, {2, 5});
  claims.keyOperator = "EVE";

  // An older file: no status block, described by its closing record alone.
  DataFileSpec legacy;
  legacy.recLength = 40;
  legacy.crLf = true;
  legacy.records = numberedRecords(25);
  legacy.statusBlock = false;
  legacy.verifiedCount = 12;
  legacy.verifyPosition = 12;

  DataFileSpec menu;
  const char* lines[] = {"O  MAIN MENU", "C  KEY PAYROLL", "C  VERIFY PAYROLL", "C  LIST STATUS",
                         "O  REPORTS", "C  OPERATOR STATISTICS", "C  FORMAT LISTING", "O  END OF DAY"};
  for (const char* line : lines) menu.records.push_back(Record{line, "01"});
  menu.keyOperator = "ANN";

  // Timecards keyed under format HOURS, which has reformats for PROCESS.
  DataFileSpec hours = sampleHoursData();

  return {{"PAYROLL.DE", payroll}, {"ORDERS.DE", orders}, {"INVOICE.DE", invoice}, {"CLAIMS.DE", claims},
          {"LEGACY.DE", legacy}, {"HOURS.DE", hours}, {"MENU.DE", menu}};
}

std::vector<std::pair<std::string, std::string>> sampleFiles() {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& [name, spec] : sampleDataFileSpecs()) {
    files.emplace_back(name, buildDataFile(spec));
    // A file cut short by a failed copy: listed with what can be shown.
    if (name == "CLAIMS.DE") files.emplace_back("DAMAGED.DE", buildDataFile(spec).substr(0, 700));
  }

  // A text file from outside, to convert.
  std::string text;
  for (int i = 1; i <= 30; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "%05d  CUSTOMER %02d            %8.2f\r\n", 1000 + i, i, i * 12.5);
    text += line;
  }
  files.emplace_back("IMPORT.TXT", text);

  // The operator statistics history of the last days of 1999 and the first of 2000.
  files.emplace_back("DEHIST.SYS", buildHistory(sampleHistory()));

  // Formats: three of today's layout to list, merge and reformat by, and one of each older
  // layout to convert.
  files.emplace_back("fmt/PAYROLL.FMT", formatBytes(samplePayrollFormat()));
  files.emplace_back("fmt/CLAIMS.FMT", formatBytes(sampleClaimsFormat()));
  files.emplace_back("fmt/HOURS.FMT", formatBytes(sampleHoursFormat()));
  for (const auto& [name, bytes] : sampleOldFormats()) files.emplace_back("fmt/old/" + name, bytes);
  return files;
}

}  // namespace bramble::fixture
