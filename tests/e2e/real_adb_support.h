#pragma once

// Devices for Debian's real adb: adbd-sim (beside the checkout, in
// shared/tools/adbd-sim) speaks the device side of adb's transport protocol
// on a loopback port and journals everything that reaches it.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <nlohmann/json.hpp>

#include "support/fixtures.h"
#include "support/paths.h"

namespace velmaro::testing {

// VELMARO_ADBD_SIM when set, else shared/tools/adbd-sim/adbd-sim in the folder
// that holds the checkout or in one above it (a worktree, or a clone made
// inside the project's folder, as CI's is).
inline std::optional<std::filesystem::path> adbd_sim_tool() {
  if (const char* env = std::getenv("VELMARO_ADBD_SIM"); env && *env) return std::filesystem::path(env);
  for (std::filesystem::path dir = source_dir().parent_path(); !dir.empty(); dir = dir.parent_path()) {
    const auto beside = dir / "shared" / "tools" / "adbd-sim" / "adbd-sim";
    std::error_code ec;
    if (std::filesystem::is_regular_file(beside, ec)) return beside;
    if (dir == dir.root_path()) break;
  }
  return std::nullopt;
}

inline bool loopback_port_listens(unsigned short port) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  boost::system::error_code ec;
  socket.connect({boost::asio::ip::address_v4::loopback(), port}, ec);
  return !ec;
}

inline unsigned short free_loopback_port() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::address_v4::loopback(), 0});
  return acceptor.local_endpoint().port();
}

// One simulated device: its adbd on 127.0.0.1:`port` (an odd port from 5555
// to 5585 is listed by a starting adb server as emulator-<port-1>), its files
// under `root`, ended with the object.
class SimDevice {
 public:
  SimDevice(const std::filesystem::path& tool, const std::filesystem::path& root, unsigned short port,
            std::vector<std::string> flags = {})
      : root_(root), port_(port) {
    std::filesystem::create_directories(root);
    std::vector<std::string> args{tool.string(), "--port", std::to_string(port), "--root", root.string()};
    args.insert(args.end(), flags.begin(), flags.end());
    const std::string log = (root.parent_path() / (root.filename().string() + ".log")).string();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test ended by its time limit leaves no device behind
      std::FILE* out = std::freopen(log.c_str(), "w", stderr);
      (void)out;
      ::dup2(2, 1);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    for (int i = 0; i < 400 && !loopback_port_listens(port); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ready_ = loopback_port_listens(port);
  }
  ~SimDevice() { stop(SIGTERM); }
  SimDevice(const SimDevice&) = delete;
  SimDevice& operator=(const SimDevice&) = delete;

  // The device goes away: its adbd and every process its shells started.
  void stop(int signal) {
    if (pid_ <= 0) return;
    ::kill(-pid_, signal);
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Its shells run in sessions of their own; what they left is stopped by the root folder's users.
    pid_ = -1;
  }

  bool ready() const { return ready_; }
  unsigned short port() const { return port_; }
  const std::filesystem::path& root() const { return root_; }
  std::string emulator_serial() const { return "emulator-" + std::to_string(port_ - 1); }
  std::string endpoint() const { return "127.0.0.1:" + std::to_string(port_); }

  // The journal's lines so far; a last line still being written is left for the next read.
  std::vector<nlohmann::json> journal() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(root_ / "journal.jsonl", std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      auto entry = nlohmann::json::parse(line, nullptr, false);
      if (!entry.is_discarded()) out.push_back(std::move(entry));
    }
    return out;
  }
  // Every shell command as the device received it, byte for byte.
  std::vector<std::string> shell_commands() const {
    std::vector<std::string> out;
    for (const auto& e : journal())
      if (e.value("kind", "") == "shell") out.push_back(e.value("command", ""));
    return out;
  }
  // Every device tool's argv, its name first.
  std::vector<std::vector<std::string>> tool_argvs() const {
    std::vector<std::vector<std::string>> out;
    for (const auto& e : journal())
      if (e.value("kind", "") == "tool") out.push_back(e["argv"].get<std::vector<std::string>>());
    return out;
  }
  std::vector<std::string> opened_services() const {
    std::vector<std::string> out;
    for (const auto& e : journal())
      if (e.value("kind", "") == "open") out.push_back(e.value("service", ""));
    return out;
  }

 private:
  std::filesystem::path root_;
  unsigned short port_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace velmaro::testing
