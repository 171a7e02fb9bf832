#include "reformat/field_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "frame/text_format.h"

namespace bramble {
namespace {

// Significant digits kept of a longer number; a double holds fewer.
constexpr int kSignificantDigits = 40;
// Numbers of at most 15 digits times a power of ten up to 22 convert exactly in one step.
constexpr int kExactDigits = 15;
constexpr int kExactPower = 22;
constexpr double kPowersOfTen[kExactPower + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// Every whole number below this is exact as a double: 2 to the power 53.
constexpr double kExactWhole = 9007199254740992.0;
// Field lengths are two digits in the attribute string.
constexpr int kMaxFieldLength = 99;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The character that stands for the last digit `digit` of a negative value in a signed field.
char signCharacter(char dataType, char digit) {
  // Indexed by the digit, so -120 ends in "}" and -123 in "L". signedValue reverses both tables by
  // arithmetic, so a change here needs one there.
  static constexpr char kZoned[] = "}JKLMNOPQR";   // Data Type "S"
  // Digit 0 is a blank here: -120 is stored as "12 ".
  static constexpr char kBelow[] = " !\"#$%&'()";  // Data Type "C"
  if (!isDigit(digit)) return digit;
  return (dataType == 'S' ? kZoned : kBelow)[digit - '0'];
}

bool signedType(char dataType) { return dataType == 'S' || dataType == 'C'; }

// The value of a signed field's text: the sign is taken from its last character, which is
// put back as the digit it stands for.
double signedValue(std::string_view text, char dataType) {
  double value = 0;
  if (text.empty()) return value;
  if (dataType == 'C' && text.find_first_not_of(' ') == std::string_view::npos) return value;
  bool negative = false;
  const char digit = signedDigit(dataType, text.back(), negative);
  // A value that is not negative keeps its last character: its text is the number.
  if (!negative && text.size() <= kMaxFieldLength + 1) {
    numberValue(text, value);
    return value;
  }
  char restored[kMaxFieldLength + 2];
  std::size_t n = 0;
  if (negative) restored[n++] = '-';
  const std::size_t kept = std::min<std::size_t>(text.size() - 1, kMaxFieldLength);
  std::copy_n(text.data(), kept, restored + n);
  n += kept;
  restored[n++] = digit;
  numberValue(std::string_view(restored, n), value);
  return value;
}

}  // namespace

char signedDigit(char dataType, char last, bool& negative) {
  const auto code = static_cast<unsigned char>(last);
  if (dataType == 'S') {
    negative = code >= 'J';
    return !negative ? last : last == '}' ? '0' : static_cast<char>(code - 25);
  }
  negative = code <= '/';
  return negative ? static_cast<char>(code + 16) : last;
}

void Operand::setNumber(double number) {
  value = number;
  numeric = true;
  // The qualifier is needed: inside the member function, plain numberText names the operand's
  // buffer.
  text = std::string_view(numberText, bramble::numberText(number, numberText));
}

bool numberValueInFull(std::string_view text, double& value) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) {
    value = 0;
    return true;
  }
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  // The significant digits, and the power of ten that places them.
  char digits[kSignificantDigits + 16];
  std::uint64_t mantissa = 0;  // of the first digits, while it is exact
  int count = 0;
  long exponent = 0;
  bool anyDigit = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ') continue;
    if (c == '.' && !point) {
      point = true;
    } else if (isDigit(c)) {
      anyDigit = true;
      if (count == 0 && c == '0') {
        if (point) --exponent;
      } else if (count < kSignificantDigits) {
        if (count < kExactDigits) mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
        digits[count++] = c;
        if (point) --exponent;
      } else if (!point) {
        ++exponent;
      }
    } else {
      break;
    }
  }
  if (anyDigit && i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    std::size_t j = i + 1;
    while (j < text.size() && text[j] == ' ') ++j;
    bool negativePower = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) negativePower = text[j++] == '-';
    long power = 0;
    bool powerDigits = false;
    for (; j < text.size() && (isDigit(text[j]) || text[j] == ' '); ++j) {
      if (text[j] == ' ') continue;
      powerDigits = true;
      power = std::min(power * 10 + (text[j] - '0'), 1000000L);
    }
    if (powerDigits) exponent += negativePower ? -power : power;
  }
  if (count == 0) {
    value = 0;
    return true;
  }
  // Digits and a power of ten that are both exact as doubles give the correctly rounded value
  // in one operation; anything else goes through the full conversion.
  if (count <= kExactDigits && exponent >= -kExactPower && exponent <= kExactPower) {
    const auto exact = static_cast<double>(mantissa);
    const double power = kPowersOfTen[exponent < 0 ? -exponent : exponent];
    value = exponent < 0 ? exact / power : exact * power;
    if (negative) value = -value;
    return true;
  }
  char* end = digits + count;
  *end++ = 'e';
  end = std::to_chars(end, digits + sizeof digits, exponent).ptr;
  double parsed = 0;
  if (std::from_chars(digits, end, parsed).ec != std::errc()) return false;
  value = negative ? -parsed : parsed;
  return true;
}

