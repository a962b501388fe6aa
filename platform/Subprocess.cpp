/*
 * Keeps the list of running children that an interruption kills, and splits a child's piped output
 * into lines. Bytes read beyond a line wait in pending_ for the next call.
 */
#include "platform/Subprocess.h"

#include <mutex>
#include <utility>
#include <vector>

#include "platform/ChildRegistry.h"
#include "platform/Interrupt.h"

namespace kelvane::platform {
namespace {

std::mutex registryMutex;
std::vector<NativeHandle> runningChildren;

}  // namespace

// RequestInterrupt sets the signal before it takes this lock, so a new child is either found in
// the list or killed by the check here.
void RegisterChild(NativeHandle child) {
  std::lock_guard lock(registryMutex);
  runningChildren.push_back(child);
  // An interruption that came before the child was listed must stop it too.
  if (InterruptSignal() != 0) KillChild(child);
}

// Once this returns, StopAllChildren cannot reach the handle, even if the system reuses its
// number.
void UnregisterChild(NativeHandle child) {
  std::lock_guard lock(registryMutex);
  std::erase(runningChildren, child);
}

void StopAllChildren() noexcept {
  std::lock_guard lock(registryMutex);
  for (const NativeHandle child : runningChildren) KillChild(child);
}

void InputPipe::Close() { handle_ = {}; }

std::optional<std::string> InputPipe::ReadAll() {
  std::string text = std::exchange(pending_, {});
  for (;;) {
    switch (ReadSome(text)) {
      case ReadResult::kMore:
        break;
      case ReadResult::kEnd:
        return text;
      case ReadResult::kFailed:
        return std::nullopt;
    }
  }
}

std::optional<std::string> InputPipe::ReadLine() {
  std::size_t end;
  while ((end = pending_.find('\n')) == std::string::npos) {
    // End and failure are treated alike: an unterminated last line is returned first, and the next
    // call gives nothing.
    if (ReadSome(pending_) != ReadResult::kMore) {
      if (pending_.empty()) return std::nullopt;
      return std::exchange(pending_, {});
    }
  }
  std::string line = pending_.substr(0, end);
  pending_.erase(0, end + 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace kelvane::platform
