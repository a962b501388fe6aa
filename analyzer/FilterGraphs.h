#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The pictures the tool renders, the filters that render them and the options a check gives the
// tool, written here alone: the program, the page of its report and, through the file the build
// writes from these (tools/WriteFilterGraphs.cpp), the scripts and tests that run the tool as a
// check does. Kept free of the rest of the program so that a build-machine compiler can take it
// alone.
namespace kelvane {

// The frames the tool's decoder may queue for the filter graph. With FFmpeg's 8 the decoder finds
// the queue full every few frames and waits, and the two threads wake each other that often; 64
// saved the most CPU time of the lengths measured (docs/performance.md, table 6h).
inline constexpr std::int32_t kFilterQueueFrames = 64;

// The most segments the tool decodes MPEG audio in at once: with jemalloc, four decode a 4-minute
// or an hour-long file as fast as seven, and a three-hour file's peak memory is 91 MB instead of
// 111 (docs/performance.md, table 6i).
inline constexpr std::int32_t kMostDecodeSegments = 4;

// What a check gives the tool before its input, on a machine where it may use PROCESSORS with
// CHECKS at once, itself included: it decodes in the thread that reads the file (the decoder's
// own thread would only hand each packet over), into the longer queue, MPEG audio in a segment
// for each processor of its share (a batch's checks keep the processors busy without them, and
// segments cost CPU time: docs/performance.md, table 6i).
inline std::vector<std::string> CheckOptions(std::int32_t processors, std::int32_t checks) {
  const std::int32_t share = processors / std::max(checks, 1);
  return {"-decode_in_demuxer", "-filter_thread_queue_size", std::to_string(kFilterQueueFrames),
          "-decode_segments", std::to_string(std::clamp(share, 1, kMostDecodeSegments))};
}

// The options of showspectrumpic that the tool's patch series adds. An FFmpeg without them (the
// release, a build part-way through the series) is given the graphs without them, and renders
// the pictures as the release draws them: the scripts that compare such builds leave them out by
// these names (build/filter-graphs' series_filter_options).
inline constexpr std::array<std::string_view, 7> kSeriesFilterOptions = {
    "khz", "roundticks", "mmss", "credit", "colortable", "colwindows", "gray"};

// The measured picture: 60 columns over the file's length, a row per 10 Hz, 8-bit grey.
inline constexpr std::int32_t kMeasuredColumns = 60;
inline constexpr std::int32_t kMeasuredRows = 2205;

// The plot area of the picture for people (without the legend around it), and its thumbnail's
// width, in pixels: the thumbnail is the plot's upper half at half its size.
inline constexpr std::int32_t kPlotWidth = 1024;
inline constexpr std::int32_t kPlotHeight = 512;
inline constexpr std::int32_t kThumbnailWidth = kPlotWidth / 2;

// The filter draws the grey (the luma) alone, and hands it to format=gray as it is.
inline std::string MeasurementFilter() {
  return "showspectrumpic=s=" + std::to_string(kMeasuredColumns) + "x" +
         std::to_string(kMeasuredRows) + ":legend=0:gray=1,format=gray";
}

// The most transforms the picture for people averages in a column: a long file's column spans
// more windows (eleven for four minutes), and the average of four spread over it looks the same
// at this size, in a fraction of the time.
inline constexpr std::int32_t kReadableColumnWindows = 4;

// The branch of the measurement's filter graph that renders the picture for people, its legend's
// frequencies in kHz at round ticks and its times as m:ss, its corner free of FFmpeg's credit,
// its colours picked from a table and its columns from fewer transforms (both the same to the
// eye, in a fraction of the time).
inline std::string ReadableSpectrumFilter() {
  return "showspectrumpic=s=" + std::to_string(kPlotWidth) + "x" + std::to_string(kPlotHeight) +
         ":legend=1:khz=1:roundticks=1:mmss=1:credit=0:colortable=1:colwindows=" +
         std::to_string(kReadableColumnWindows) + ",format=bgr24";
}

// One branch of a graph that renders several pictures from copies of the same audio: the
// filter between the copy's label and the picture's.
struct FilterBranch {
  std::string_view input;
  std::string filter;
  std::string_view output;
};

// The graph that splits the audio into one copy per branch and renders each branch's picture.
inline std::string SplitGraph(const std::vector<FilterBranch>& branches) {
  std::string graph = "[0:a]asplit=" + std::to_string(branches.size());
  for (const FilterBranch& branch : branches) graph += branch.input;
  for (const FilterBranch& branch : branches) {
    graph += ";" + std::string(branch.input) + branch.filter + std::string(branch.output);
  }
  return graph;
}

// The picture the measurement reads and the picture for people, rendered in one run.
inline constexpr std::string_view kMeasuredPictureLabel = "[measure]";
inline constexpr std::string_view kReadablePictureLabel = "[readable]";
inline std::vector<FilterBranch> MeasuredAndReadableBranches() {
  return {{"[m]", MeasurementFilter(), kMeasuredPictureLabel},
          {"[r]", ReadableSpectrumFilter(), kReadablePictureLabel}};
}

}  // namespace kelvane
