/*
 * Makes and removes work folders below a parent whose path must end in a separator, since names
 * are appended to it directly. CreateWorkFolder keeps a handle that denies others DELETE access,
 * and RemoveAbandonedWorkFolders asks for just that access, so a folder still held is passed over.
 * Both removals end in RemoveHeldFolder.
 */
#include "platform/WorkFolder.h"

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/win32/OwnEntry.h"
#include "platform/win32/Utf8.h"

namespace kelvane::platform {
namespace {

constexpr std::chrono::seconds kAbandonedAfter{60};

// Lets the held folder go and removes it with everything in it; a link inside, or one put in
// its place meanwhile, is removed itself, never followed.
void RemoveHeldFolder(HeldFolder folder) noexcept {
  const std::wstring path = Widen(folder.path());
  { const HeldFolder released = std::move(folder); }
  // The handle had to be closed first: one that does not share deletion would block the removal.
  // Errors are dropped, and what cannot be removed stays.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

}  // namespace

std::optional<HeldFolder> CreateWorkFolder(const HeldFolder& parent, const std::string& name) {
  const std::string path = parent.path() + name;
  // Fails when the name is already there, so an existing folder is never taken over.
  if (!::CreateDirectoryW(Widen(path).c_str(), nullptr)) return std::nullopt;
  const HANDLE handle = OpenFolderHandle(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (handle == INVALID_HANDLE_VALUE) {
    ::RemoveDirectoryW(Widen(path).c_str());
    return std::nullopt;
  }
  return HeldFolder(path + "\\", handle);
}

void RemoveWorkFolder(const HeldFolder&, HeldFolder folder, const std::string&) noexcept {
  RemoveHeldFolder(std::move(folder));
}

void RemoveAbandonedWorkFolders(const HeldFolder& parent,
                                const std::function<bool(const std::string&)>& isWorkFolder) {
  std::error_code ignored;
  const auto now = std::filesystem::file_time_type::clock::now();
  for (const auto& entry : std::filesystem::directory_iterator(Widen(parent.path()), ignored)) {
    const std::string name = Narrow(entry.path().filename().wstring());
    // is_directory follows links, so a link to a folder needs a test of its own.
    if (!isWorkFolder(name) || !entry.is_directory(ignored) || entry.is_symlink(ignored)) continue;
    // Between CreateDirectoryW and OpenFolderHandle a new folder has no handle to guard it; its
    // age does. One written 59 seconds ago stays, one of 60 goes on to the open.
    if (now - entry.last_write_time(ignored) < kAbandonedAfter) continue;
    const HANDLE handle = OpenFolderHandle(parent.path() + name,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (handle == INVALID_HANDLE_VALUE) continue;  // held by a run still going
    RemoveHeldFolder(HeldFolder(parent.path() + name + "\\", handle));
  }
}

}  // namespace kelvane::platform
