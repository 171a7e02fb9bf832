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

// How each byte of CP437 text is written.
struct Glyph {
  char bytes[3];
  std::uint8_t length;
};

struct Tables {
  std::array<Glyph, 256> utf8{};
  // Bytes that keep CSV text from being copied as it is: a comma, a quote, a line end, and
  // bytes that become more than one in UTF-8.
  std::array<bool, 256> csvSpecial{};
  // Bytes that force a CSV field into quotes.
  std::array<bool, 256> csvQuoted{};
  // Bytes a JSON string cannot hold as they are (for CP437 text, also the upper half).
  std::array<bool, 256> jsonSpecial{};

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
      const bool quoted = b == ',' || b == '"' || b == '\r' || b == '\n';
      csvQuoted[static_cast<std::size_t>(b)] = quoted;
      csvSpecial[static_cast<std::size_t>(b)] = quoted || g.length > 1;
      jsonSpecial[static_cast<std::size_t>(b)] = b < 32 || b == '"' || b == '\\' || g.length > 1;
    }
  }
};

const Tables& tables() {
  static const Tables kTables;
  return kTables;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A CSV field of `text`; `cp437` turns each byte into its UTF-8 glyph first.
char* writeCsv(std::string_view text, bool cp437, char* out) {
  const Tables& t = tables();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size && !t.csvSpecial[bytes[i]]) ++i;
  if (i == size) {  // the usual case: plain text
    std::memcpy(out, text.data(), size);
    return out + size;
  }
  const bool quoted = std::any_of(bytes + i, bytes + size, [&](unsigned char b) { return t.csvQuoted[b]; });
  if (quoted) *out++ = '"';
  std::memcpy(out, text.data(), i);
  out += i;
  for (; i < size; ++i) {
    const unsigned char b = bytes[i];
    if (b == '"') {
      *out++ = '"';
      *out++ = '"';
    } else if (cp437) {
      const Glyph& g = t.utf8[b];
      std::memcpy(out, g.bytes, 3);
      out += g.length;
    } else {
      *out++ = static_cast<char>(b);
    }
  }
  if (quoted) *out++ = '"';
  return out;
}

// A JSON string of `text`; `cp437` turns each byte into its UTF-8 glyph first.
char* writeJson(std::string_view text, bool cp437, char* out) {
  static constexpr char kHex[] = "0123456789abcdef";
  const Tables& t = tables();
  *out++ = '"';
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (!t.jsonSpecial[b] || (!cp437 && b >= 0x80)) {
      *out++ = c;
    } else if (b == '"' || b == '\\') {
      *out++ = '\\';
      *out++ = c;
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
    } else {
      const Glyph& g = t.utf8[b];
      std::memcpy(out, g.bytes, 3);
      out += g.length;
    }
  }
  *out++ = '"';
  return out;
}

}  // namespace

ExportWriter::ExportWriter(OutputStream& stream, ExportForm form)
    : stream_(stream), form_(form), buffer_(kPiece) {}

char* ExportWriter::room(std::size_t count) {
  if (buffer_.size() - used_ < count) {
    flush();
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

ErrorCode ExportWriter::flush() {
  // After a failure nothing more goes out, but the piece is still emptied for what follows.
  if (failure_ == kOk && used_ > 0) failure_ = stream_.write(std::string_view(buffer_.data(), used_));
  used_ = 0;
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
  // Room for the longest field (two digits of length) with its sign put back in front.
  char restored[128];
  const std::size_t size = std::min(text.size(), sizeof restored);
  std::memcpy(restored, text.data(), size);
  bool negative = false;
  const bool signedField = dataType == 'S' || dataType == 'C';
  if (signedField) restored[size - 1] = signedDigit(dataType, restored[size - 1], negative);

  std::string_view t(restored, size);
  t.remove_prefix(t.find_first_not_of(' '));
  t.remove_suffix(t.size() - 1 - t.find_last_not_of(' '));
  if (!signedField && (t.front() == '-' || t.front() == '+')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  const std::size_t point = t.find('.');
  const std::string_view whole = t.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : t.substr(point + 1);
  if (whole.size() + fraction.size() == 0 || !std::all_of(whole.begin(), whole.end(), isDigit) ||
      !std::all_of(fraction.begin(), fraction.end(), isDigit)) {
    return false;
  }
  const std::size_t firstDigit = std::min(whole.find_first_not_of('0'), whole.size());
  const bool zero = firstDigit == whole.size() && fraction.find_first_not_of('0') == std::string_view::npos;
  out.clear();
  if (negative && !zero) out += '-';
  if (firstDigit == whole.size()) {
    out += '0';
  } else {
    out += whole.substr(firstDigit);
  }
  if (!fraction.empty()) {
    out += '.';
    out += fraction;
  }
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
