#include "platform/stream_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/screen.h"

namespace bramble {
namespace {
// How long Esc waits for the rest of a sequence before it counts as a lone Esc.
constexpr int kEscPauseMs = 60;
}  // namespace

StreamKeyboard::StreamKeyboard(int fd, bool terminal, Screen& screen)
    : fd_(fd), terminal_(terminal), screen_(screen) {}

std::optional<Key> StreamKeyboard::poll() {
  if (keys_.empty() && !eof_) fill(0);
  return pop();
}

Key StreamKeyboard::wait() {
  screen_.present();
  for (;;) {
    if (auto key = pop()) return *key;
    if (eof_) return Key::extended(scan::kAltF10);
    if (decoder_.pending()) {
      if (!fill(kEscPauseMs)) decoder_.timeout();
    } else {
      fill(-1);
    }
  }
}

bool StreamKeyboard::ended() const { return eof_ && keys_.empty() && !decoder_.pending(); }

bool StreamKeyboard::fill(int timeoutMs) {
  pollfd p{fd_, POLLIN, 0};
  int ready = ::poll(&p, 1, timeoutMs);
  if (ready < 0) {
    if (errno == EINTR) screen_.present();  // a resize or a signal: let the renderer catch up
    return errno == EINTR;
  }
  if (ready == 0) return false;
  char bytes[256];
  ssize_t n = ::read(fd_, bytes, sizeof bytes);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n <= 0) {
    eof_ = true;
    if (terminal_) decoder_.timeout();
    return true;
  }
  take(bytes, n);
  return true;
}

void StreamKeyboard::take(const char* bytes, long count) {
  if (terminal_) {
    decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(count)));
    return;
  }
  for (long i = 0; i < count; ++i) {
    auto b = static_cast<std::uint8_t>(bytes[i]);
    if (zeroPending_) {
      keys_.push_back(Key::extended(b));
      zeroPending_ = false;
    } else if (b == 0) {
      zeroPending_ = true;
    } else {
      keys_.push_back(Key::character(b));
    }
  }
}

std::optional<Key> StreamKeyboard::pop() {
  while (auto key = decoder_.next()) keys_.push_back(*key);
  if (keys_.empty()) return std::nullopt;
  Key key = keys_.front();
  keys_.pop_front();
  return key;
}

}  // namespace bramble
