#pragma once

// Reading the Tailscale tool's "status --json" report. Pure: no process runs here.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/process_output.h"
#include "core/result.h"
#include "remote/tailscale/tailscale_model.h"

namespace velmaro::remote::tailscale {

// The first text of a `TailscaleIPs` array that is a dotted quad beginning
// with "100." (parts of digits with an optional "+", each at most 255),
// unchanged; none for anything else.
std::optional<std::string> pick_tailnet_ipv4(const nlohmann::json* ips);

// The report as a status; AppError::Json with the reader's description when
// the text is not one JSON value. Members of the wrong type count as absent.
Result<TailscaleStatus> parse_tailscale_status(std::string_view report);

// The reply when no tool is found.
TailscaleStatus not_installed_status();

// The reply for a finished status run: the parsed report on exit code 0
// ("Unparseable: …" when it does not read), else the trimmed error output
// without control characters, or "Unknown".
TailscaleStatus status_from_output(const CommandOutput& output);

}  // namespace velmaro::remote::tailscale
