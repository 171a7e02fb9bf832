// The printer line rule: columns, the move past a column, and lines longer than the printer.
#include "frame/printer_lines.h"

#include <gtest/gtest.h>

#include <cstring>

#include "test_platform.h"

namespace bramble {
namespace {

TEST(LinePrinter, PlacesTextInColumnsAndContinuesLongLines) {
  fixture::RecordingPrinter printer;
  LinePrinter out(printer);
  out.text("AB");
  out.column(6);
  out.line("C");                 // padded to column 6
  out.text("ABCDEFGH");
  out.column(5);                 // already past column 5: next line, at column 5
  out.line("X");
  out.column(1);
  out.line("Y");                 // at column 1 already: nothing moves
  out.line(std::string(80, 'L'));  // exactly the width: one line
  out.line(std::string(85, 'M'));  // longer: goes on in the next printed line
  out.text("P");
  out.control("\n");             // a bare line feed takes no column
  out.column(3);
  out.line("Q");
  out.text(std::string(80, 'N'));
  out.column(10);                // past the end of the printer line
  out.text("R");
  out.control("\f");
  EXPECT_EQ(out.flush(), kOk);
  EXPECT_EQ(printer.printed(), "AB   C\r\nABCDEFGH\r\n    X\r\nY\r\n" + std::string(80, 'L') + "\r\n" +
                                   std::string(80, 'M') + "\r\nMMMMM\r\nP\n Q\r\n" + std::string(80, 'N') +
                                   "\r\n         R\f");
}

TEST(LinePrinter, TakesLinesLaidOutWholeAsTheyStand) {
  fixture::RecordingPrinter printer;
  LinePrinter out(printer, 80, 64, false);  // pieces smaller than a line, pages not sent as they end
  out.text("AB");
  out.wholeLine(std::string(85, 'W'));  // a report line whose numbers overflow: never split
  out.column(3);
  out.line("C");
  char* at = out.room(10);
  std::memcpy(at, "IN PLACE", 8);
  at[8] = '\r';
  at[9] = '\n';
  out.took(at + 10);
  out.control("\f");
  out.line("D");
  EXPECT_EQ(out.flush(), kOk);
  EXPECT_EQ(printer.printed(), "AB" + std::string(85, 'W') + "\r\n  C\r\nIN PLACE\r\n\fD\r\n");
}

TEST(LinePrinter, KeepsTheFirstFailureAndSendsNothingMore) {
  fixture::RecordingPrinter printer;
  LinePrinter out(printer);
  out.line("sent");
  EXPECT_EQ(out.flush(), kOk);
  printer.failWith(kPrinterOutOfPaper);
  out.line("lost");
  out.control("\f");
  EXPECT_EQ(out.failure(), kPrinterOutOfPaper);
  EXPECT_EQ(out.flush(), kPrinterOutOfPaper);
  EXPECT_EQ(printer.printed(), "sent\r\n");
}

}  // namespace
}  // namespace bramble
