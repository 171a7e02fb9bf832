// The ledger of the reformat benchmarks: 32,766 order records of 200 bytes with format codes
// and CR LF, every tenth deleted, under a format of 20 fields whose reformat 1 prices each order
// and writes a line of it: 31 statements a record (SET with arithmetic, IF and ELSE, substrings,
// work fields, WRITE).
#pragma once

#include <cstdio>
#include <string>

#include "data_file_builder.h"
#include "datafile/data_file.h"
#include "reformat_assembler.h"

namespace bramble::fixture {

inline constexpr int kLedgerRecordLength = 200;

inline ReformatFormatSpec ledgerFormatSpec() {
  ReformatLevel level;
  level.formatCode = "01";
  level.fields = {{"CUST", 6, 1},           {"NAME", 20, 7},          {"STREET", 24, 27},
                  {"CITY", 16, 51},         {"STATE", 2, 67},         {"ZIP", 5, 69, 'N', 'Z'},
                  {"QTY", 5, 74, 'N', 'Z'}, {"PRICE", 7, 79, 'N', 'Z'}, {"DISC", 2, 86, 'N', 'Z'},
                  {"TAXC", 1, 88},          {"CODE", 2, 89},          {"DATE", 6, 91, 'N'},
                  {"AMOUNT", 9, 97, 'N', 'Z'}, {"TAX", 7, 106, 'N', 'Z'}, {"TOTAL", 9, 113, 'S', 'Z'},
                  {"SIZE", 1, 122},         {"REGION", 3, 123},       {"REP", 3, 126},
                  {"NOTE", 40, 129},        {"STATUS", 1, 169}};
  // Statements run for an order of code SA, with a discount, taxed, outside the west, not held.
  level.reformats = {
      "**R1 120",
      "IF CODE = 'XX' THEN EXIT",                                                       // 1
      "SET AMOUNT = QTY * PRICE / 100",                                                 // 1
      "IF DISC > 0 THEN SET AMOUNT = AMOUNT - AMOUNT * DISC / 100",                     // 2
      "IF TAXC = 'Y' THEN SET TAX = AMOUNT * 7 / 100 ELSE SET TAX = 0",                 // 2
      "SET TOTAL = AMOUNT + TAX; IF CODE = 'CR' THEN SET TOTAL = 0 - TOTAL",            // 2
      "IF STATE = 'CA', 'OR', 'WA', 'NV' THEN SET REGION = 'WST' ELSE SET REGION = 'EST'",  // 2
      "IF TOTAL > 50000 THEN SET SIZE = 'L' ELSE IF TOTAL > 5000 THEN SET SIZE = 'M' ELSE SET SIZE = 'S'",  // 3
      "SET *WF1 = *WF1 + 1; SET *WF2 = *WF2 + TOTAL",                                   // 2
      "SET *WF3 = DATE(3, 2) | DATE(5, 2) | DATE(1, 2)",                                // 1
      "IF ZIP(1, 1) = '9' THEN SET REP = 'W09' ELSE SET REP = NAME(1, 3)",              // 2
      "SET NOTE = NAME(1, 12) | ' ' | CITY | ' ' | STATE",                              // 1
      "SET *WF4 = QTY; IF *WF4 > 100 THEN SET *WF5 = *WF5 + 1",                         // 2
      "IF STATUS = 'H' THEN JUMP 2",                                                    // 1
      "SET STATUS = 'R'",                                                               // 1
      "CLEAR *WF7; SET *WF7 = REGION | SIZE",                                           // 2
      "WRITE CUST, NAME, ZIP, *WF3",                                                    // 1
      "WRITE QTY, PRICE, AMOUNT, TAX, TOTAL",                                           // 1
      "WRITE *WF7, REP, STATUS, *WF1(10, 6)",                                           // 1
      "WRITE NOTE(1, 30); RECADV",                                                      // 2
  };
  ReformatFormatSpec spec;
  spec.recordLength = kLedgerRecordLength;
  spec.crLf = true;
  spec.levels = {level};
  return spec;
}

/// The ledger format's bytes, to be written as LEDGER.FMT.
inline std::string ledgerFormat() { return formatBytes(reformatFormat(ledgerFormatSpec())); }

/// The ledger's records: format LEDGER, every tenth record deleted.
inline DataFileSpec ledgerData() {
  static const char* const kCities[] = {"SPRINGFIELD", "RIVERTON", "LAKEWOOD", "FAIRVIEW", "MADISON"};
  static const char* const kStates[] = {"IL", "CA", "NY", "TX", "OR", "OH", "WA"};
  DataFileSpec spec;
  spec.recLength = kLedgerRecordLength;
  spec.formatCodes = true;
  spec.crLf = true;
  spec.formatName = "LEDGER";
  spec.keyOperator = "ANN";
  for (int n = 1; n <= kMaxRecords; ++n) {
    char data[kLedgerRecordLength + 64];
    std::snprintf(data, sizeof data, "%06d%-20s%-24s%-16s%-2s%05d%05d%07d%02d%c%-2s%02d%02d%02d%-9s%-7s%-9s%-1s%-3s%-3s%-40s%c",
                  n, ("CUSTOMER " + std::to_string(n)).c_str(), ("STREET " + std::to_string(n % 977)).c_str(),
                  kCities[n % 5], kStates[n % 7], 10000 + n % 89999, 1 + n % 400, 100 + n % 99000, n % 30,
                  n % 4 == 0 ? 'N' : 'Y', n % 50 == 0 ? "CR" : "SA", 90 + n % 10, 1 + n % 12, 1 + n % 28, "", "", "",
                  "", "", "", "", n % 17 == 0 ? 'H' : ' ');
    std::string record = data;
    record.resize(kLedgerRecordLength, ' ');
    if (n % 10 == 0) record[0] = kDeletedMark;
    spec.records.push_back(Record{record, "01"});
  }
  return spec;
}

}  // namespace bramble::fixture
