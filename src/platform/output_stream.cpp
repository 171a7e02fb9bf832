/*
 * Writes bytes to a descriptor until all are out or an error occurs; the first errno is kept,
 * answers later writes, and feeds failureReason and readerGone.
 */
#include "platform/output_stream.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_system.h"

namespace bramble {

ErrorCode DescriptorStream::write(std::string_view bytes) {
  std::size_t done = 0;
  while (errno_ == 0 && done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of 0 sets no errno, so EIO stands in.
      errno_ = n == 0 ? EIO : errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  return errorFromErrno(errno_);
}

std::string DescriptorStream::failureReason() const { return errno_ == 0 ? "" : std::strerror(errno_); }

bool DescriptorStream::readerGone() const { return errno_ == EPIPE; }

}  // namespace bramble
