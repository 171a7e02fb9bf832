/*
 * Reads and writes format files made of comma-separated items, raw lines and counted headings, and
 * turns headings and token-coded lines into plain text. FormatReader works through a small
 * look-ahead, and readFormat calls its methods in file order, with counts from one part deciding
 * how much of the next is read. A call out of order misreads what follows, because the parts have
 * no marks between them. FormatWriter gathers one line at a time, and endLine sends it to a file
 * or a string. Headings are stored with their blank runs squeezed; decodeHeading expands them and
 * encodeHeading squeezes them again.
 */
#include "format/format_file.h"

#include <algorithm>
#include <cmath>

#include "frame/text_format.h"

namespace bramble {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kEndOfFileMark = 26;

// The token table in index order; index 0 is not a token.
constexpr std::string_view kTokenTable[70] = {
    "",        "",         "",         "",         "*ON",      "*OFF",    "*DUP",     "*MDY",
    "*YMD",    "*DMY",     "*FM",      "*RN",      "*OPR",     "",        "*FMN",     "*FN",
    "*TIME",   "",         "",         "*RECORD",  "*BOR",     "",        "*ALF",     "*EOR",
    "|",       "+",        "",         "-",        "*",        "/",       "=",        ">",
    "<",       ">=",       "<=",       "<>",       "IN",       "NI",      ";",        ",",
    "CLEAR",   "ERROR",    "FIND",     "GOTO",     "IF",       "JUMP",    "SET",      "WARN",
    "ELSE",    "WRITE",    "THEN",     "ON",       "RECADV",   "RECBKSP", "EXIT",     "*UPDATE",
    "*ENTER",  "*VERIFY",  "*RECADV",  "*RECBKSP", "*WRAP",    "*BALANCE", "",        "",
    "",        "",         "",         "",         "(",        ")",
};

// Infinity and NaN become 0 before the rounding, since they have no whole value; 40000 becomes
// 32767.
int clampTo16Bits(double value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<int>(std::clamp(roundToWhole(value), -32768L, 32767L));
}

// A literal ended by a backquote, from `i` on; `i` moves past the backquote. A literal whose
// backquote is missing runs to the end of the line.
std::string backquoted(std::string_view line, std::size_t& i) {
  // For AB`C with `i` at 0 the result is AB and `i` becomes 3. The backquote itself is not
  // returned.
  std::size_t end = line.find('`', i);
  std::string text(line.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
  i = end == std::string_view::npos ? line.size() : end + 1;
  return text;
}

// An apostrophe-quoted literal whose opening apostrophe stands at `i`, both apostrophes kept.
std::string apostrophed(std::string_view line, std::size_t& i) {
  // The search starts behind the opening apostrophe, which would otherwise be found as its own
  // end. With no bytes left the result is empty, and without a closing apostrophe the rest of the
  // line is taken.
  if (i >= line.size()) return {};
  std::size_t end = line.find('\'', i + 1);
  std::string text(line.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i + 1));
  i = end == std::string_view::npos ? line.size() : end + 1;
  return text;
}

// Tokens 171 to 220 map to indexes 0 to 49. The token is not tested here, so callers check that
// range first.
const std::string& fieldId(const FieldIds& ids, int token) {
  return ids[static_cast<std::size_t>(token - 171)];
}

}  // namespace

bool isVersion7(std::string_view versionTag) { return versionTag == "Version 7" || versionTag == "Suspend 7"; }

BatchLine convertedBatchLine() {
  BatchLine batch;
  batch.items[1] = std::string(1, kEscape) + std::string(8, ' ');
  return batch;
}

// ---- reading

FormatReader::FormatReader(File& file, std::size_t bufferSize) : in_(file, 0, bufferSize) {}

