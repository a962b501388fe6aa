#pragma once

#include <cstdint>

// The negative codes that the checks return in place of a result; the front end passes them on
// as the program's result code.
namespace kelvane::error {

inline constexpr std::int32_t kInputFileNotFound = -1;
inline constexpr std::int32_t kCreateTempFolderFailed = -2;
inline constexpr std::int32_t kGenerateSpectrumFailed = -3;
inline constexpr std::int32_t kInputFileError = -4;
inline constexpr std::int32_t kAnalyzeSpectrumFailed = -1024;
inline constexpr std::int32_t kSpectrumFileNotFound = -1025;
inline constexpr std::int32_t kIncorrectSpectrumImageType = -1026;
inline constexpr std::int32_t kIncorrectSpectrumPixelFormat = -1027;
inline constexpr std::int32_t kFrequencyTooLow = -2048;
inline constexpr std::int32_t kFrequencyTooHigh = -2049;

}  // namespace kelvane::error
