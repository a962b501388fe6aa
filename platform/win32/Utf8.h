#pragma once

#include <string>
#include <string_view>

namespace kelvane::platform {

// Windows speaks UTF-16; the program speaks UTF-8.
std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

}  // namespace kelvane::platform
