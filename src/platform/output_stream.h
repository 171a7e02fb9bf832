// A stream of bytes that a task hands to another program: EXPORT's CSV or JSON Lines.
#pragma once

#include <string>
#include <string_view>

#include "platform/error_code.h"

namespace bramble {

/// Where a task writes data of its own, apart from the screen.
class OutputStream {
 public:
  virtual ~OutputStream() = default;
  /// Writes all of `bytes`; the catalogue code of a failure. After a failure every later write
  /// fails the same way.
  virtual ErrorCode write(std::string_view bytes) = 0;
  /// The host's words for the failure ("No space left on device"); empty when none happened.
  virtual std::string failureReason() const = 0;
  /// True when the failure was only that the reader went away (a closed pipe): nobody is left
  /// to tell.
  virtual bool readerGone() const = 0;
};

/// Writes to an open file descriptor, standard output in the program.
class DescriptorStream : public OutputStream {
 public:
  explicit DescriptorStream(int fd) : fd_(fd) {}
  ErrorCode write(std::string_view bytes) override;
  std::string failureReason() const override;
  bool readerGone() const override;

 private:
  int fd_;
  int errno_ = 0;
};

}  // namespace bramble
