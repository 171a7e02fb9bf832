// The printer line rule: columns, the move past a column, and lines longer than the printer.
#include "frame/printer_lines.h"

#include <gtest/gtest.h>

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
