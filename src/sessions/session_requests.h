#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/batch_result.h"
#include "core/json/codec.h"
#include "core/result.h"
#include "presets/preset.h"
#include "presets/preset_json.h"
#include "sessions/session_info.h"

namespace velmaro::inline sessions {

// One launch as a command asks for it.
struct StartSessionRequest {
  std::string serial;
  Preset preset = default_preset();
  std::optional<std::string> window_title;  // none: the launch chooses
  bool allow_duplicate = false;
};

struct StartBatchRequest {
  std::vector<std::string> serials;
  Preset preset = default_preset();
  std::optional<std::string> title_prefix;  // "{prefix} - {serial}" for each window
};

struct StartBatchResult {
  std::vector<SessionInfo> started;  // in the order of the serials
  std::vector<BatchResult> failed;
};

// The `request` argument: an object by its keys, or an array in field order.
Result<StartSessionRequest> start_session_request_arg(const nlohmann::json& value);
Result<StartBatchRequest> start_batch_request_arg(const nlohmann::json& value);

// {"started":[SessionInfo…],"failed":[BatchResult…]}
std::string to_reply_json(const StartBatchResult& result);

}  // namespace velmaro::sessions

namespace velmaro::json {

template <>
struct Record<StartSessionRequest> {
  static constexpr std::string_view name = "StartSessionRequest";
  static constexpr auto fields = std::tuple{
      required("serial", &StartSessionRequest::serial),
      field("preset", &StartSessionRequest::preset),
      field("windowTitle", &StartSessionRequest::window_title),
      field("allowDuplicate", &StartSessionRequest::allow_duplicate),
  };
};

template <>
struct Record<StartBatchRequest> {
  static constexpr std::string_view name = "StartBatchRequest";
  static constexpr auto fields = std::tuple{
      required("serials", &StartBatchRequest::serials),
      field("preset", &StartBatchRequest::preset),
      field("titlePrefix", &StartBatchRequest::title_prefix),
  };
};

template <>
struct Record<StartBatchResult> {
  static constexpr std::string_view name = "StartBatchResult";
  static constexpr auto fields = std::tuple{
      field("started", &StartBatchResult::started),
      field("failed", &StartBatchResult::failed),
  };
};

}  // namespace velmaro::json
