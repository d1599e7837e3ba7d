#include "remote/tailscale/tailscale_cli.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <system_error>

#include "core/process_runner.h"
#include "remote/tailscale/tailscale_status.h"

namespace velmaro::remote::tailscale {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kToolName = "tailscale";
constexpr std::string_view kFixedPath = "/usr/bin/tailscale";

bool is_executable_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

// Built outside the coroutine: g++ 12 fails on a braced list of literals in one.
std::vector<std::string> status_args() { return {"status", "--json"}; }

}  // namespace

std::optional<fs::path> find_tailscale_cli() {
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest(path);
    while (true) {
      const std::size_t colon = rest.find(':');
      const fs::path folder(std::string(rest.substr(0, colon)));
      // Empty and relative entries would search the working folder.
      if (folder.is_absolute() && is_executable_file(folder / kToolName)) return folder / kToolName;
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  if (is_executable_file(fs::path(kFixedPath))) return fs::path(kFixedPath);
  return std::nullopt;
}

boost::asio::awaitable<Result<TailscaleStatus>> get_tailscale_status(std::chrono::seconds limit) {
  auto tool = find_tailscale_cli();
  if (!tool) co_return not_installed_status();
  auto run = co_await run_hidden_command(*tool, status_args(), std::vector<EnvPair>{}, limit);
  if (!run) co_return std::move(run).error();
  co_return status_from_output(*run);
}

boost::asio::awaitable<std::optional<std::string>> tailscale_self_ip() {
  auto status = co_await get_tailscale_status();
  if (!status) co_return std::nullopt;
  co_return status->self_ip;
}

}  // namespace velmaro::remote::tailscale
