/*
 * Maps an error code to a phrase that can stand inside a longer message, hence no capital or full
 * stop. The two cut-off phrases read their limits from FrequencyBandLimits(), so they follow the
 * table when it changes.
 */
#include "spectrum/CheckFailure.h"

#include "analyzer/BandTable.h"
#include "analyzer/ErrorCodes.h"

namespace kelvane {

std::string CheckFailureReason(std::int32_t code) {
  switch (code) {
    case error::kInputFileNotFound:
      return "the file was not found";
    case error::kCreateTempFolderFailed:
      return "no work folder could be made in the temporary folder";
    case error::kGenerateSpectrumFailed:
      return "FFmpeg made no spectrum picture of the file";
    case error::kInputFileError:
      return "FFmpeg could not read the file as MPEG audio";
    case error::kAnalyzeSpectrumFailed:
      return "the spectrum picture could not be analysed";
    case error::kSpectrumFileNotFound:
      return "FFmpeg wrote no spectrum picture";
    case error::kIncorrectSpectrumImageType:
      return "the spectrum picture is not a BMP picture";
    case error::kIncorrectSpectrumPixelFormat:
      return "the spectrum picture is not 8-bit grey";
    case error::kFrequencyTooLow:
      // The first limit is taken as the lowest and the last, below, as the highest: the table must
      // be ascending and not empty.
      return "the cut-off is below " + std::to_string(FrequencyBandLimits().front()) +
             " Hz, lower than any bit rate gives";
    case error::kFrequencyTooHigh:
      return "the cut-off is above " + std::to_string(FrequencyBandLimits().back()) +
             " Hz, higher than any bit rate gives";
    default:
      break;
  }
  // A code without a case still shows its number, so a newly added one is not lost.
  return "error " + std::to_string(code);
}

}  // namespace kelvane
