#include "platform/CommandLine.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

// Needs the types of windows.h.
#include <shellapi.h>

#include "platform/win32/Utf8.h"
#endif

namespace kelvane::platform {
namespace {

struct QuotingCase {
  std::vector<std::string> arguments;
  std::string line;
};

const QuotingCase kQuotingCases[] = {
    {{"ffmpeg.exe", "-y"}, "ffmpeg.exe -y"},
    {{"a b"}, "\"a b\""},
    {{""}, "\"\""},
    {{"say \"hi\""}, "\"say \\\"hi\\\"\""},
    {{"C:\\path\\"}, "C:\\path\\"},              // no blank: backslashes stay as they are
    {{"C:\\my path\\"}, "\"C:\\my path\\\\\""},  // before the closing quote: doubled
    {{"a\\\"b"}, "\"a\\\\\\\"b\""},              // a backslash before a quote
    {{"a\\\\b c"}, "\"a\\\\b c\""},              // backslashes not before a quote
    {{"tab\there"}, "\"tab\there\""},
    {{"file:C:\\Music\\Ærø – x.mp3"}, "\"file:C:\\Music\\Ærø – x.mp3\""},
    {{"showspectrumpic=s=60x2205:legend=0,format=gray"},
     "showspectrumpic=s=60x2205:legend=0,format=gray"},
};

TEST(QuoteWindowsCommandLine, QuotesOnlyWhatNeedsIt) {
  for (const QuotingCase& c : kQuotingCases)
    EXPECT_EQ(QuoteWindowsCommandLine(c.arguments), c.line);
}

#ifdef _WIN32
TEST(QuoteWindowsCommandLine, SplitsBackIntoTheSameArguments) {
  for (const QuotingCase& c : kQuotingCases) {
    // The program's name comes first on a command line, and is split by rules of its own.
    std::vector<std::string> arguments{"kelvane.exe"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    int count = 0;
    wchar_t** split =
        ::CommandLineToArgvW(Widen(QuoteWindowsCommandLine(arguments)).c_str(), &count);
    std::vector<std::string> back;
    for (int i = 0; i < count; ++i) back.push_back(Narrow(split[i]));
    ::LocalFree(split);
    EXPECT_EQ(back, arguments);
  }
}
#endif

}  // namespace
}  // namespace kelvane::platform