// Looks at a coming byte without using it up, filling the look-ahead as needed. It answers false
// at the end of the file and after a read error; the error is kept in failure_, which the item and
// line readers return. Bytes already looked at are still served after exhausted_ is set.
bool FormatReader::peek(char& byte, std::size_t ahead) {
  if (ahead >= ahead_.size()) return false;
  while (aheadCount_ <= ahead && !exhausted_) {
    char c = 0;
    bool got = false;
    ErrorCode code = in_.readByte(c, got);
    if (code != kOk || !got) {
      if (code != kOk) failure_ = code;
      exhausted_ = true;
      break;
    }
    ahead_[aheadCount_++] = c;
  }
  if (aheadCount_ <= ahead) return false;
  byte = ahead_[ahead];
  return true;
}

// Moves one byte down, which suits a look-ahead of two. With nothing waiting it does nothing, so
// readText can call it where a closing quote is missing.
void FormatReader::take() {
  if (aheadCount_ == 0) return;
  ahead_[0] = ahead_[1];
  --aheadCount_;
}

// Byte 26 ends the file only when nothing follows it, which is why a second byte of look-ahead is
// needed. Elsewhere it is ordinary data.
bool FormatReader::atEnd() {
  char c = 0;
  if (!peek(c)) return true;
  char next = 0;
  return c == kEndOfFileMark && !peek(next, 1);
}

ErrorCode FormatReader::skipToItem() {
  char c = 0;
  while (peek(c) && (c == ' ' || c == kCr || c == kLf)) take();
  if (peek(c)) return kOk;
  return endOfFile();
}

// Takes one separator: a comma, a lone LF, or a CR with the LF after it. A raw line or counted
// heading read next therefore begins at its first byte. Another byte is left for the next item.
void FormatReader::endItem() {
  char c = 0;
  if (!peek(c)) return;
  if (c == ',' || c == kLf) {
    take();
  } else if (c == kCr) {
    take();
    if (peek(c) && c == kLf) take();
  }
}

// Leading blanks and line ends are skipped, but not commas, so two commas in a row give an empty
// item. Between quotes, commas and line ends belong to the text, and there is no way to write a
// quote inside. A bare item keeps its trailing blanks. `quoted` tells the caller which form was
// found.
ErrorCode FormatReader::readText(std::string& text, bool* quoted) {
  text.clear();
  if (ErrorCode code = skipToItem()) return code;
  char c = 0;
  peek(c);
  const bool isQuoted = c == '"';
  if (quoted != nullptr) *quoted = isQuoted;
  if (isQuoted) {
    take();
    while (peek(c) && c != '"') {
      text += c;
      take();
    }
    take();
    while (peek(c) && c == ' ') take();
  } else {
    while (peek(c) && c != ',' && c != kCr && c != kLf) {
      text += c;
      take();
    }
  }
  endItem();
  // An error in the middle of an item ends the loops like the end of the file does; this return is
  // what tells them apart.
  return failure_;
}

// Goes through readText, so a number in quotes is accepted as well. On failure the value is 0.
ErrorCode FormatReader::readInteger(int& value) {
  std::string text;
  ErrorCode code = readText(text);
  value = code == kOk ? clampTo16Bits(readNumber(text)) : 0;
  return code;
}

// Leading blanks, commas and quotes are kept, unlike in readText. A lone LF does not end the line;
// it takes a CR, and the byte after that goes with it. A last line without a CR is returned
// normally.
ErrorCode FormatReader::readRawLine(std::string& line) {
  line.clear();
  char c = 0;
  if (!peek(c)) return endOfFile();
  while (peek(c) && c != kCr) {
    line += c;
    take();
  }
  if (peek(c)) {
    take();  // the CR
    if (peek(c)) take();  // and the one byte after it, the LF
  }
  return failure_;
}

