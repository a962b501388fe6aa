#pragma once

#include <stdexcept>

namespace kelvane {

// A result code asked for with a mode that does not exist: a programming error.
class ModeError : public std::invalid_argument {
 public:
  ModeError() : std::invalid_argument("Mode must <= 2") {}
  static constexpr const char* kParameterName = "mode";
};

}  // namespace kelvane
