// Environment variables, the date and the one byte kept between runs.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace bramble {

/// Read access to environment variables.
class Environment {
 public:
  virtual ~Environment() = default;
  /// The value of `name`, or nothing when it is not set.
  virtual std::optional<std::string> get(std::string_view name) const = 0;
};

/// The process environment.
class ProcessEnvironment : public Environment {
 public:
  std::optional<std::string> get(std::string_view name) const override;
};

/// A fixed set of variables, for tests.
class MapEnvironment : public Environment {
 public:
  MapEnvironment() = default;
  explicit MapEnvironment(std::map<std::string, std::string, std::less<>> values) : values_(std::move(values)) {}
  std::optional<std::string> get(std::string_view name) const override;
  void set(const std::string& name, const std::string& value) { values_[name] = value; }

 private:
  std::map<std::string, std::string, std::less<>> values_;
};

/// A local calendar date and time of day.
struct DateTime {
  int year = 2000;  ///< four digits
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

/// The system clock.
class Clock {
 public:
  virtual ~Clock() = default;
  /// The local date and time now.
  virtual DateTime now() const = 0;
};

/// The host's local time.
class SystemClock : public Clock {
 public:
  DateTime now() const override;
};

/// A clock that always shows one moment, for tests.
class FixedClock : public Clock {
 public:
  explicit FixedClock(DateTime moment) : moment_(moment) {}
  DateTime now() const override { return moment_; }

 private:
  DateTime moment_;
};

/// One byte that outlives the program: the keypad-layout flag.
class StateStore {
 public:
  virtual ~StateStore() = default;
  /// The stored byte; 0 when nothing was stored or it cannot be read.
  virtual std::uint8_t readKeypadFlag() const = 0;
  /// Stores the byte; false when it could not be written.
  virtual bool writeKeypadFlag(std::uint8_t value) = 0;
};

/// The byte in a state file: $XDG_STATE_HOME/bramble/keypad, or ~/.local/state/bramble/keypad.
class FileStateStore : public StateStore {
 public:
  explicit FileStateStore(const Environment& env);
  std::uint8_t readKeypadFlag() const override;
  bool writeKeypadFlag(std::uint8_t value) override;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

/// A byte in memory, for tests.
class MemoryStateStore : public StateStore {
 public:
  std::uint8_t readKeypadFlag() const override { return value_; }
  bool writeKeypadFlag(std::uint8_t value) override {
    value_ = value;
    return true;
  }

 private:
  std::uint8_t value_ = 0;
};

}  // namespace bramble