// The heading is read by count because its bytes may include commas, quotes or a CR. For a length
// of 310, 312 bytes are fetched and the last two cut off.
ErrorCode FormatReader::readHeading(int length, std::string& heading) {
  heading.clear();
  if (length < 0) return kDamagedFormat;
  const auto want = static_cast<std::size_t>(length) + 2;  // the CR LF after the bytes
  std::string bytes;
  // Bytes waiting in the look-ahead come before those still in in_, so they are used up first.
  // Reading in_ directly would put them out of order.
  while (aheadCount_ > 0 && bytes.size() < want) {
    bytes += ahead_[0];
    take();
  }
  char chunk[4096];
  while (bytes.size() < want && !exhausted_) {
    std::size_t got = 0;
    // Asks for no more than is still wanted, so the bytes of the first field line stay in in_ for
    // peek.
    ErrorCode code = in_.read(chunk, std::min(sizeof chunk, want - bytes.size()), got);
    if (code != kOk) failure_ = code;
    if (code != kOk || got == 0) exhausted_ = true;
    bytes.append(chunk, got);
  }
  if (bytes.size() < want) return endOfFile();
  bytes.resize(static_cast<std::size_t>(length));
  heading = std::move(bytes);
  return kOk;
}

ErrorCode FormatReader::readHeader(FormatHeader& header) {
  header = FormatHeader{};
  ErrorCode code = readText(header.versionTag);
  if (code == kOk) code = readText(header.recordLength);
  if (code == kOk) code = readText(header.crLf);
  if (code == kOk) code = readInteger(header.lastLevel);
  if (code == kOk) code = readText(header.initialLevel);
  if (code == kOk && header.versionTag == "Suspend 7") code = readInteger(header.suspendValue);
  if (code != kOk) return code;
  // Tested after the items are read and before the level range, so a readable header of an older
  // version gets its own code rather than that for damage.
  if (!isVersion7(header.versionTag)) return kOldFormatVersion;
  // lastLevel is an index: 2 means that levels 0, 1 and 2 follow.
  if (header.lastLevel < 0 || header.lastLevel > kMaxLevel) return kDamagedFormat;
  return kOk;
}

ErrorCode FormatReader::readBatchLine(BatchLine& batch) {
  for (std::string& item : batch.items) {
    if (ErrorCode code = readText(item)) return code;
  }
  return kOk;
}

ErrorCode FormatReader::readLevelHeader(LevelHeader& level) {
  level = LevelHeader{};
  ErrorCode code = readText(level.recordTitle);
  if (code == kOk) code = readInteger(level.fieldCount);
  bool quoted = true;
  // Remembers whether the next level stood in quotes, so that writeLevelHeader can give it back in
  // the same form.
  if (code == kOk) code = readText(level.nextLevel, &quoted);
  level.nextLevelBare = !quoted;
  if (code == kOk) code = readInteger(level.highestPosition);
  if (code == kOk) code = readInteger(level.editCount);
  for (int& reserved : level.reserved) {
    if (code == kOk) code = readInteger(reserved);
  }
  if (code == kOk) code = readInteger(level.reformatCount);
  if (code == kOk) code = readText(level.formatCode);
  if (code != kOk) return code;
  auto within = [](int count, int limit) { return count >= 0 && count <= limit; };
  // readLevelBody sizes its vectors from these counts. A negative one would become a huge size
  // there, so it is refused here.
  if (!within(level.fieldCount, kMaxFields) || !within(level.editCount, kMaxStatementLines) ||
      !within(level.reformatCount, kMaxStatementLines)) {
    return kDamagedFormat;
  }
  return kOk;
}

ErrorCode FormatReader::readLevelHeading(std::string& heading) {
  int length = 0;
  ErrorCode code = readInteger(length);
  return code == kOk ? readHeading(length, heading) : code;
}

ErrorCode FormatReader::readFieldLine(FieldLine& field) {
  ErrorCode code = readText(field.attributes);
  if (code == kOk) code = readText(field.rangeLow);
  if (code == kOk) code = readText(field.rangeHigh);
  return code;
}

