#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/Subprocess.h"

namespace kelvane::platform {

// The file a check reads, opened once and kept open for the whole check, so that what the tool
// reads is the very file that was tested: a name that turns into another file, a pipe or a
// device in the meantime changes nothing. Opening never blocks, never takes a controlling
// terminal and never opens a device.
class CheckedInput {
 public:
  enum class State {
    kOpen,        // a regular file, open for reading
    kMissing,     // nothing there, or not a regular file (a folder, pipe, socket or device)
    kUnreadable,  // a regular file that cannot be opened for reading
  };

  explicit CheckedInput(const std::string& path);
  CheckedInput(const CheckedInput&) = delete;
  CheckedInput& operator=(const CheckedInput&) = delete;

  State state() const { return state_; }
  // The open file (POSIX: handed to the tool as a descriptor). kNoHandle unless kOpen.
  NativeHandle handle() const { return handle_.get(); }
  // The file's size in bytes when it was opened.
  std::uint64_t size() const { return size_; }
  // Reads up to buffer.size() bytes at the offset without moving the file's position, which the
  // tool reads from; 0 at the end of the file or when the file is not open, or cannot be read.
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const;

 private:
  State state_ = State::kMissing;
  OwnedNativeHandle handle_;
  std::uint64_t size_ = 0;
};

}  // namespace kelvane::platform
