/*
 * Starts real programs through Child and checks what they receive, what is captured from them and
 * how they end. A Child runs from its construction on; its one captured stream is read through
 * CapturedOutput, and WaitFor gives the exit code, 128 plus the signal's number, or nothing once
 * the limit has passed. When the object goes, the process is killed and reaped, unless it was
 * detached.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <thread>

#include <cerrno>
#include <chrono>

#include "platform/Subprocess.h"

namespace kelvane::platform {
namespace {

using namespace std::chrono_literals;

TEST(Child, PassesEveryArgumentWholeWithoutAShell) {
  // After -c and the script, sh takes "sh" as $0 and the six others as "$@". printf repeats its
  // format for each one, so the empty last argument still leaves its own bar at the end.
  const std::vector<std::string> arguments{
      "-c", "printf '%s|' \"$@\"", "sh", "a b", "\"q\"", "$HOME", "*", ";ls", ""};
  Child child("/bin/sh", arguments, Capture::kOutput);
  EXPECT_EQ(child.CapturedOutput().ReadAll(), "a b|\"q\"|$HOME|*|;ls||");
  EXPECT_EQ(child.WaitFor(5s), 0);
}

TEST(Child, CapturesStandardErrorOnly) {
  Child child("/bin/sh", {"-c", "echo out; echo err >&2"}, Capture::kError);
  EXPECT_EQ(child.CapturedOutput().ReadAll(), "err\n");
  EXPECT_EQ(child.WaitFor(5s), 0);
}

// On the null device cat ends at once; with an inherited terminal it would wait for typing.
TEST(Child, ReadsTheNullDeviceAsItsInput) {
  Child child("/bin/sh", {"-c", "cat; echo end"}, Capture::kOutput);
  EXPECT_EQ(child.CapturedOutput().ReadAll(), "end\n");
}

TEST(Child, InheritsNoDescriptorButItsStreams) {
  Child child("/bin/sh", {"-c", "ls /proc/self/fd"}, Capture::kOutput);
  EXPECT_EQ(child.CapturedOutput().ReadAll(), "0\n1\n2\n3\n");  // 3 is the listing itself
}

TEST(Child, ReportsExitCodesAndSignals) {
  Child exits("/bin/sh", {"-c", "exit 7"}, Capture::kError);
  EXPECT_EQ(exits.WaitFor(5s), 7);
  Child killed("/bin/sh", {"-c", "kill -9 $$"}, Capture::kError);
  EXPECT_EQ(killed.WaitFor(5s), 128 + 9);
}

TEST(Child, ReadsTheCapturedStreamWhileWaiting) {
  // Far more than a pipe holds: without reading, the child would never end.
  Child child("/bin/sh", {"-c", "head -c 3000000 /dev/zero >&2; echo done >&2"}, Capture::kError);
  std::string output;
  EXPECT_EQ(child.WaitFor(10s, &output), 0);
  // WaitFor has put what it read into output; whatever was still in the pipe is added here. The
  // total is 3000000 zero bytes and the 5 of "done\n".
  output += child.CapturedOutput().ReadAll().value_or("<failed>");
  EXPECT_EQ(output.size(), 3000005U);
  EXPECT_TRUE(output.ends_with("done\n"));
}

TEST(Child, WaitGivesUpAfterTheLimit) {
  Child child("/bin/sleep", {"5"}, Capture::kError);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(child.WaitFor(100ms), std::nullopt);
  // Generous for a slow machine, yet below the 5 seconds of the sleep, so the wait cannot have
  // ended with the child.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST(Child, IsKilledAndReapedWhenTheObjectGoes) {
  pid_t pid = 0;
  {
    // exec keeps the shell's process id, so the number printed is that of the sleep.
    Child child("/bin/sh", {"-c", "echo $$; exec sleep 30"}, Capture::kOutput);
    pid = std::stoi(child.CapturedOutput().ReadLine().value());
  }
  // Signal 0 sends nothing and only asks whether the process exists.
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

// A detached child is reaped once it ends: it is not left as a zombie (a kill of 0 on a zombie
// succeeds; on a reaped process it fails).
TEST(Child, ADetachedChildIsReapedWhenItEnds) {
  pid_t pid = 0;
  {
    Child child("/bin/sh", {"-c", "echo $$"}, Capture::kOutput);
    pid = std::stoi(child.CapturedOutput().ReadLine().value());
    child.Detach();
  }
  // Reaping happens some time after Detach, so this polls for up to 500 times 10 ms, about 5
  // seconds.
  for (int i = 0; i < 500 && ::kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

// The input descriptor reaches the child as descriptor 3, and nothing else above 2 does.
TEST(Child, PassesTheInputAsDescriptorThree) {
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  // Five bytes fit into the pipe, so this does not block without a reader. The writing end is
  // closed next, or cat would never see the end of its input.
  ASSERT_EQ(::write(pipeEnds[1], "input", 5), 5);
  ::close(pipeEnds[1]);
  Child child("/bin/sh", {"-c", "cat <&3; ls /proc/self/fd | wc -l"}, Capture::kOutput,
              {.input = pipeEnds[0]});
  EXPECT_EQ(child.CapturedOutput().ReadAll(), "input5\n");  // 0 to 3, and the one ls reads
  ::close(pipeEnds[0]);
}

TEST(Child, StopAllChildrenKillsTheRunningOnes) {
  Child child("/bin/sleep", {"30"}, Capture::kError);
  StopAllChildren();
  // The object is still usable after its process was stopped from outside, and reports signal 9 as
  // 137.
  EXPECT_EQ(child.WaitFor(5s), 128 + 9);
}

TEST(Child, ThrowsWhenTheProgramCannotStart) {
  EXPECT_THROW(Child("/no/such/program", {}, Capture::kError), std::system_error);
}

// The terminator, \n or \r\n, is not part of the line. Text after the last terminator still counts
// as a line, and only then does std::nullopt mark the end.
TEST(InputPipe, ReadsLinesWithEitherTerminator) {
  Child child("/bin/sh", {"-c", "printf 'one\\r\\ntwo\\nlast'"}, Capture::kOutput);
  InputPipe& pipe = child.CapturedOutput();
  EXPECT_EQ(pipe.ReadLine(), "one");
  EXPECT_EQ(pipe.ReadLine(), "two");
  EXPECT_EQ(pipe.ReadLine(), "last");
  EXPECT_EQ(pipe.ReadLine(), std::nullopt);
}

}  // namespace
}  // namespace kelvane::platform
