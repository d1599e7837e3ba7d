#pragma once

#include <string>
#include <vector>

namespace velmaro::testing {

// Moves this process into a network namespace of its own whose loopback is up
// and carries `addresses` too (e.g. "100.64.0.5/32"), so a test can bind
// fixed ports and connect from other source addresses without meeting the
// tests that run beside it. Call it while the process has one thread (a
// static initializer): threads started later share the namespace. Returns
// false, and leaves the process where it was, when no namespace can be made.
bool enter_private_network(const std::vector<std::string>& addresses = {});

}  // namespace velmaro::testing
