#include "export/export_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "platform/cp437.h"
#include "platform/output_stream.h"
#include "reformat/field_value.h"

namespace bramble {
namespace {

// A piece goes out once it holds this much; the buffer also holds the largest single value.
constexpr std::size_t kPiece = 256 * 1024;
// The most bytes one input byte becomes: a control character in JSON (\u001f).
constexpr std::size_t kMostPerByte = 6;

// How each byte of CP437 text is written in UTF-8.
struct Glyph {
  char bytes[3];
  std::uint8_t length;
};

struct Tables {
  std::array<Glyph, 256> utf8{};

  Tables() {
    for (int b = 0; b < 256; ++b) {
      std::string bytes;
      // Control bytes stay what they are in the record; the rest become their glyphs.
      if (b < 32) {
        bytes = std::string(1, static_cast<char>(b));
      } else {
        appendUtf8(bytes, cp437ToUnicode(static_cast<std::uint8_t>(b)));
      }
      Glyph& g = utf8[static_cast<std::size_t>(b)];
      std::copy(bytes.begin(), bytes.end(), g.bytes);
      g.length = static_cast<std::uint8_t>(bytes.size());
    }
  }
};

const Tables& tables() {
  static const Tables kTables;
  return kTables;
}

// Eight bytes at a time: text is mostly letters, digits and blanks, which go out as they are.
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

std::uint64_t load(const unsigned char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Not 0 when a byte of `word` is below `n` (at most 128).
std::uint64_t anyBelow(std::uint64_t word, unsigned char n) { return (word - kOnes * n) & ~word & kHighBits; }

// Not 0 when a byte of `word` is `c`.
std::uint64_t anyEqual(std::uint64_t word, unsigned char c) { return anyBelow(word ^ (kOnes * c), 1); }

// CP437 bytes from 127 on stand for characters beyond ASCII: 127 is the house sign.
constexpr unsigned char kFirstGlyph = 127;

// Not 0 when a byte of CP437 text `word` goes out as more than one byte of UTF-8.
std::uint64_t anyGlyph(std::uint64_t word) { return (word & kHighBits) | anyEqual(word, kFirstGlyph); }

// Writes byte `b` of a CSV field at `out`; `quoted` is set for a byte that needs quotes.
char* csvByte(unsigned char b, bool cp437, bool& quoted, char* out) {
  if (b == '"') {
    quoted = true;
    *out++ = '"';
    *out++ = '"';
  } else if (b >= kFirstGlyph && cp437) {
    const Glyph& g = tables().utf8[b];
    std::memcpy(out, g.bytes, 3);
    out += g.length;
  } else {
    quoted = quoted || b == ',' || b == '\r' || b == '\n';
    *out++ = static_cast<char>(b);
  }
  return out;
}

// A CSV field of `text`; `cp437` turns each byte into its UTF-8 glyph first. The field is
// written one place on, where its opening quote goes, and moved back when it needs none.
char* writeCsv(std::string_view text, bool cp437, char* out) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  char* at = out + 1;
  bool quoted = false;
  std::size_t i = 0;
  while (i + 8 <= size) {
    const std::uint64_t word = load(bytes + i);
    if (((cp437 ? anyGlyph(word) : 0) | anyBelow(word, 32) | anyEqual(word, '"')) == 0) {
      quoted = quoted || anyEqual(word, ',') != 0;
      std::memcpy(at, &word, sizeof word);
      at += sizeof word;
      i += sizeof word;
      continue;
    }
    for (const std::size_t end = i + 8; i < end; ++i) at = csvByte(bytes[i], cp437, quoted, at);
  }
  for (; i < size; ++i) at = csvByte(bytes[i], cp437, quoted, at);
  if (!quoted) {
    std::memmove(out, out + 1, static_cast<std::size_t>(at - out - 1));
    return at - 1;
  }
  *out = '"';
  *at++ = '"';
  return at;
}

// Writes byte `b` of a JSON string at `out`.
char* jsonByte(unsigned char b, bool cp437, char* out) {
  static constexpr char kHex[] = "0123456789abcdef";
  if (b == '"' || b == '\\') {
    *out++ = '\\';
    *out++ = static_cast<char>(b);
  } else if (b < 32) {
    *out++ = '\\';
    switch (b) {
      case '\n': *out++ = 'n'; break;
      case '\r': *out++ = 'r'; break;
      case '\t': *out++ = 't'; break;
      default:
        std::memcpy(out, "u00", 3);
        out += 3;
        *out++ = kHex[b >> 4];
        *out++ = kHex[b & 15];
    }
  } else if (b >= kFirstGlyph && cp437) {
    const Glyph& g = tables().utf8[b];
    std::memcpy(out, g.bytes, 3);
    out += g.length;
  } else {
    *out++ = static_cast<char>(b);
  }
  return out;
}

// A JSON string of `text`; `cp437` turns each byte into its UTF-8 glyph first.
char* writeJson(std::string_view text, bool cp437, char* out) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  *out++ = '"';
  std::size_t i = 0;
  while (i + 8 <= size) {
    const std::uint64_t word = load(bytes + i);
    if (((cp437 ? anyGlyph(word) : 0) | anyBelow(word, 32) | anyEqual(word, '"') | anyEqual(word, '\\')) == 0) {
      std::memcpy(out, &word, sizeof word);
      out += sizeof word;
      i += sizeof word;
      continue;
    }
    for (const std::size_t end = i + 8; i < end; ++i) out = jsonByte(bytes[i], cp437, out);
  }
  for (; i < size; ++i) out = jsonByte(bytes[i], cp437, out);
  *out++ = '"';
  return out;
}

}  // namespace

