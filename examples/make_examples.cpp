// Writes the sample data of examples/: data files of every form a shop meets and a history.
// Usage: make_examples DIRECTORY
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "data_file_builder.h"
#include "format_builder.h"
#include "history_builder.h"
#include "reformat_assembler.h"

namespace {

using namespace bramble::fixture;

void makeDataFiles(const std::string& dir) {
  DataFileSpec payroll;
  payroll.recLength = 80;
  payroll.formatCodes = true;
  payroll.records = numberedRecords(120, {7, 51, 98});
  payroll.verifiedCount = 100;
  payroll.verifyPosition = 100;
  payroll.keyOperator = "ANN";
  payroll.verifyOperator = "BOB";
  payroll.fileStatus = "KV  ";
  payroll.verifyRule = 'R';
  payroll.formatName = "PAYROLL";
  writeHostFile(dir + "/PAYROLL.DE", buildDataFile(payroll));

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
  writeHostFile(dir + "/ORDERS.DE", buildDataFile(orders));

  // Keyed but not verified, where verification is wanted: PROCESS asks before it takes it.
  DataFileSpec invoice;
  invoice.recLength = 64;
  invoice.crLf = true;
  invoice.records = numberedRecords(20, {9});
  invoice.keyOperator = "ANN";
  invoice.verifyRule = 'W';
  writeHostFile(dir + "/INVOICE.DE", buildDataFile(invoice));

  DataFileSpec claims;
  claims.recLength = 128;
  claims.records = numberedRecords(17, {2, 5});
  claims.keyOperator = "EVE";
  writeHostFile(dir + "/CLAIMS.DE", buildDataFile(claims));

  // An older file: no status block, described by its closing record alone.
  DataFileSpec legacy;
  legacy.recLength = 40;
  legacy.crLf = true;
  legacy.records = numberedRecords(25);
  legacy.statusBlock = false;
  legacy.verifiedCount = 12;
  legacy.verifyPosition = 12;
  writeHostFile(dir + "/LEGACY.DE", buildDataFile(legacy));

  // Timecards keyed under format HOURS, which has reformats for PROCESS.
  writeHostFile(dir + "/HOURS.DE", buildDataFile(sampleHoursData()));

  // A file cut short by a failed copy: listed with what can be shown.
  std::string cut = buildDataFile(claims);
  writeHostFile(dir + "/DAMAGED.DE", cut.substr(0, 700));
}

// Inputs of the conversion and menu tasks: a text file from outside and a menu specification.
void makeTaskInputs(const std::string& dir) {
  std::string text;
  for (int i = 1; i <= 30; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "%05d  CUSTOMER %02d            %8.2f\r\n", 1000 + i, i, i * 12.5);
    text += line;
  }
  writeHostFile(dir + "/IMPORT.TXT", text);

  DataFileSpec menu;
  const char* lines[] = {"O  MAIN MENU", "C  KEY PAYROLL", "C  VERIFY PAYROLL", "C  LIST STATUS",
                         "O  REPORTS", "C  OPERATOR STATISTICS", "C  FORMAT LISTING", "O  END OF DAY"};
  for (const char* line : lines) menu.records.push_back(Record{line, "01"});
  menu.keyOperator = "ANN";
  writeHostFile(dir + "/MENU.DE", buildDataFile(menu));
}

// The operator statistics history of the last days of 1999 and the first of 2000.
void makeHistory(const std::string& dir) { writeHostFile(dir + "/DEHIST.SYS", buildHistory(sampleHistory())); }

// Formats: three of today's layout to list, merge and reformat by, and one of each older
// layout to convert.
void makeFormatFiles(const std::string& dir) {
  const std::string formats = dir + "/fmt";
  const std::string old = formats + "/old";
  ::mkdir(formats.c_str(), 0755);
  ::mkdir(old.c_str(), 0755);
  writeHostFile(formats + "/PAYROLL.FMT", formatBytes(samplePayrollFormat()));
  writeHostFile(formats + "/CLAIMS.FMT", formatBytes(sampleClaimsFormat()));
  writeHostFile(formats + "/HOURS.FMT", formatBytes(sampleHoursFormat()));
  for (const auto& [name, bytes] : sampleOldFormats()) writeHostFile(old + "/" + name, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_examples DIRECTORY\n");
    return 2;
  }
  std::string dir = argv[1];
  ::mkdir(dir.c_str(), 0755);
  makeDataFiles(dir);
  makeTaskInputs(dir);
  makeHistory(dir);
  makeFormatFiles(dir);
  return 0;
}