bool numericText(std::string_view text) {
  // Stricter and looser than numberValue: "+5" is not numeric though it reads as 5, while "1-2" is
  // numeric and reads as 1.
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '.' || c == '-' || isDigit(c); });
}

std::size_t numberText(double value, char* out) {
  if (value == 0) value = 0;  // no "-0"
  // A whole number that a double holds exactly is its digits, as an integer's.
  if (std::fabs(value) < kExactWhole) {
    const auto whole = static_cast<long long>(value);
    if (static_cast<double>(whole) == value) {
      return static_cast<std::size_t>(std::to_chars(out, out + kNumberTextSize, whole).ptr - out);
    }
  }
  return static_cast<std::size_t>(std::to_chars(out, out + kNumberTextSize, value, std::chars_format::fixed).ptr - out);
}

std::size_t workFieldNumber(double value, char* out) {
  char digits[kNumberTextSize];
  const std::size_t length = numberText(value, digits);
  std::size_t at = 0;
  if (value < 0) {
    out[at++] = '-';
    if (length < 14) at += static_cast<std::size_t>(std::fill_n(out + at, 14 - length, '0') - (out + at));
    std::memcpy(out + at, digits + 1, length - 1);
    return at + length - 1;
  }
  if (length < 15) at += static_cast<std::size_t>(std::fill_n(out + at, 15 - length, '0') - (out + at));
  std::memcpy(out + at, digits, length);
  return at + length;
}

void workFieldNumber(double value, std::string& out) {
  char text[kWorkFieldNumberSize];
  out.assign(text, workFieldNumber(value, text));
}

void assignText(std::string& to, std::string_view text) { to.assign(text.data(), text.size()); }

std::string_view fieldText(std::string_view record, const FieldFormat& field) {
  // The check also keeps substr from throwing on a start beyond the record; a length running past
  // the end is cut by substr itself.
  if (field.start < 1 || static_cast<std::size_t>(field.start) > record.size()) return {};
  return record.substr(static_cast<std::size_t>(field.start - 1), static_cast<std::size_t>(field.length));
}

void readTextOperand(std::string_view text, Operand& operand) {
  operand.text = text;
  operand.numeric = numericText(text);
  operand.value = 0;
  numberValue(text, operand.value);
}

bool fieldIsNumber(std::string_view text, char dataType) {
  switch (dataType) {
    case 'D':
    case 'N':
      return numericText(text);
    case 'S':
    case 'C':
      return true;
    default:
      return false;
  }
}

double fieldNumber(std::string_view text, char dataType) {
  if (signedType(dataType)) return signedValue(text, dataType);
  double value = 0;
  numberValue(text, value);
  return value;
}

void readFieldOperand(std::string_view record, const FieldFormat& field, Operand& operand) {
  const std::string_view text = fieldText(record, field);
  operand.text = text;
  operand.numeric = fieldIsNumber(text, field.dataType);
  operand.value = fieldNumber(text, field.dataType);
}

void storeRecord(std::string& record, std::string_view value, int recordLength) {
  const std::size_t copied = std::min(record.size(), value.size());
  std::copy_n(value.data(), copied, record.data());
  // The blanks are counted from the end of the value: in an 82-character record, an empty value
  // with length 80 leaves the last two characters alone.
  const std::size_t blanksEnd =
      std::min(record.size(), value.size() + static_cast<std::size_t>(std::max(0, recordLength)));
  if (blanksEnd > copied) std::memset(record.data() + copied, ' ', blanksEnd - copied);
}

