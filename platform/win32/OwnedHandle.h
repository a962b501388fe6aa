#pragma once

#include <cstdint>
#include <span>
#include <utility>

// Small pieces that the Windows implementations share for working with open handles. (A HANDLE
// is a void*; this header leaves <windows.h> out, so that the portable headers can hold one.)
namespace kelvane::platform {

// A handle closed when the object goes, unless released. Null and INVALID_HANDLE_VALUE (what a
// failed CreateFile gives) are none.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(void* handle) : handle_(handle) {}
  ~OwnedHandle();
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.release()) {}
  // Closes the handle held before.
  OwnedHandle& operator=(OwnedHandle&& other) noexcept;
  void* get() const { return handle_; }
  // Where a call that makes a handle puts it (the object holds none yet).
  void** out() { return &handle_; }
  void* release() { return std::exchange(handle_, nullptr); }

 private:
  void* handle_ = nullptr;
};

// Writes all the bytes, as many writes as it takes. 0, or the system error code that stopped the
// writing, the bytes before it written.
unsigned long WriteAll(void* file, std::span<const std::uint8_t> bytes);

}  // namespace kelvane::platform
