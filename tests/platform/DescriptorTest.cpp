#include "platform/posix/Descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/ScratchFolder.h"
#include "tests/support/TestName.h"

namespace kelvane::platform {
namespace {

bool IsOpen(int descriptor) { return ::fcntl(descriptor, F_GETFD) != -1; }

std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

struct Pipe {
  Pipe() {
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    reader = Descriptor(ends[0]);
    writer = Descriptor(ends[1]);
  }
  Descriptor reader;
  Descriptor writer;
};

// Sets a signal's disposition for one test and puts the previous one back.
class SignalDisposition {
 public:
  SignalDisposition(int signal, void (*handler)(int)) : signal_(signal) {
    struct sigaction action {};
    action.sa_handler = handler;
    // No SA_RESTART: a blocked write returns early, as it does under a handler set so.
    ::sigaction(signal, &action, &previous_);
  }
  ~SignalDisposition() { ::sigaction(signal_, &previous_, nullptr); }
  SignalDisposition(const SignalDisposition&) = delete;
  SignalDisposition& operator=(const SignalDisposition&) = delete;

 private:
  int signal_;
  struct sigaction previous_ {};
};

void Ignore(int) {}

TEST(Descriptor, ClosesWhatItHoldsWhenItGoesOrIsReplacedButNotWhatItReleased) {
  Pipe first;
  Pipe second;
  const int firstReader = first.reader.get();
  const int secondReader = second.reader.get();
  {
    Descriptor held = std::move(first.reader);
    EXPECT_EQ(first.reader.get(), -1);
    EXPECT_EQ(held.get(), firstReader);
    held = std::move(second.reader);
    EXPECT_FALSE(IsOpen(firstReader));
    EXPECT_TRUE(IsOpen(secondReader));
  }
  EXPECT_FALSE(IsOpen(secondReader));

  const int writer = first.writer.release();
  first.writer = Descriptor();
  EXPECT_TRUE(IsOpen(writer));
  ::close(writer);
}

TEST(Descriptor, ClosingLeavesTheErrorOfTheCallThatFailed) {
  Pipe pipe;
  errno = ENOENT;
  pipe.reader = Descriptor();
  EXPECT_EQ(errno, ENOENT);
}

// The pipe fills while the writer is in its first write. A signal then ends that write after the
// part the pipe took (a write cut short); one that comes while it waits again, nothing taken,
// fails the write with EINTR. Every byte still arrives, in order.
TEST(WriteAll, GoesOnAfterWritesCutShortOrInterruptedUntilEveryByteIsWritten) {
  const SignalDisposition interrupting(SIGUSR1, Ignore);
  Pipe pipe;
  const int capacity = ::fcntl(pipe.writer.get(), F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  const std::vector<std::uint8_t> bytes = Pattern(static_cast<std::size_t>(capacity) * 8 + 123);
  std::atomic<int> written{-1};
  std::thread writer([&] {
    written = WriteAll(pipe.writer.get(), bytes);
    pipe.writer = Descriptor();
  });
  int waiting = 0;
  while (written == -1 &&
         (::ioctl(pipe.reader.get(), FIONREAD, &waiting) != 0 || waiting < capacity)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (int i = 0; i < 2; ++i) {
    ::pthread_kill(writer.native_handle(), SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::vector<std::uint8_t> received;
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(capacity));
  for (;;) {
    const ssize_t count = ::read(pipe.reader.get(), chunk.data(), chunk.size());
    ASSERT_GE(count, 0);
    if (count == 0) break;
    received.insert(received.end(), chunk.begin(), chunk.begin() + count);
  }
  writer.join();
  EXPECT_EQ(written, 0);
  EXPECT_EQ(received, bytes);
}

struct FailedWrite {
  std::string name;
  // Gives the descriptor to write to (the test puts the size limit back).
  std::function<Descriptor(const test::ScratchFolder&)> target;
  int error;
  // What reached the file before the error; nothing to check for a target that is not a file.
  std::size_t kept;
};

class WriteAllFailureTest : public ::testing::TestWithParam<FailedWrite> {};

constexpr std::size_t kWritten = 100000;
constexpr rlim_t kSizeLimit = 4096 * 3 + 10;

const FailedWrite kFailedWrites[] = {
    {"a pipe whose reader is gone",
     [](const test::ScratchFolder&) {
       Pipe pipe;
       return std::move(pipe.writer);
     },
     EPIPE, 0},
    {"a descriptor open only for reading",
     [](const test::ScratchFolder& folder) {
       test::WriteTextFile(folder / "file", "");
       return Descriptor(::open((folder / "file").c_str(), O_RDONLY | O_CLOEXEC));
     },
     EBADF, 0},
    // The write that reaches the limit is cut short there; the next one fails.
    {"a file that reaches the size limit",
     [](const test::ScratchFolder& folder) {
       rlimit limit{};
       ::getrlimit(RLIMIT_FSIZE, &limit);
       limit.rlim_cur = kSizeLimit;
       EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
       return Descriptor(
           ::open((folder / "file").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
     },
     EFBIG, kSizeLimit},
};

TEST_P(WriteAllFailureTest, GivesTheErrorThatStoppedTheWriting) {
  const SignalDisposition pipes(SIGPIPE, SIG_IGN);
  const SignalDisposition sizes(SIGXFSZ, SIG_IGN);
  rlimit before{};
  ::getrlimit(RLIMIT_FSIZE, &before);
  const test::ScratchFolder folder;
  int error = 0;
  {
    const Descriptor target = GetParam().target(folder);
    ASSERT_GE(target.get(), 0);
    error = WriteAll(target.get(), Pattern(kWritten));
  }
  ::setrlimit(RLIMIT_FSIZE, &before);
  EXPECT_EQ(error, GetParam().error);
  if (GetParam().kept > 0) {
    const std::vector<std::uint8_t> expected = Pattern(GetParam().kept);
    const std::string content = test::ReadTextFile(folder / "file");
    EXPECT_EQ(std::vector<std::uint8_t>(content.begin(), content.end()), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, WriteAllFailureTest, ::testing::ValuesIn(kFailedWrites),
                         [](const auto& item) { return test::TestName(item.param.name); });

}  // namespace
}  // namespace kelvane::platform
