/*
 * Moves the process into a network namespace of its own and sets up the loopback there by running
 * the ip tool as a child. Plain unshare is tried first, then one with a user namespace. In that
 * case the id maps are written before ip runs, because its commands need the mapped root rights.
 */
#include "support/private_network.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace velmaro::testing {

namespace {

bool write_proc(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

bool run_ip(std::vector<std::string> args) {
  args.insert(args.begin(), "ip");
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp("ip", argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool enter_private_network(const std::vector<std::string>& addresses) {
  if (::unshare(CLONE_NEWNET) != 0) {
    // Without root a user namespace of our own gives the right to make one.
    const uid_t uid = ::getuid();
    // Both ids are read before unshare, since inside an unmapped user namespace they read as the
    // overflow id.
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
    // Without privileges gid_map can be written only after setgroups is denied.
    write_proc("/proc/self/setgroups", "deny");
    if (!write_proc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_proc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      std::fprintf(stderr, "private network: could not map the user\n");
    }
  }
  bool ok = run_ip({"link", "set", "lo", "up"});
  // run_ip stands left of && so that each address is tried even after a failure.
  for (const auto& address : addresses) ok = run_ip({"addr", "add", address, "dev", "lo"}) && ok;
  if (!ok) std::fprintf(stderr, "private network: could not set up the loopback\n");
  return ok;
}

}  // namespace velmaro::testing
