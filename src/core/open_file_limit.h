#pragma once

#include <cstdint>

namespace velmaro {

struct OpenFileLimit {
  std::uint64_t before = 0;  // the soft limit inherited
  std::uint64_t now = 0;     // the soft limit in force afterwards
};

// Raises the soft limit on open files to the hard one. The common soft limit
// of 1,024 is a relic of select(), which nothing here uses; a burst of adb
// children, each with its pipes, must not make configuration saves fail.
// Call first thing in main. Children inherit the raised limit.
OpenFileLimit raise_open_file_limit();

}  // namespace velmaro