// Needs level.header filled by readLevelHeader, as its counts say how many lines belong to each
// part. The order of heading, fields, edit lines and reformats is that of the file.
ErrorCode FormatReader::readLevelBody(FormatLevel& level) {
  const LevelHeader& header = level.header;
  if (ErrorCode code = readLevelHeading(level.heading)) return code;
  level.fields.assign(static_cast<std::size_t>(header.fieldCount), FieldLine{});
  for (FieldLine& field : level.fields) {
    if (ErrorCode code = readFieldLine(field)) return code;
  }
  level.edits.assign(static_cast<std::size_t>(header.editCount), std::string());
  for (std::string& line : level.edits) {
    if (ErrorCode code = readRawLine(line)) return code;
  }
  level.reformats.assign(static_cast<std::size_t>(header.reformatCount), std::string());
  for (std::string& line : level.reformats) {
    if (ErrorCode code = readRawLine(line)) return code;
  }
  return kOk;
}

// The old content of `format` is cleared first. On an error it holds what was read up to then, so
// callers must check the code.
ErrorCode readFormat(FormatReader& in, FormatFile& format) {
  format = FormatFile{};
  ErrorCode code = in.readHeader(format.header);
  if (code == kOk) code = in.readBatchLine(format.batch);
  for (int level = 0; code == kOk && level <= format.header.lastLevel; ++level) {
    FormatLevel& l = format.levels.emplace_back();
    code = in.readLevelHeader(l.header);
    if (code == kOk) code = in.readLevelBody(l);
  }
  while (code == kOk && !in.atEnd()) code = in.readRawLine(format.tables.emplace_back());
  return code;
}

// ---- writing

void FormatWriter::separate() {
  // The comma goes in front of an item, unless it is the first on its line. endLine resets the
  // flag.
  if (itemsOnLine_) line_ += ',';
  itemsOnLine_ = true;
}

FormatWriter& FormatWriter::text(std::string_view item) {
  // The reader ends a text at the next quote, so an item holding one could not be read back. The
  // calls are chained and cannot return an error here; endLine reports it.
  if (item.find('"') != std::string_view::npos) unwritable_ = true;
  separate();
  line_ += '"';
  line_ += item;
  line_ += '"';
  return *this;
}

FormatWriter& FormatWriter::integer(long item) {
  separate();
  line_ += std::to_string(item);
  return *this;
}

// A line with an unwritable item is dropped as a whole and gives kDamagedFormat. The flag and the
// line are cleared in either case, so the next line starts empty.
ErrorCode FormatWriter::endLine() {
  line_ += "\r\n";
  itemsOnLine_ = false;
  ErrorCode code = kOk;
  if (unwritable_) {
    code = kDamagedFormat;
    unwritable_ = false;
  } else if (file_ != nullptr) {
    code = file_->write(line_);
  } else {
    text_->append(line_);
  }
  line_.clear();
  return code;
}

// The bytes are added without quotes, commas or a test for quotes. Items still waiting in line_
// would stand in front of them, so end that line first.
ErrorCode FormatWriter::rawLine(std::string_view bytes) {
  line_ += bytes;
  return endLine();
}

ErrorCode FormatWriter::writeHeader(const FormatHeader& header) {
  text(header.versionTag).text(header.recordLength).text(header.crLf).integer(header.lastLevel);
  text(header.initialLevel);
  if (header.suspended()) integer(header.suspendValue);
  return endLine();
}

ErrorCode FormatWriter::writeBatchLine(const BatchLine& batch) {
  for (const std::string& item : batch.items) text(item);
  return endLine();
}

ErrorCode FormatWriter::writeLevelHeader(const LevelHeader& level) {
  text(level.recordTitle).integer(level.fieldCount);
  // A bare level is written as 2 and a quoted one as "2".
  if (level.nextLevelBare) {
    separate();
    line_ += level.nextLevel;
  } else {
    text(level.nextLevel);
  }
  integer(level.highestPosition).integer(level.editCount);
  for (int reserved : level.reserved) integer(reserved);
  integer(level.reformatCount).text(level.formatCode);
  return endLine();
}

