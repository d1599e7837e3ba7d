#include "app/commands/engine_commands.h"

#include "app/app_state.h"
#include "app/commands/command_rows.h"
#include "core/async_runtime.h"
#include "engine/engine_detection.h"

namespace velmaro::inline app {

namespace {

EngineSearchSettings search_settings(const AppConfig& config) {
  return EngineSearchSettings{config.engine.adb_path, config.engine.scrcpy_path};
}

}  // namespace

boost::asio::awaitable<void> detect_engine_at_start(std::shared_ptr<ConfigStore> config,
                                                    std::shared_ptr<EngineSlot> slot,
                                                    std::shared_ptr<EngineLogger> logger) {
  EngineInfo info =
      co_await resolve_engine(search_settings(config_snapshot(*config)), engine_environment(engine_search_dirs()));
  for (const auto& warning : info.warnings) emit_engine_log(*logger, "warn", "engine", warning);
  slot->set(std::move(info));
}

boost::asio::awaitable<EngineInfo> refresh_engine(std::shared_ptr<DesktopShell> app,
                                                  std::shared_ptr<ConfigStore> config,
                                                  std::shared_ptr<EngineSlot> slot,
                                                  std::shared_ptr<EngineLogger> logger) {
  EngineInfo info = co_await resolve_engine(search_settings(config_snapshot(*config)),
                                            engine_environment(engine_search_dirs()));
  slot->set(info);
  for (const auto& warning : info.warnings) emit_engine_log(*logger, "warn", "engine", warning);
  app->emit_all(kEngineChangedEvent, engine_info_json(info));
  co_return info;
}

boost::asio::awaitable<EngineInfo> refresh_engine(std::shared_ptr<AppState> state) {
  return refresh_engine(state->app, state->config, state->engine, state->logger);
}

namespace engine_commands {

boost::asio::awaitable<EngineInfo> detect_engine(std::shared_ptr<AppState> state) {
  co_return co_await refresh_engine(state);
}

boost::asio::awaitable<EngineInfo> get_engine_info(std::shared_ptr<AppState> state) {
  if (auto stored = state->engine->get()) co_return std::move(*stored);
  co_return co_await refresh_engine(state);
}

}  // namespace engine_commands

}  // namespace velmaro::app

namespace velmaro::inline app {

void add_engine_commands(std::vector<CommandRow>& rows) {
  using namespace param;
  rows.insert(rows.end(), {
      async_command("detect_engine", engine_commands::detect_engine, State{}),
      async_command("get_engine_info", engine_commands::get_engine_info, State{}),
  });
}

}  // namespace velmaro::app
