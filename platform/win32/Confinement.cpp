/*
 * Builds the job object that confines a child process: it is created, given its process and memory
 * limits, then its user interface restrictions, and only then handed out. A step that fails
 * throws, and the owning wrapper closes the half-configured job.
 */
#include "platform/win32/Confinement.h"

#include "platform/Errors.h"
#include "platform/win32/OwnedHandle.h"

namespace kelvane::platform {

HANDLE CreateConfiningJob(const Confinement& confinement) {
  OwnedHandle job(::CreateJobObjectW(nullptr, nullptr));
  if (job.get() == nullptr) ThrowSystemError("cannot create a job object");
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  // Without the unhandled exception flag, a crashing child could wait behind an error dialog. The
  // memory flag is set only for a nonzero limit, so 0 means unlimited.
  limits.BasicLimitInformation.LimitFlags =
      JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_ACTIVE_PROCESS |
      JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION |
      (confinement.memoryBytes != 0 ? JOB_OBJECT_LIMIT_PROCESS_MEMORY : 0);
  // The one process allowed is the child itself.
  limits.BasicLimitInformation.ActiveProcessLimit = 1;
  limits.ProcessMemoryLimit = static_cast<SIZE_T>(confinement.memoryBytes);
  if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits)) {
    ThrowSystemError("cannot limit a job object");
  }
  JOBOBJECT_BASIC_UI_RESTRICTIONS restrictions{};
  restrictions.UIRestrictionsClass =
      JOB_OBJECT_UILIMIT_DESKTOP | JOB_OBJECT_UILIMIT_GLOBALATOMS |
      JOB_OBJECT_UILIMIT_READCLIPBOARD | JOB_OBJECT_UILIMIT_WRITECLIPBOARD |
      JOB_OBJECT_UILIMIT_SYSTEMPARAMETERS | JOB_OBJECT_UILIMIT_DISPLAYSETTINGS |
      JOB_OBJECT_UILIMIT_EXITWINDOWS | JOB_OBJECT_UILIMIT_HANDLES;
  if (!::SetInformationJobObject(job.get(), JobObjectBasicUIRestrictions, &restrictions,
                                 sizeof restrictions)) {
    ThrowSystemError("cannot restrict a job object");
  }
  // Released only after both settings succeeded; from here the caller must close it.
  return job.release();
}

// A job object is all Windows needs for what the confinement gives there.
std::optional<std::string> ConfinementShortfall() { return std::nullopt; }

}  // namespace kelvane::platform
