// Writes the filter graphs that render the tool's pictures, the options a check gives the tool
// and the filter options of the tool's own, one "name=value" a line (lists separated by blanks),
// into the file named by its argument: the scripts and tests that run the tool as a check does
// read them from there rather than keep copies of their own. Built and run on the build machine.
#include <fstream>
#include <iostream>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: WriteFilterGraphs OUTPUT\n";
    return 2;
  }
  std::ofstream output(argv[1], std::ios::binary | std::ios::trunc);
  output << "measure=" << kelvane::MeasurementFilter() << "\n"
         << "measure_and_readable=" << kelvane::SplitGraph(kelvane::MeasuredAndReadableBranches())
         << "\n";
  WriteList(output, "check_options", kelvane::CheckOptions());
  WriteList(output, "series_filter_options", kelvane::kSeriesFilterOptions);
  output.close();
  if (!output) {
    std::cerr << "WriteFilterGraphs: " << argv[1] << " could not be written\n";
    return 1;
  }
  return 0;
}
