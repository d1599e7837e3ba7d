#pragma once

// What a failed `adb pull` leaves on the PC. adb writes straight to the local
// path and, when the pull fails (a full disk, a cut connection, a time-out),
// leaves what it wrote: often an empty file that looks like the download.

#include <filesystem>

namespace velmaro::device_ops {

// Made just before the pull (before any folder is made for it): notes whether
// something stands at the local path already. That is the user's own file or
// folder, and a failed pull never removes it.
class PullCleanup {
 public:
  explicit PullCleanup(std::filesystem::path local);

  // After a pull that failed or gave nothing usable: removes the file or
  // folder at the local path when nothing stood there before. Never fails.
  void remove_what_the_pull_wrote() const;

 private:
  std::filesystem::path local_;
  bool existed_ = false;
};

}  // namespace velmaro::device_ops
