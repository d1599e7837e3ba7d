/*
 * Looks up the tailscale executable, runs its status report through the process runner and hands
 * the output to the pure reader in tailscale_status. A missing tool ends the coroutine early with
 * a plain status, so callers see an error only from the run itself. The self address takes the
 * same path and folds a failed run into none.
 */
#include "remote/tailscale/tailscale_cli.h"

#include <unistd.h>

#include <string_view>
#include <system_error>

#include "core/paths.h"
#include "core/process_runner.h"
#include "remote/tailscale/tailscale_status.h"

namespace velmaro::remote::tailscale {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kToolName = "tailscale";
constexpr std::string_view kFixedPath = "/usr/bin/tailscale";

bool is_executable_file(const fs::path& path) {
  // The error_code form reports a missing path as false instead of throwing. The file type is
  // tested too, because folders also carry the execute bit.
  std::error_code ec;
  return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

// Built outside the coroutine: g++ 12 fails on a braced list of literals in one.
std::vector<std::string> status_args() { return {"status", "--json"}; }

}  // namespace

std::optional<fs::path> find_tailscale_cli() {
  if (auto found = find_in_search_path(search_path_folders(), kToolName, is_executable_file)) return found;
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
