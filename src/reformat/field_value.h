// The values a reformat works on: the fields of the record, the whole record and the work
// fields, read as operands and stored into, with the number forms they share.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "reformat/loaded_format.h"

namespace bramble {

/// Work fields *WF0 to *WF29.
inline constexpr int kWorkFields = 30;
using WorkFields = std::array<std::string, kWorkFields>;

/// The longest text a value may grow to by concatenation, the string limit of the DOS system.
inline constexpr std::size_t kMaxTextLength = 32767;

/// Room for any number in text form.
inline constexpr std::size_t kNumberTextSize = 352;

/// A value the engine reads: its text, its value as a number and whether it counts as a number.
/// The text points into the record, a work field, the statement line or `numberText`, so an
/// operand is read just before it is used and never copied.
struct Operand {
  std::string_view text;
  double value = 0;
  bool numeric = false;
  char numberText[kNumberTextSize];  ///< holds `text` when it is a number written as text

  Operand() = default;
  Operand(const Operand&) = delete;
  Operand& operator=(const Operand&) = delete;

  /// Makes the operand the number `number`, its text the number in text form.
  void setNumber(double number);
};

/// `numberValue` for any text, read in full.
bool numberValueInFull(std::string_view text, double& value);

/// The value of `text` as a number: leading blanks skipped, an optional sign, digits with a
/// decimal point and an exponent (blanks between them ignored) up to the first character that
/// cannot continue the number; no digits gives 0. False, `value` unchanged, for a number too
/// large (or too small) for a double.
inline bool numberValue(std::string_view text, double& value) {
  // Digits, blanks among them, no point and no exponent: the form nearly every number read has,
  // worked out in one pass when the text is too short to hold more digits than a double does.
  constexpr std::size_t kExactDigits = 15;
  const std::size_t size = text.size();
  if (size > kExactDigits) return numberValueInFull(text, value);
  std::size_t i = 0;
  while (i < size && text[i] == ' ') ++i;
  bool negative = false;
  if (i < size && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  unsigned long long mantissa = 0;
  for (; i < size; ++i) {
    const unsigned digit = static_cast<unsigned char>(text[i]) - static_cast<unsigned>('0');
    if (digit < 10) {
      mantissa = mantissa * 10 + digit;
    } else if (text[i] != ' ') {
      const char c = text[i];
      if (c == '.' || c == 'E' || c == 'e' || c == 'D' || c == 'd') return numberValueInFull(text, value);
      break;
    }
  }
  value = mantissa == 0 ? 0.0 : negative ? -static_cast<double>(mantissa) : static_cast<double>(mantissa);
  return true;
}

/// True when every character of `text` is a blank, ".", "-" or a digit (so also when empty).
bool numericText(std::string_view text);

/// Writes `value` in text form to `out` (`kNumberTextSize` characters): its digits without
/// blanks, "-" in front when negative, a decimal point only for a fraction. Returns the length.
std::size_t numberText(double value, char* out);

/// Room for any number in the form a SET leaves it in a work field.
inline constexpr std::size_t kWorkFieldNumberSize = kNumberTextSize + 15;

/// The number a SET with arithmetic leaves in a work field, into `out`: 15 characters filled
/// with zeros, or "-" and 13 more when negative. Returns the length.
std::size_t workFieldNumber(double value, char* out);
void workFieldNumber(double value, std::string& out);

/// The order (-1, 0 or 1) of two texts as a comparison takes them: without their leading
/// blanks, character code by character code, a beginning being the smaller.
inline int compareTexts(std::string_view left, std::string_view right) {
  std::size_t l = 0;
  while (l < left.size() && left[l] == ' ') ++l;
  std::size_t r = 0;
  while (r < right.size() && right[r] == ' ') ++r;
  // The short texts of fields and literals compared in line; a library call costs more.
  for (; l < left.size() && r < right.size(); ++l, ++r) {
    const auto a = static_cast<unsigned char>(left[l]);
    const auto b = static_cast<unsigned char>(right[r]);
    if (a != b) return a < b ? -1 : 1;
  }
  const std::size_t leftRest = left.size() - l;
  const std::size_t rightRest = right.size() - r;
  return (leftRest > rightRest) - (leftRest < rightRest);
}

/// `to` becomes `text` (which may be a part of it). Not inline, so that the copy is the
/// library's (a copy whose length the compiler can bound becomes a string instruction that
/// starts slowly).
void assignText(std::string& to, std::string_view text);

/// The digit that the last character `last` of a signed field (Data Type "S" or "C") stands
/// for; `negative` tells whether it makes the value negative.
char signedDigit(char dataType, char last, bool& negative);

/// The text of `field` in `record`: its characters from its start position, fewer at the end of
/// the record, none when it has no start position.
std::string_view fieldText(std::string_view record, const FieldFormat& field);

/// True when the text `text` of a field of Data Type `dataType` counts as a number: always for
/// "S" and "C", for "D" and "N" when every character is numeric, never for any other.
bool fieldIsNumber(std::string_view text, char dataType);

/// The number of the text `text` of a field of Data Type `dataType`: for "S" and "C" with the
/// sign in the last character; 0 when it is too large for a number.
double fieldNumber(std::string_view text, char dataType);

/// Reads a text held as it is (*RECORD, a work field): numeric when the text is.
void readTextOperand(std::string_view text, Operand& operand);

/// Reads field `field` of `record`, its number by the field's Data Type: "D" and "N" numeric
/// when the text is, "S" and "C" always, with the sign in the last character.
void readFieldOperand(std::string_view record, const FieldFormat& field, Operand& operand);

/// Stores `value` over `record` from its first position, followed by `recordLength` blanks, as
/// far as the record reaches.
void storeRecord(std::string& record, std::string_view value, int recordLength);

/// Stores `value` into `field` of `record`: as a number for the zero- and blank-filled kinds of
/// Adj/Fill, otherwise cut or padded with blanks. The record keeps its length.
void storeField(std::string& record, const FieldFormat& field, std::string_view value);

/// `value` formatted for a numeric field of `length` characters (at most 99) with `dataType`
/// and `adjFill`, into `out`; returns the length written (`length`).
std::size_t numberForField(std::string_view value, int length, char dataType, char adjFill, char* out);

}  // namespace bramble
