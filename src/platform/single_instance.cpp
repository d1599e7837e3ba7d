#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/xdg_dirs.h"

namespace velmaro::platform {
namespace {

constexpr const char* kLockName = "velmaro.lock";
constexpr const char* kSocketName = "velmaro.sock";

AppError errno_error(const std::string& what) {
  int e = errno;
  return AppError::io(what + ": " + std::strerror(e), std::error_code(e, std::generic_category()));
}

Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof(addr.sun_path)) return AppError::io("socket path too long: " + text);
  std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);
  return addr;
}

// Reads until a line feed or the end, within the time limit.
std::optional<std::string> read_line(int fd, int timeout_ms) {
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  char buf[4096];
  while (text.size() < (1u << 20)) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return std::nullopt;
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return text.empty() ? std::nullopt : std::optional<std::string>(text);
    text.append(buf, static_cast<std::size_t>(n));
    if (auto nl = text.find('\n'); nl != std::string::npos) return text.substr(0, nl);
  }
  return std::nullopt;
}

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Connects to the running instance and hands the launch over; false when nobody listens.
bool hand_over(const sockaddr_un& addr, const SecondLaunch& launch) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return false;
  }
  nlohmann::json message = {{"args", launch.args}, {"cwd", launch.cwd}};
  std::string line = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  bool ok = write_all(fd, line);
  // Wait for the acknowledgement so the second launch ends only after the first has the request.
  std::optional<std::string> ack = ok ? read_line(fd, 3000) : std::nullopt;
  ::close(fd);
  return ack && *ack == "ok";
}

}  // namespace

Result<std::filesystem::path> SingleInstance::default_dir() { return platform::user_temp_dir(); }

Result<SingleInstance> SingleInstance::acquire(const std::filesystem::path& dir, const SecondLaunch& launch) {
  SingleInstance self;
  self.socket_path_ = dir / kSocketName;
  auto addr = socket_address(self.socket_path_);
  if (!addr) return std::move(addr).error();
  const auto lock_path = dir / kLockName;

  self.lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (self.lock_fd_ < 0) return errno_error("cannot open " + lock_path.string());

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    if (::flock(self.lock_fd_, LOCK_EX | LOCK_NB) == 0) {
      // Whatever socket is left belongs to an instance that no longer runs.
      ::unlink(self.socket_path_.c_str());
      self.listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      if (self.listen_fd_ < 0) return errno_error("cannot create the instance socket");
      if (::bind(self.listen_fd_, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0)
        return errno_error("cannot bind " + self.socket_path_.string());
      ::chmod(self.socket_path_.c_str(), 0600);
      if (::listen(self.listen_fd_, 8) != 0) return errno_error("cannot listen on " + self.socket_path_.string());
      self.role_ = Role::Primary;
      return self;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return errno_error("cannot lock " + lock_path.string());
    if (hand_over(*addr, launch)) {
      self.role_ = Role::Secondary;
      return self;
    }
    // The holder is still starting (no socket yet) or just ended: try again.
    if (std::chrono::steady_clock::now() > deadline)
      return AppError::io("the running instance of Velmaro does not answer on " + self.socket_path_.string());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

SingleInstance::SingleInstance(SingleInstance&& other) noexcept
    : role_(other.role_), lock_fd_(other.lock_fd_), listen_fd_(other.listen_fd_),
      socket_path_(std::move(other.socket_path_)) {
  other.lock_fd_ = -1;
  other.listen_fd_ = -1;
  other.socket_path_.clear();
}

SingleInstance::~SingleInstance() {
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    // Still holding the lock, so the socket is ours to remove.
    ::unlink(socket_path_.c_str());
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

std::optional<SecondLaunch> SingleInstance::accept_launch(int timeout_ms) {
  if (listen_fd_ < 0) return std::nullopt;
  int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<SecondLaunch> launch;
  if (auto line = read_line(fd, timeout_ms)) {
    auto parsed = nlohmann::json::parse(*line, nullptr, false);
    if (parsed.is_object()) {
      SecondLaunch l;
      if (auto it = parsed.find("args"); it != parsed.end() && it->is_array())
        for (const auto& a : *it)
          if (a.is_string()) l.args.push_back(a.get<std::string>());
      if (auto it = parsed.find("cwd"); it != parsed.end() && it->is_string()) l.cwd = it->get<std::string>();
      launch = std::move(l);
      write_all(fd, "ok\n");
    }
  }
  ::close(fd);
  return launch;
}

}  // namespace velmaro::platform
