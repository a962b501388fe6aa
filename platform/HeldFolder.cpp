/*
 * Words the refusal in one place, so that what() already carries path, reason and remedy.
 */
#include "platform/HeldFolder.h"

namespace kelvane::platform {

UnsafeEntry::UnsafeEntry(const std::string& path, const std::string& reason)
    : std::runtime_error("refusing to use " + path + ": " + reason +
                         "; set TMPDIR to a private folder") {}

}  // namespace kelvane::platform
