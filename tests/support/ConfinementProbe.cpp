// Says what this kernel gives the confinement of Kelvane's tool, one line, for the record of a
// run on a booted kernel (scripts/test-kernels): the Landlock ABI, what it holds, and Kelvane's
// own notice of what is left out.
#include <cstdio>
#include <optional>
#include <string>

#include "platform/Confinement.h"
#include "platform/linux/Landlock.h"

int main() {
  const int abi = kelvane::platform::LandlockAbi();
  const auto has = [abi](int from) { return abi >= from ? "yes" : "no"; };
  const std::optional<std::string> shortfall = kelvane::platform::ConfinementShortfall();
  // The ABIs that brought each: file rules 1, TCP rules 4, the signal and abstract-socket
  // scopes 6.
  std::printf(
      "Landlock ABI %d; file rules %s; TCP rules %s; signal scope %s; abstract-socket "
      "scope %s; notice: %s\n",
      abi, has(1), has(4), has(6), has(6), shortfall ? shortfall->c_str() : "none");
}