// The count covers the encoded bytes without the CR LF after them, which readHeading adds for
// itself.
ErrorCode FormatWriter::writeHeading(std::string_view heading) {
  integer(static_cast<long>(heading.size()));
  if (ErrorCode code = endLine()) return code;
  return rawLine(heading);
}

ErrorCode FormatWriter::writeFieldLine(const FieldLine& field) {
  text(field.attributes).text(field.rangeLow).text(field.rangeHigh);
  return endLine();
}

// The header is written separately, with its counts taken as they stand. They must equal the sizes
// of these vectors, or a reader will lose its place.
ErrorCode FormatWriter::writeLevelBody(const FormatLevel& level) {
  ErrorCode code = writeHeading(level.heading);
  for (const FieldLine& field : level.fields) {
    if (code == kOk) code = writeFieldLine(field);
  }
  for (const std::string& line : level.edits) {
    if (code == kOk) code = rawLine(line);
  }
  for (const std::string& line : level.reformats) {
    if (code == kOk) code = rawLine(line);
  }
  return code;
}

ErrorCode FormatWriter::writeFormat(const FormatFile& format) {
  ErrorCode code = writeHeader(format.header);
  if (code == kOk) code = writeBatchLine(format.batch);
  for (const FormatLevel& level : format.levels) {
    if (code == kOk) code = writeLevelHeader(level.header);
    if (code == kOk) code = writeLevelBody(level);
  }
  for (const std::string& line : format.tables) {
    if (code == kOk) code = rawLine(line);
  }
  return code;
}

// ---- the heading image

std::string decodeHeading(std::string_view heading) {
  // A plain byte fills one position, and an escape with its count byte passes over that many
  // blanks: A, B, escape, 5, C puts C at index 7. Positions past the image are dropped, and so is
  // an escape with no count.
  std::string image(kHeadingSize, ' ');
  std::size_t position = 0;
  for (std::size_t i = 0; i < heading.size(); ++i) {
    if (heading[i] == kEscape) {
      // The cast keeps counts from 128 to 255 positive where char is signed.
      if (i + 1 < heading.size()) position += static_cast<unsigned char>(heading[++i]);
    } else {
      if (position < kHeadingSize) image[position] = heading[i];
      ++position;
    }
  }
  return image;
}

std::string encodeHeading(std::string_view image) {
  std::string padded(image.substr(0, kHeadingSize));
  padded.resize(kHeadingSize, ' ');
  std::string out;
  std::size_t r = 0;
  while (true) {
    // A single blank is copied as it is, since an escape and its count take two bytes and would
    // gain nothing.
    std::size_t run = padded.find("  ", r);
    if (run == std::string::npos) run = kHeadingSize;
    out.append(padded, r, run - r);
    r = run;
    if (r >= kHeadingSize) break;
    int count = 0;
    // A count has to fit one byte, so 300 blanks become runs of 255 and 45. Control bytes inside a
    // run are counted as blanks too.
    while (r < kHeadingSize && static_cast<unsigned char>(padded[r]) <= 32 && count < 255) {
      ++count;
      ++r;
    }
    if (r >= kHeadingSize) break;  // the final run stays blank in the decoded image
    // The count bytes 13 and 26 are never written: one blank goes in front instead.
    if (count == 13 || count == 26) {
      out += ' ';
      --count;
    }
    out += kEscape;
    out += static_cast<char>(count);
  }
  return out;
}

// `row` counts from 1. A row beyond or partly beyond the image is filled up with blanks to full
// width.
std::string headingRow(std::string_view image, int row) {
  std::size_t from = static_cast<std::size_t>(row - 1) * kHeadingColumns;
  std::string text(from < image.size() ? image.substr(from, kHeadingColumns) : std::string_view());
  text.resize(kHeadingColumns, ' ');
  return text;
}

// ---- tokens

std::string_view tokenText(int index) {
  // An empty result can also come from within the range, as for index 13, so it does not prove
  // that the index is out of range.
  return index >= 1 && index <= 69 ? kTokenTable[index] : std::string_view();
}