ExportWriter::ExportWriter(OutputStream& stream, ExportForm form)
    : stream_(stream), form_(form), buffer_(kPiece) {}

char* ExportWriter::room(std::size_t count) {
  if (buffer_.size() - used_ < count) {
    pushOut();
    if (buffer_.size() < count) buffer_.resize(count);
  }
  return buffer_.data() + used_;
}

void ExportWriter::text(std::string_view cp437) {
  char* out = room(kMostPerByte * cp437.size() + 2);
  filledTo(form_ == ExportForm::kCsv ? writeCsv(cp437, true, out) : writeJson(cp437, true, out));
}

void ExportWriter::utf8(std::string_view text) {
  char* out = room(kMostPerByte * text.size() + 2);
  filledTo(form_ == ExportForm::kCsv ? writeCsv(text, false, out) : writeJson(text, false, out));
}

void ExportWriter::number(std::string_view digits) { punctuation(digits); }

void ExportWriter::integer(long value) {
  char* out = room(24);
  filledTo(std::to_chars(out, out + 24, value).ptr);
}

void ExportWriter::punctuation(std::string_view bytes) {
  char* out = room(bytes.size());
  std::memcpy(out, bytes.data(), bytes.size());
  filledTo(out + bytes.size());
}

void ExportWriter::pushOut() {
  // After a failure nothing more goes out, but the piece is still emptied for what follows.
  if (failure_ == kOk && used_ > 0) failure_ = stream_.write(std::string_view(buffer_.data(), used_));
  used_ = 0;
}

ErrorCode ExportWriter::flush() {
  pushOut();
  return failure_;
}

std::string jsonString(std::string_view text) {
  std::string out(kMostPerByte * text.size() + 2, '\0');
  out.resize(static_cast<std::size_t>(writeJson(text, false, out.data()) - out.data()));
  return out;
}

std::string csvField(std::string_view text) {
  std::string out(kMostPerByte * text.size() + 2, '\0');
  out.resize(static_cast<std::size_t>(writeCsv(text, false, out.data()) - out.data()));
  return out;
}

bool numericType(char dataType) { return dataType == 'N' || dataType == 'S' || dataType == 'C'; }

bool numberForm(std::string_view text, char dataType, std::string& out) {
  if (text.find_first_not_of(' ') == std::string_view::npos) return false;
  bool negative = false;
  const bool signedField = dataType == 'S' || dataType == 'C';
  // A signed field's last character stands for a digit; every other character for itself.
  const std::size_t lastAt = text.size() - 1;
  const char last = signedField ? signedDigit(dataType, text[lastAt], negative) : text[lastAt];
  auto at = [&](std::size_t i) { return i == lastAt ? last : text[i]; };
  auto digit = [&](std::size_t i) { return at(i) >= '0' && at(i) <= '9'; };

  std::size_t i = 0;
  std::size_t end = text.size();
  while (i < end && at(i) == ' ') ++i;
  while (end > i && at(end - 1) == ' ') --end;
  if (i == end) return false;  // a sign character that stands for a blank
  if (!signedField && (at(i) == '-' || at(i) == '+')) negative = at(i++) == '-';
  const std::size_t whole = i;
  while (i < end && digit(i)) ++i;
  const std::size_t wholeEnd = i;
  std::size_t fraction = i;
  if (i < end && at(i) == '.') fraction = ++i;
  while (i < end && digit(i)) ++i;
  if (i != end || (wholeEnd - whole) + (i - fraction) == 0) return false;

  std::size_t first = whole;
  while (first < wholeEnd && at(first) == '0') ++first;
  bool zero = first == wholeEnd;
  for (std::size_t f = fraction; f < end && zero; ++f) zero = at(f) == '0';
  out.clear();
  if (negative && !zero) out += '-';
  if (first == wholeEnd) out += '0';
  for (std::size_t k = first; k < wholeEnd; ++k) out += at(k);
  if (fraction < end) out += '.';
  for (std::size_t k = fraction; k < end; ++k) out += at(k);
  return true;
}

void writeFieldValue(ExportWriter& out, std::string_view stored, char dataType, bool storedText) {
  if (storedText) {
    out.text(stored);
    return;
  }
  if (numericType(dataType)) {
    std::string number;
    if (numberForm(stored, dataType, number)) {
      out.number(number);
      return;
    }
  }
  out.text(withoutTrailingBlanks(stored));
}

std::string_view withoutTrailingBlanks(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

}  // namespace bramble
