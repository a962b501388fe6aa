// Writes the filter graphs that render the tool's pictures, the same graphs as the release is
// given them, the options a check gives the tool and the filter options of the tool's own, one
// "name=value" a line (lists separated by blanks), into the file named by its argument: the
// scripts and tests that run the tool as a check does read them from there rather than keep
// copies of their own. Built and run on the build machine.
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "analyzer/FilterGraphs.h"

namespace {

void WriteList(std::ostream& output, const char* name, const auto& items) {
  output << name << "=";
  const char* separator = "";
  for (const auto& item : items) {
    output << separator << item;
    separator = " ";
  }
  output << "\n";
}

// The graph without the filter options of the tool's own (each ":NAME=VALUE"): the release draws
// the same pictures from it, the measured one in colour, which format=gray makes the same grey.
std::string WithoutOwnOptions(std::string graph) {
  for (const std::string_view option : kelvane::kSeriesFilterOptions) {
    const std::string key = ":" + std::string(option) + "=";
    for (std::size_t at; (at = graph.find(key)) != std::string::npos;) {
      graph.erase(at, graph.find_first_of(":,;[", at + 1) - at);
    }
  }
  return graph;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: WriteFilterGraphs OUTPUT\n";
    return 2;
  }
  std::ofstream output(argv[1], std::ios::binary | std::ios::trunc);
  const std::string measure = kelvane::MeasurementFilter();
  const std::string both = kelvane::SplitGraph(kelvane::MeasuredAndReadableBranches());
  output << "measure=" << measure << "\n"
         << "measure_and_readable=" << both << "\n"
         << "release_measure=" << WithoutOwnOptions(measure) << "\n"
         << "release_measure_and_readable=" << WithoutOwnOptions(both) << "\n";
  // As a check alone gives them where it may use as many processors as it decodes segments at
  // most: a script on fewer processors may give fewer segments, as a check there does.
  WriteList(output, "check_options", kelvane::CheckOptions(kelvane::kMostDecodeSegments, 1));
  WriteList(output, "series_filter_options", kelvane::kSeriesFilterOptions);
  output.close();
  if (!output) {
    std::cerr << "WriteFilterGraphs: " << argv[1] << " could not be written\n";
    return 1;
  }
  return 0;
}
