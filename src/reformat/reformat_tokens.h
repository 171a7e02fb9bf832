// The token bytes of reformat statements; every byte not named here counts as no token.
#pragma once

#include "reformat/loaded_format.h"

namespace bramble::token {

enum : int {
  kNone = 0,  ///< the end of the line, and every byte that counts as none
  kApostrophed = 1,
  kNumberLiteral = 2,
  kRecord = 19,
  kConcatenate = 24,
  kPlus = 25,
  kNoOperation = 26,
  kMinus = 27,
  kTimes = 28,
  kDivide = 29,
  kEqual = 30,
  kGreater = 31,
  kLess = 32,
  kGreaterEqual = 33,
  kLessEqual = 34,
  kNotEqual = 35,
  kSemicolon = 38,
  kComma = 39,
  kClear = 40,
  kIf = 44,
  kJump = 45,
  kSet = 46,
  kElse = 48,
  kWrite = 49,
  kThen = 50,
  kRecadv = 52,
  kExit = 54,
  kOpenParenthesis = 68,
  kCloseParenthesis = 69,
  kFirstWorkField = 80,
  kLastWorkField = 109,
  kUndefinedField = 170,
  kFirstField = 171,
  kLastField = 220,
};

inline bool isWorkField(int code) { return code >= kFirstWorkField && code <= kLastWorkField; }
inline bool isField(int code) { return code >= kFirstField && code <= kLastField; }
inline bool isMarker(int code) { return code >= kFirstMarker && code <= kLastMarker; }
inline bool isOperand(int code) {
  return code == kApostrophed || code == kNumberLiteral || code == kRecord || isWorkField(code) || isField(code);
}

/// The bytes that are tokens of a reformat; literals (1, 2, 170) are read apart.
inline bool isDefined(int code) {
  return code == kRecord || (code >= kConcatenate && code <= kExit) || code == kOpenParenthesis ||
         code == kCloseParenthesis || isWorkField(code) || isField(code) || isMarker(code);
}

}  // namespace bramble::token
