#pragma once

// The Tailscale command-line tool: finding it and running its status report.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/result.h"
#include "remote/tailscale/tailscale_model.h"

namespace velmaro::remote::tailscale {

inline constexpr std::chrono::seconds kStatusLimit{15};

// "tailscale" in an absolute PATH folder, else /usr/bin/tailscale when it is
// there; looked up anew at every call.
std::optional<std::filesystem::path> find_tailscale_cli();

// Finds the tool and runs "status --json" with `limit`. Fails only when the
// run cannot start or outlives its limit (the runner's error); a missing tool,
// a failing exit and a report that does not read are statuses.
boost::asio::awaitable<Result<TailscaleStatus>> get_tailscale_status(std::chrono::seconds limit = kStatusLimit);

// This PC's tailnet IPv4 address, or none on any failure.
boost::asio::awaitable<std::optional<std::string>> tailscale_self_ip();

}  // namespace velmaro::remote::tailscale
