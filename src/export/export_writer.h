// The forms EXPORT writes: CSV and JSON Lines, in UTF-8, collected into large pieces.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error_code.h"

namespace bramble {

class OutputStream;

/// CSV (comma, CR LF, a field quoted when it holds a comma, a quote or a line end, quotes
/// doubled) or JSON Lines (one object a line, LF).
enum class ExportForm { kCsv, kJsonLines };

/// Writes values in one form to an OutputStream, a large piece at a time. Text of the data
/// files is CP437 and goes out as UTF-8; text already in UTF-8 (host file names) goes out as
/// it is. After a failed write the rest is dropped, and `failure` tells.
class ExportWriter {
 public:
  ExportWriter(OutputStream& stream, ExportForm form);

  ExportForm form() const { return form_; }
  /// CP437 text as one CSV field or one JSON string.
  void text(std::string_view cp437);
  /// UTF-8 text as one CSV field or one JSON string.
  void utf8(std::string_view text);
  /// A number in its decimal form, written bare.
  void number(std::string_view digits);
  void integer(long value);
  /// Bytes that need no escaping in either form: commas, braces, keys already escaped, line ends.
  void punctuation(std::string_view bytes);

  /// Writes out what is collected; the code of the first failed write.
  ErrorCode flush();
  /// The code of the first failed write, kOk while none failed.
  ErrorCode failure() const { return failure_; }

 private:
  // Writes out the piece collected; a failure is kept in `failure_`.
  void pushOut();
  // Room for `count` more bytes at the end of the piece; the piece goes out first when full.
  char* room(std::size_t count);
  void filledTo(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }

  OutputStream& stream_;
  ExportForm form_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  ErrorCode failure_ = kOk;
};

/// UTF-8 `text` as a quoted JSON string, for keys and names written many times.
std::string jsonString(std::string_view text);

/// UTF-8 `text` as one CSV field.
std::string csvField(std::string_view text);

/// The shortest decimal form of the number the text of a numeric field reads as: for Data Type
/// "N" blanks, an optional sign, digits with at most one decimal point, blanks; for "S" and "C"
/// the same without a sign, the last character standing for a digit and the sign. Leading
/// zeros go, a fraction stays as stored, "-" only for a value other than 0 ("-121", "12.50",
/// "0"). False when the text does not read as a number, also when it is blank.
bool numberForm(std::string_view text, char dataType, std::string& out);

/// True for the Data Types whose fields EXPORT writes as numbers: "N", "S" and "C".
bool numericType(char dataType);

/// Writes a field's stored text: as a number for a numeric Data Type when it reads as one,
/// otherwise as text without trailing blanks; with `storedText`, as the text it is.
void writeFieldValue(ExportWriter& out, std::string_view stored, char dataType, bool storedText);

/// `text` without its trailing blanks.
std::string_view withoutTrailingBlanks(std::string_view text);

}  // namespace bramble
