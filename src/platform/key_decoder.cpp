/*
 * Turns the raw bytes of a terminal into PC keys, either characters or extended scan codes. Bytes
 * fed in gather in a buffer; each pass parses keys off its front, drops the bytes used and queues
 * the keys for `next`. An unfinished sequence stays buffered until more bytes come or `timeout`
 * declares the input final. A lone Esc therefore appears only after `timeout`, since it could also
 * begin a longer sequence. Callers must drain `next` until it is empty, as one feed can yield no
 * key or several.
 */
#include "platform/key_decoder.h"

#include <array>
#include <cctype>
#include <vector>

#include "platform/cp437.h"

namespace bramble {
namespace {

constexpr char kEsc = 27;
constexpr std::size_t kLongestSequence = 32;

// kKeys means at least one byte was used, though perhaps no key came of it; kIncomplete means
// nothing was used or put out, so the same bytes can be parsed again.
enum class Parse { kKeys, kIncomplete };

// Scan codes of Alt+A .. Alt+Z.
constexpr std::array<std::uint8_t, 26> kAltLetters = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                      49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// Function key n (1-12) with the xterm modifier parameter `mod`.
Key functionKey(int n, int mod) {
  // The parameter is one more than a bit set of Shift 1, Alt 2, Ctrl 4: 5 gives 4, Ctrl alone.
  // With several held, Alt wins over Ctrl and Ctrl over Shift, as a scan code holds just one.
  int bits = mod > 1 ? mod - 1 : 0;
  bool shift = (bits & 1) != 0;
  bool alt = (bits & 2) != 0;
  bool ctrl = (bits & 4) != 0;
  if (n <= 10) {
    int base = alt ? scan::kAltF1 : ctrl ? scan::kCtrlF1 : shift ? scan::kShiftF1 : scan::kF1;
    return Key::extended(static_cast<std::uint8_t>(base + n - 1));
  }
  // F11 and F12 have scan codes apart from the first ten, in pairs: Ctrl+F12 is 137 + 12 - 11 =
  // 138.
  int base = alt ? 139 : ctrl ? 137 : shift ? 135 : 133;
  return Key::extended(static_cast<std::uint8_t>(base + n - 11));
}

std::optional<Key> letterKey(char final) {
  switch (final) {
    case 'A': return Key::extended(scan::kUp);
    case 'B': return Key::extended(scan::kDown);
    case 'C': return Key::extended(scan::kRight);
    case 'D': return Key::extended(scan::kLeft);
    case 'H': return Key::extended(scan::kHome);
    case 'F': return Key::extended(scan::kEnd);
    case 'Z': return Key::extended(scan::kShiftTab);
    default: return std::nullopt;
  }
}

std::optional<Key> csiKey(const std::vector<int>& params, char final) {
  int first = params.empty() ? 1 : params[0];
  int mod = params.size() >= 2 ? params[1] : 1;
  // These finals carry the modifier themselves, in place of a second parameter: Shift, Ctrl, and
  // both, which for a function key ends as Ctrl.
  if (final == '$') mod = 2;
  if (final == '^') mod = 5;
  if (final == '@') mod = 6;
  if (final == '~' || final == '$' || final == '^' || final == '@') {
    switch (first) {
      case 1: case 7: return Key::extended(scan::kHome);
      case 2: return Key::extended(scan::kIns);
      case 3: return Key::extended(scan::kDel);
      case 4: case 8: return Key::extended(scan::kEnd);
      case 5: return Key::extended(scan::kPgUp);
      case 6: return Key::extended(scan::kPgDn);
      case 11: case 12: case 13: case 14: case 15: return functionKey(first - 10, mod);
      // The numbering skips 16 and 22, so the amount taken off grows by one after each gap: 17 -
      // 11 is F6, 23 - 12 is F11.
      case 17: case 18: case 19: case 20: case 21: return functionKey(first - 11, mod);
      case 23: case 24: return functionKey(first - 12, mod);
      default: return std::nullopt;
    }
  }
  if (final >= 'P' && final <= 'S') return functionKey(final - 'P' + 1, mod);
  return letterKey(final);
}

std::optional<Key> ss3Key(char final, int mod) {
  if (final >= 'P' && final <= 'S') return functionKey(final - 'P' + 1, mod);
  // The keypad in application mode sends letters for its keys: 'p' to 'y' are the digits 0 to 9.
  if (final >= 'p' && final <= 'y') return Key::character(static_cast<std::uint8_t>('0' + final - 'p'));
  switch (final) {
    case 'M': return Key::character(13);
    case 'j': return Key::character('*');
    case 'k': return Key::character('+');
    case 'l': return Key::character(',');
    case 'm': return Key::character('-');
    case 'n': return Key::character('.');
    case 'o': return Key::character('/');
    case 'X': return Key::character('=');
    default: return letterKey(final);
  }
}

// Parses one key from the front of `s` into `out` (an unknown sequence gives no key).
// `final`: no more bytes will follow, so an unfinished sequence is taken byte by byte.
Parse parseOne(std::string_view s, bool final, std::vector<Key>& out, std::size_t& used) {
  // `s` must not be empty; `used` is meaningful only when kKeys is returned.
  auto b = static_cast<std::uint8_t>(s[0]);
  if (b != kEsc) {
    used = 1;
    if (b >= 0x80) {
      std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      if (len > 1 && s.size() < len && !final) return Parse::kIncomplete;
      bool valid = len > 1 && s.size() >= len;
      // The mask leaves the lead byte's payload bits, and each further byte adds six: C3 A9 starts
      // at 3 and becomes 0xE9.
      char32_t cp = b & (0x7F >> len);
      for (std::size_t i = 1; valid && i < len; ++i) {
        auto c = static_cast<std::uint8_t>(s[i]);
        if ((c & 0xC0) != 0x80) valid = false;
        cp = (cp << 6) | (c & 0x3F);
      }
      if (!valid) {
        out.push_back(Key::character(b));  // not UTF-8: take the byte as a PC character
        return Parse::kKeys;
      }
      used = len;
      auto pc = unicodeToCp437(cp);
      // A character with no counterpart in the upper half of the code page is swallowed whole,
      // giving no key instead of stray bytes.
      if (pc && *pc >= 0x80) out.push_back(Key::character(*pc));
      return Parse::kKeys;
    }
    if (b == 127) {
      // DEL, which many terminals send for Backspace, becomes the PC's Backspace code.
      out.push_back(Key::character(8));
    } else if (b != 0) {
      out.push_back(Key::character(b));
    }
    return Parse::kKeys;
  }

  if (s.size() == 1) {
    if (!final) return Parse::kIncomplete;
    used = 1;
    out.push_back(Key::character(27));
    return Parse::kKeys;
  }

  auto unfinished = [&]() {
    if (!final) return Parse::kIncomplete;
    used = 1;  // give up on the sequence: Esc, then the rest as typed
    out.push_back(Key::character(27));
    return Parse::kKeys;
  };

  if (s[1] == '[') {
    if (s.size() >= 3 && s[2] == '[') {  // Linux console F1-F5
      if (s.size() < 4) return unfinished();
      used = 4;
      if (s[3] >= 'A' && s[3] <= 'E') out.push_back(functionKey(s[3] - 'A' + 1, 1));
      return Parse::kKeys;
    }
    std::vector<int> params;
    // -1 marks a parameter without digits, which counts as 1 before a separator: ";5A" gives 1 and
    // 5.
    int value = -1;
    std::size_t i = 2;
    for (; i < s.size(); ++i) {
      char c = s[i];
      if (c >= '0' && c <= '9') {
        value = (value < 0 ? 0 : value * 10) + (c - '0');
        // The cap keeps a long run of digits from overflowing the int.
        if (value > 9999) value = 9999;
      } else if (c == ';' || c == ':') {
        params.push_back(value < 0 ? 1 : value);
        value = -1;
      } else if (c >= 0x20 && c <= 0x3F && c != '$') {
        continue;  // private markers and intermediates carry nothing we use
      } else {
        break;
      }
    }
    if (i >= s.size()) return unfinished();
    if (value >= 0) params.push_back(value);
    used = i + 1;
    if (auto key = csiKey(params, s[i])) out.push_back(*key);
    return Parse::kKeys;
  }

  if (s[1] == 'O') {
    std::size_t i = 2;
    int mod = 1;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') mod = s[i++] - '0';
    if (i >= s.size()) return unfinished();
    used = i + 1;
    if (auto key = ss3Key(s[i], mod)) out.push_back(*key);
    return Parse::kKeys;
  }

  // The meta prefix: Esc and the key that follows at once.
  std::vector<Key> inner;
  std::size_t innerUsed = 0;
  // The recursion parses into a list of its own, so an incomplete inner key leaves `out` untouched
  // and the Esc is still there to be read again.
  if (parseOne(s.substr(1), final, inner, innerUsed) == Parse::kIncomplete) return Parse::kIncomplete;
  used = 1 + innerUsed;
  if (inner.size() == 1) {
    if (auto alt = withAlt(inner[0])) {
      out.push_back(*alt);
      return Parse::kKeys;
    }
  }
  // No Alt form exists, as for Esc before an arrow key: the Esc stands as a key by itself, ahead
  // of whatever followed.
  out.push_back(Key::character(27));
  out.insert(out.end(), inner.begin(), inner.end());
  return Parse::kKeys;
}

}  // namespace

std::optional<Key> withAlt(Key key) {
  if (key.isExtended()) {
    if (key.scan >= scan::kF1 && key.scan <= scan::kF10) {
      return Key::extended(static_cast<std::uint8_t>(key.scan - scan::kF1 + scan::kAltF1));
    }
    return std::nullopt;
  }
  int c = key.code;
  // Both cases of a letter share one scan code: 'k' becomes 'K', index 10, scan code 37.
  if (c >= 'a' && c <= 'z') c -= 32;
  if (c >= 'A' && c <= 'Z') return Key::extended(kAltLetters[c - 'A']);
  if (c >= '1' && c <= '9') return Key::extended(static_cast<std::uint8_t>(120 + c - '1'));
  if (c == '0') return Key::extended(129);
  if (c == '-') return Key::extended(130);
  if (c == '=') return Key::extended(131);
  return std::nullopt;
}

void KeyDecoder::feed(std::string_view bytes) {
  buffer_.append(bytes);
  decode(false);
}

void KeyDecoder::timeout() { decode(true); }

std::optional<Key> KeyDecoder::next() {
  if (keys_.empty()) return std::nullopt;
  Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::decode(bool final) {
  std::size_t pos = 0;
  std::vector<Key> out;
  while (pos < buffer_.size()) {
    std::size_t used = 0;
    // No terminal sends a key longer than this: a longer start of one is taken as typed at
    // once, so that bytes that never finish a sequence are neither kept nor read again.
    const std::string_view rest = std::string_view(buffer_).substr(pos);
    const bool tooLong = rest.size() > kLongestSequence;
    // With `final` set parseOne never reports kIncomplete, so `timeout` always empties the buffer.
    // The cut to kLongestSequence also bounds how deep a run of Esc bytes can recurse.
    if (parseOne(rest.substr(0, kLongestSequence), final || tooLong, out, used) == Parse::kIncomplete) break;
    pos += used;
  }
  // What remains is the start of an unfinished key, which the next feed completes.
  buffer_.erase(0, pos);
  keys_.insert(keys_.end(), out.begin(), out.end());
}

}  // namespace bramble