std::size_t numberForField(std::string_view value, int length, char dataType, char adjFill, char* out) {
  const auto n = static_cast<std::size_t>(std::clamp(length, 0, kMaxFieldLength));
  // An empty value is stored as zero: "  0" in a blank-filled field of 3, "000" in a zero-filled
  // one.
  if (value.empty()) value = " 0";
  const bool negative = value.front() == '-';
  if (negative) value.remove_prefix(1);
  const bool zeroFilled = adjFill == 'Z' || adjFill == 'A' || adjFill == 'O';
  // A value of blanks alone becomes empty here, and the field is then all zeros.
  if (zeroFilled) value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
  // Only the last n characters can reach the field; a blank-filled negative number keeps
  // its minus sign in front of the last n - 1.
  const bool minus = negative && !signedType(dataType);
  const bool minusInFront = minus && !zeroFilled;
  char text[kMaxFieldLength + 1];
  std::size_t size = 0;
  if (minusInFront) text[size++] = '-';
  const std::size_t room = minusInFront ? (n > 0 ? n - 1 : 0) : n;
  // Digits are lost from the left: "12345" in a field of 3 leaves "345".
  const std::string_view tail = value.substr(value.size() - std::min(room, value.size()));
  std::copy_n(tail.data(), tail.size(), text + size);
  size += tail.size();
  // In a zero-filled "S" field of 5, -123 becomes "0012L".
  if (negative && signedType(dataType) && !tail.empty()) text[size - 1] = signCharacter(dataType, text[size - 1]);
  // With n = 0 a minus sign may already be in `text`; this limit keeps it out of `out`.
  const std::size_t shown = std::min(size, n);
  std::memset(out, zeroFilled ? '0' : ' ', n - shown);
  std::memcpy(out + (n - shown), text + (size - shown), shown);
  // The minus replaces whatever stands first: -42 in a field of 5 goes from "00042" to "-0042".
  if (zeroFilled && minus && n > 0) out[0] = '-';
  return n;
}

void storeField(std::string& record, const FieldFormat& field, std::string_view value) {
  if (field.start < 1 || static_cast<std::size_t>(field.start) > record.size()) return;
  char formatted[kMaxFieldLength];
  const auto length = static_cast<std::size_t>(std::min(field.length, kMaxFieldLength));
  const auto at = static_cast<std::size_t>(field.start - 1);
  switch (field.adjFill) {
    case 'Z':
    case 'A':
    case 'O':
    case 'B':
    case 'F': {
      // A number without a sign that fits the field is only filled in front of it.
      const bool zeroFilled = field.adjFill != 'B' && field.adjFill != 'F';
      const bool plain = !value.empty() && value.front() != '-' && (!zeroFilled || value.front() != ' ');
      if (plain && value.size() <= length && at + length <= record.size()) {
        std::memset(record.data() + at, zeroFilled ? '0' : ' ', length - value.size());
        std::memcpy(record.data() + at + length - value.size(), value.data(), value.size());
        return;
      }
      numberForField(value, field.length, field.dataType, field.adjFill, formatted);
      break;
    }
    default: {
      const std::size_t kept = std::min(length, value.size());
      const auto from = reinterpret_cast<std::uintptr_t>(value.data());
      const auto recordFrom = reinterpret_cast<std::uintptr_t>(record.data());
      const bool ofRecord = from >= recordFrom && from < recordFrom + record.size();
      if (!ofRecord && at + length <= record.size()) {
        // A text from elsewhere into a field within the record: written in place.
        copyText(record.data() + at, value.substr(0, kept));
        std::memset(record.data() + at + kept, ' ', length - kept);
        return;
      }
      std::copy_n(value.data(), kept, formatted);
      std::memset(formatted + kept, ' ', length - kept);
      break;
    }
  }
  std::memcpy(record.data() + at, formatted, std::min(length, record.size() - at));
}

}  // namespace bramble
