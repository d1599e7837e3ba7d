/*
 * Remembers at construction whether the local path was occupied, and lets that decide whether a
 * later cleanup may delete it.
 */
#include "device_ops/pull_cleanup.h"

#include <system_error>
#include <utility>

namespace velmaro::device_ops {

namespace fs = std::filesystem;

namespace {

// symlink_status does not follow links, so a dangling link counts as existing too.
bool stands_at(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

}  // namespace

// existed_ is computed from local_, so local_ must stay declared first.
PullCleanup::PullCleanup(fs::path local) : local_(std::move(local)), existed_(stands_at(local_)) {}

void PullCleanup::remove_what_the_pull_wrote() const {
  if (existed_ || local_.empty()) return;
  std::error_code ec;
  fs::remove_all(local_, ec);
}

}  // namespace velmaro::device_ops
