// The statement assembler the reformat tests are written with: its lines list back, through
// the format listing's detokeniser, as the text they were assembled from.
#include "reformat_assembler.h"

#include <gtest/gtest.h>

namespace bramble {
namespace {

TEST(ReformatAssembler, AssemblesLinesThatListAsWritten) {
  const std::vector<std::string> ids = {"CODE", "AMT"};
  FieldIds listed{};
  listed[0] = "CODE";
  listed[1] = "AMT";
  for (const char* text : {"**R1 80", "IF CODE='A', 'B' THEN SET AMT=AMT*2 ELSE EXIT",
                           "SET *WF3=*WF3+AMT(1, 4)|'X'; WRITE *RECORD, *WF29; RECADV", "JUMP -1", "CLEAR AMT, *RECORD",
                           "IF AMT<>0 THEN JUMP 3"}) {
    std::string listing = detokenise(fixture::assembleLine(text, ids), listed);
    while (!listing.empty() && listing.back() == ' ') listing.pop_back();
    EXPECT_EQ(listing, text);
  }
  // Bytes the listing cannot show apart: an undefined field and a raw token byte.
  EXPECT_EQ(fixture::assembleLine("WRITE NOSUCH #6", ids), "\x31\xAANOSUCH`\x06");
  EXPECT_EQ(fixture::assembleLine("SET AMT = AMT - 1", ids),
            "\x2E\xAC\x1E\xAC\x1B\x02"
            "1`");
}

}  // namespace
}  // namespace bramble
