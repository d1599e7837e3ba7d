#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "config/app_config.h"
#include "config/config_store.h"
#include "core/json/codec.h"
#include "core/result.h"
#include "presets/preset.h"
#include "sessions/session_info.h"
#include "sessions/session_requests.h"

namespace velmaro::inline app {

struct AppState;

// What the preset editor shows before anything starts.
struct PresetPreview {
  std::string command;
  std::vector<std::string> args;
  std::vector<std::string> warnings;
  std::optional<std::string> error;  // why scrcpy would refuse the line; a start is refused with it
};
std::string to_reply_json(const PresetPreview& preview);

// Replace the session behaviour, or the device group, as a whole; normalised
// and saved under the configuration lock.
Result<AppConfig> store_session_behavior(ConfigStore& store, SessionBehavior behavior);
Result<AppConfig> store_group_config(ConfigStore& store, std::vector<std::string> serials,
                                     std::optional<std::string> master, bool sync_input);

// The argument `behavior` of set_session_behavior.
Result<SessionBehavior> session_behavior_arg(const nlohmann::json& value);

namespace session_commands {

boost::asio::awaitable<Result<SessionInfo>> start_session(std::shared_ptr<AppState> state,
                                                          StartSessionRequest request);
boost::asio::awaitable<StartBatchResult> start_batch(std::shared_ptr<AppState> state, StartBatchRequest request);
Result<void> stop_session(std::shared_ptr<AppState> state, std::string id);
boost::asio::awaitable<std::uint64_t> stop_all_sessions(std::shared_ptr<AppState> state);
std::uint64_t stop_sessions_for_serials(std::shared_ptr<AppState> state, std::vector<std::string> serials);
std::vector<SessionInfo> list_sessions(std::shared_ptr<AppState> state);

Result<PresetPreview> preview_preset(std::shared_ptr<AppState> state, std::optional<std::string> serial,
                                     Preset preset);

Result<AppConfig> set_session_behavior(std::shared_ptr<AppState> state, SessionBehavior behavior);
Result<AppConfig> set_group(std::shared_ptr<AppState> state, std::vector<std::string> serials,
                            std::optional<std::string> master, bool sync_input);

}  // namespace session_commands

}  // namespace velmaro::app

namespace velmaro::json {

template <>
struct Record<PresetPreview> {
  static constexpr std::string_view name = "PresetPreview";
  static constexpr auto fields = std::tuple{
      field("command", &PresetPreview::command),
      field("args", &PresetPreview::args),
      field("warnings", &PresetPreview::warnings),
      field("error", &PresetPreview::error),
  };
};

}  // namespace velmaro::json
