#include "app/commands/session_commands.h"

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/commands/command_rows.h"
#include "app/commands/toolbar_commands.h"
#include "core/command_line.h"
#include "core/selections.h"
#include "core/unicode.h"
#include "sessions/scrcpy_args.h"
#include "sessions/session_exit.h"
#include "sessions/session_launch.h"
#include "sessions/session_manager.h"

namespace velmaro::inline app {

std::string to_reply_json(const PresetPreview& preview) { return json::to_compact(preview); }

Result<AppConfig> store_session_behavior(ConfigStore& store, SessionBehavior behavior) {
  return store.mutate([&](AppConfig& config) { config.session_behavior = std::move(behavior); });
}

Result<AppConfig> store_group_config(ConfigStore& store, std::vector<std::string> serials,
                                     std::optional<std::string> master, bool sync_input) {
  return store.mutate([&](AppConfig& config) {
    config.group.serials = std::move(serials);
    config.group.master = std::move(master);
    config.group.sync_input = sync_input;
  });
}

Result<SessionBehavior> session_behavior_arg(const nlohmann::json& value) {
  auto parsed = json::from_value<SessionBehavior>(value);
  if (!parsed) return AppError::message(parsed.error());
  return std::move(parsed).value();
}

namespace session_commands {

boost::asio::awaitable<Result<SessionInfo>> start_session(std::shared_ptr<AppState> state,
                                                          StartSessionRequest request) {
  auto started = co_await start_scrcpy_session(state->sessions, std::move(request));
  sync_state_toolbars(*state);
  co_return started;
}

boost::asio::awaitable<StartBatchResult> start_batch(std::shared_ptr<AppState> state, StartBatchRequest request) {
  StartBatchResult result;
  for (const auto& serial : request.serials) {
    StartSessionRequest one;
    one.serial = serial;
    one.preset = request.preset;
    if (request.title_prefix) one.window_title = fmt::format("{} - {}", *request.title_prefix, serial);
    one.allow_duplicate = false;
    auto started = co_await start_scrcpy_session(state->sessions, std::move(one));
    if (started) {
      result.started.push_back(std::move(*started));
    } else {
      result.failed.push_back(BatchResult{serial, false, started.error().display(), ""});
    }
  }
  sync_state_toolbars(*state);
  co_return result;
}

Result<void> stop_session(std::shared_ptr<AppState> state, std::string id) {
  auto stopped = stop_session_by_id(*state->sessions, id);
  sync_state_toolbars(*state);
  return stopped;
}

boost::asio::awaitable<std::uint64_t> stop_all_sessions(std::shared_ptr<AppState> state) {
  const std::uint64_t stopped = co_await stop_all_and_wait(state->sessions);
  sync_state_toolbars(*state);
  co_return stopped;
}

std::uint64_t stop_sessions_for_serials(std::shared_ptr<AppState> state, std::vector<std::string> serials) {
  std::uint64_t stopped = 0;
  for (const auto& id : session_ids_for_serials(velmaro::list_sessions(*state->sessions), serials)) {
    if (stop_session_by_id(*state->sessions, id)) ++stopped;
  }
  sync_state_toolbars(*state);
  return stopped;
}

std::vector<SessionInfo> list_sessions(std::shared_ptr<AppState> state) {
  return velmaro::list_sessions(*state->sessions);
}

Result<PresetPreview> preview_preset(std::shared_ptr<AppState> state, std::optional<std::string> serial,
                                     Preset preset) {
  const AppConfig config = config_snapshot(*state->config);
  const std::optional<EngineInfo> engine = state->engine->get();
  if (!engine) return AppError::message("Engine information is not available");
  const std::optional<std::string> version = engine->scrcpy ? engine->scrcpy->version : std::nullopt;

  std::string target = serial && !trim_white_space(*serial).empty() ? *serial : std::string("DEVICE_SERIAL");
  LaunchPlan plan = make_launch_plan(config, std::move(target), std::move(preset), "Velmaro", std::nullopt);
  ScrcpyInvocation invocation = build_scrcpy_args(plan, version);

  PresetPreview preview;
  preview.command = engine->scrcpy ? display_command_line(engine->scrcpy->path, invocation.args) : invocation.display;
  preview.args = std::move(invocation.args);
  preview.warnings = std::move(invocation.warnings);
  preview.error = std::move(invocation.error);
  return preview;
}

Result<AppConfig> set_session_behavior(std::shared_ptr<AppState> state, SessionBehavior behavior) {
  auto stored = store_session_behavior(*state->config, std::move(behavior));
  if (!stored) return stored;
  emit_config_updated(*state->app, *stored);
  sync_state_toolbars(*state);
  return stored;
}

Result<AppConfig> set_group(std::shared_ptr<AppState> state, std::vector<std::string> serials,
                            std::optional<std::string> master, bool sync_input) {
  auto stored = store_group_config(*state->config, std::move(serials), std::move(master), sync_input);
  if (!stored) return stored;
  emit_config_updated(*state->app, *stored);
  return stored;
}

}  // namespace session_commands

}  // namespace velmaro::app

namespace velmaro::inline app {

void add_session_commands(std::vector<CommandRow>& rows) {
  using namespace param;
  rows.insert(rows.end(), {
      sync_command("list_sessions", session_commands::list_sessions, State{}),
      async_command("preview_preset", session_commands::preview_preset, State{}, OptionalText{"serial"},
                    Required<Preset>{"preset"}),
      async_command("set_group", session_commands::set_group, State{}, TextList{"serials"}, OptionalText{"master"},
                    Boolean{"syncInput"}),
      async_command("set_session_behavior", session_commands::set_session_behavior, State{},
                    Required<SessionBehavior>{"behavior"}),
      async_command("start_batch", session_commands::start_batch, State{}, Required<StartBatchRequest>{"request"}),
      async_command("start_session", session_commands::start_session, State{},
                    Required<StartSessionRequest>{"request"}),
      async_command("stop_all_sessions", session_commands::stop_all_sessions, State{}),
      async_command("stop_session", session_commands::stop_session, State{}, Text{"id"}),
      async_command("stop_sessions_for_serials", session_commands::stop_sessions_for_serials, State{},
                    TextList{"serials"}),
  });
}

}  // namespace velmaro::app
