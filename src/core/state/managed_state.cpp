/*
 * Builds the process's one registry on the first call, in a thread-safe way.
 */
#include "core/state/managed_state.h"

namespace velmaro::inline core {

ManagedState& managed_state() {
  static ManagedState registry;
  return registry;
}

}  // namespace velmaro::core
