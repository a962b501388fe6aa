/*
 * Fills the whole buffer from getrandom or throws; an empty buffer returns at once.
 */
#include "platform/Random.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace kelvane::platform {

void FillRandom(std::span<std::uint8_t> buffer) {
  while (!buffer.empty()) {
    const ssize_t count = ::getrandom(buffer.data(), buffer.size(), 0);
    if (count < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "cannot read random bytes");
    }
    // A call may deliver less than asked: 4 of 6 bytes leave 2 for the next round.
    buffer = buffer.subspan(static_cast<std::size_t>(count));
  }
}

}  // namespace kelvane::platform