std::string fieldIdOf(std::string_view attributes) {
  // The ID is columns 1 to 6 without trailing blanks. Leading blanks stay.
  std::string id(attributes.substr(0, 6));
  while (!id.empty() && id.back() == ' ') id.pop_back();
  return id;
}

std::string detokenise(std::string_view line, const FieldIds& fieldIds) {
  std::string out(kHeadingColumns, ' ');
  // Counts from 1 and marks where the next text goes. An ordinary item leaves one blank behind it.
  int column = 1;
  std::size_t i = 0;
  while (i < line.size()) {
    const bool firstByte = i == 0;
    const int token = static_cast<unsigned char>(line[i++]);
    std::string text;
    bool noBlankBefore = false;
    bool noBlankAfter = false;
    if (token == 1) {
      text = apostrophed(line, i);
    } else if (token == 2 || token == 170) {
      text = backquoted(line, i);
    } else if (token == 3) {
      text = "*SP" + backquoted(line, i);
    } else if (token == 20 || token == 22 || token == 23) {
      text = std::string(tokenText(token)) + (firstByte ? ":" : "");
    } else if (token == 21) {
      // A label in backquotes or a field ID may follow. Another byte is not used up: the colon
      // stands alone and the byte is read as the next token.
      const int label = i < line.size() ? static_cast<unsigned char>(line[i]) : 0;
      if (label == 170) {
        ++i;
        text = backquoted(line, i);
      } else if (label >= 171 && label <= 220) {
        ++i;
        text = fieldId(fieldIds, label);
      }
      text += ':';
    } else if (token >= 24 && token <= 35) {
      // These tokens, and those of the next two tests, must be caught before the range 4 to 61,
      // which overlaps them and would set them apart with blanks.
      text = tokenText(token);
      noBlankBefore = noBlankAfter = true;
    } else if (token == 38 || token == 39 || token == 69) {
      text = tokenText(token);
      noBlankBefore = true;
    } else if (token == 68) {
      text = tokenText(token);
      noBlankBefore = noBlankAfter = true;
    } else if (token >= 4 && token <= 61) {
      text = tokenText(token);
    } else if (token >= 70 && token <= 79) {
      text = "*SF" + std::to_string(token - 70);
    } else if (token >= 80 && token <= 109) {
      text = "*WF" + std::to_string(token - 80);
    } else if (token >= 110 && token <= 119) {
      text = "**T" + std::to_string(token - 110);
    } else if (token >= 120 && token <= 129) {
      text = "*FT" + std::to_string(token - 120);
    } else if (token >= 130 && token <= 159) {
      text = "*EF" + std::to_string(token - 130);
    } else if (token >= 160 && token <= 169) {
      text = "**F" + std::to_string(token - 160);
    } else if (token >= 171 && token <= 220) {
      text = fieldId(fieldIds, token);
    } else if (token >= 221 && token <= 229) {
      // Counts from 1, unlike the groups above: 221 gives **R1 and 229 gives **R9.
      text = "**R" + std::to_string(token - 220);
    } else if (token >= 230 && token <= 239) {
      text = "*BT" + std::to_string(token - 230);
    } else {
      text = "?";  // no definer writes this byte: the listing marks it and goes on
    }
    // Takes back the blank left by an ordinary item: for A, + and B, the A leaves column 3, the +
    // goes to column 2, and B follows in column 3, giving A+B.
    if (noBlankBefore && column > 1) --column;
    // Text is cut so that it ends at column 79 at the latest. As many characters are replaced as
    // are put in, so the line keeps its length.
    if (column < 80) {
      out.replace(static_cast<std::size_t>(column - 1), std::min(text.size(), static_cast<std::size_t>(80 - column)),
                  text.substr(0, static_cast<std::size_t>(80 - column)));
      column += static_cast<int>(std::min<std::size_t>(text.size(), 80)) + (noBlankAfter ? 0 : 1);
    }
  }
  return out;
}

}  // namespace bramble
