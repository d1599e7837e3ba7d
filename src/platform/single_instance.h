#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace velmaro::platform {

// What a second launch hands to the running instance.
struct SecondLaunch {
  std::vector<std::string> args;
  std::string cwd;
};

// The per-user single-instance guard: a lock file held for the life of the
// first instance (the kernel drops it when the process dies, so a crash never
// blocks the next start) and a Unix socket beside it that later launches
// write their arguments to.
class SingleInstance {
 public:
  enum class Role { Primary, Secondary };

  // `platform::user_temp_dir()`: $XDG_RUNTIME_DIR when set and usable, else
  // a private folder of this user under the system temp folder.
  static Result<std::filesystem::path> default_dir();

  // Becomes the first instance in `dir`, or hands `launch` to the running one.
  static Result<SingleInstance> acquire(const std::filesystem::path& dir, const SecondLaunch& launch);

  SingleInstance(SingleInstance&& other) noexcept;
  SingleInstance& operator=(SingleInstance&&) = delete;
  ~SingleInstance();

  Role role() const { return role_; }
  // Listening socket of the first instance (non-blocking); -1 for a second launch.
  int listen_fd() const { return listen_fd_; }
  const std::filesystem::path& socket_path() const { return socket_path_; }

  // Accepts one waiting connection and reads its launch; none when nothing
  // valid arrived. Waits at most `timeout_ms` for the launch text.
  std::optional<SecondLaunch> accept_launch(int timeout_ms = 1000);

 private:
  SingleInstance() = default;

  Role role_ = Role::Secondary;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  std::filesystem::path socket_path_;
};

}  // namespace velmaro::platform
