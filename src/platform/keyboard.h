// Keys as the PC keyboard reports them, and the keyboard seam.
#pragma once

#include <cstdint>
#include <optional>

namespace bramble {

/// A key press: a one-character key (code 1-255) or an extended key (code 0 and a scan code).
struct Key {
  std::uint8_t code = 0;
  std::uint8_t scan = 0;

  static constexpr Key character(std::uint8_t c) { return Key{c, 0}; }
  static constexpr Key extended(std::uint8_t s) { return Key{0, s}; }
  constexpr bool isExtended() const { return code == 0; }
  /// The code a screen acts on: the scan code of an extended key, else the character.
  constexpr int value() const { return isExtended() ? scan : code; }
  constexpr bool operator==(const Key&) const = default;
};

/// Scan codes of the extended keys the program knows.
namespace scan {
/// Not a key: an Esc typed at a person's pace waits for the key it is the prefix of (see
/// `Keyboard::waitEscapeAsPrefix`).
inline constexpr std::uint8_t kEscapePending = 1;
inline constexpr std::uint8_t kShiftTab = 15;
inline constexpr std::uint8_t kAltQ = 16;
inline constexpr std::uint8_t kAltW = 17;
inline constexpr std::uint8_t kAltE = 18;
inline constexpr std::uint8_t kAltR = 19;
inline constexpr std::uint8_t kAltT = 20;
inline constexpr std::uint8_t kAltY = 21;
inline constexpr std::uint8_t kAltU = 22;
inline constexpr std::uint8_t kAltK = 37;
inline constexpr std::uint8_t kF1 = 59;   ///< F1-F10 are 59-68
inline constexpr std::uint8_t kF10 = 68;
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPgUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPgDn = 81;
inline constexpr std::uint8_t kIns = 82;
inline constexpr std::uint8_t kDel = 83;
inline constexpr std::uint8_t kShiftF1 = 84;  ///< Shift+F1-F10 are 84-93
inline constexpr std::uint8_t kCtrlF1 = 94;   ///< Ctrl+F1-F10 are 94-103
inline constexpr std::uint8_t kAltF1 = 104;   ///< Alt+F1-F10 are 104-113
inline constexpr std::uint8_t kAltF10 = 113;
}  // namespace scan

/// Where keys come from.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  /// The next key if one is waiting; never blocks.
  virtual std::optional<Key> poll() = 0;
  /// The next key, waiting for it; at the end of input, Alt+F10 at once.
  virtual Key wait() = 0;
  /// As `wait`, for a screen where a lone Esc means nothing (the field editor, a browser): an
  /// Esc from a terminal is the Alt prefix of the next key. Typed at a person's pace (the next
  /// key later than the Esc delay), it first gives `scan::kEscapePending`, so that the screen can
  /// say so, and then completes only the keys a person reaches for it: F10 (Alt+F10) and K
  /// (Alt+K); any other key is that key alone.
  virtual Key waitEscapeAsPrefix() { return wait(); }
  /// True once the key `wait` gave last was not typed but stands for the end of the input;
  /// every later wait gives it again.
  virtual bool ended() const = 0;
  /// True when the keys are typed by a person at a terminal, who can be asked; false for keys
  /// from a pipe or a file, and when no key is read at all.
  virtual bool typedByPerson() const { return false; }
  /// Forgets the keys a person has typed ahead; keys from a pipe are a script and are kept.
  virtual void discardTypedAhead() {}
};

}  // namespace bramble
