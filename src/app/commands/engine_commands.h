#pragma once

#include <memory>

#include <boost/asio/awaitable.hpp>

#include "config/config_store.h"
#include "core/engine_log.h"
#include "core/shell.h"
#include "engine/engine_info.h"

namespace velmaro::inline app {

struct AppState;

// The detection at start-up: the result is stored and each warning logged
// ("warn", "engine"), without an event.
boost::asio::awaitable<void> detect_engine_at_start(std::shared_ptr<ConfigStore> config,
                                                    std::shared_ptr<EngineSlot> slot,
                                                    std::shared_ptr<EngineLogger> logger);

// A full detection: stores the result, logs its warnings and sends
// "engine-changed". Never fails.
boost::asio::awaitable<EngineInfo> refresh_engine(std::shared_ptr<DesktopShell> app,
                                                  std::shared_ptr<ConfigStore> config,
                                                  std::shared_ptr<EngineSlot> slot,
                                                  std::shared_ptr<EngineLogger> logger);
boost::asio::awaitable<EngineInfo> refresh_engine(std::shared_ptr<AppState> state);

namespace engine_commands {

boost::asio::awaitable<EngineInfo> detect_engine(std::shared_ptr<AppState> state);
// The stored engine, or a fresh detection when none is stored.
boost::asio::awaitable<EngineInfo> get_engine_info(std::shared_ptr<AppState> state);

}  // namespace engine_commands

}  // namespace velmaro::app
