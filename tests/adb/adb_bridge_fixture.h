/*
 * Gives an adb test a real device manager whose surroundings are scripted. A JSON scenario decides
 * what the fake adb answers, and the test reads back the fake's journal, the shell's events and
 * the adb log. The constructor wires the parts in member order and then fills the engine slot;
 * run() blocks until a coroutine has ended and hands over its result.
 */
#pragma once

// A device manager wired to the fake adb, a recording shell and a temporary
// configuration, with its own adb log folder.

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "adb/device_manager.h"
#include "config/config_store.h"
#include "core/async_runtime.h"
#include "core/engine_log.h"
#include "engine/engine_info.h"
#include "support/fixtures.h"
#include "support/paths.h"
#include "support/recording_shell.h"

namespace velmaro::testing {

struct AdbBridge {
  explicit AdbBridge(const nlohmann::json& scenario, AppConfig config = default_app_config())
      : adb(dir, scenario),
        env([&] {
          // The runtime directory moves into the temporary one, so the adb log is written where
          // adb_log() reads it.
          auto vars = adb.env();
          vars.emplace_back("XDG_RUNTIME_DIR", dir.path().string());
          return vars;
        }()),
        shell(std::make_shared<RecordingShell>()),
        logger(std::make_shared<EngineLogger>(shell)),
        engine(std::make_shared<EngineSlot>()),
        store(std::make_shared<ConfigStore>(dir.path() / "config.json", std::move(config))),
        manager(adb::new_device_manager(shell, store, engine, logger)) {
    // The manager shares this slot, so a test can set another EngineInfo later and the manager's
    // next command sees it.
    EngineInfo info;
    info.adb = EngineTool{"adb", fake_adb().string(), "custom", std::nullopt};
    engine->set(info);
  }

  template <class T>
  T run(boost::asio::awaitable<T> task) {
    return runtime.block_on(std::move(task));
  }

  // Engine-log messages of one level, in order.
  std::vector<std::string> log_messages(const std::string& level = "") const {
    std::vector<std::string> out;
    for (const auto& e : shell->events_named("engine-log")) {
      auto entry = nlohmann::json::parse(e.payload);
      if (level.empty() || entry["level"] == level) out.push_back(entry["message"]);
    }
    return out;
  }

  std::string adb_log() const { return read_file(dir.path() / "velmaro-adb.log"); }

  std::vector<Argv> adb_calls(const std::string& first) const {
    std::vector<Argv> out;
    // Only the first word counts: "-s R58M123 shell ..." is found under "-s", not under "shell".
    for (auto& argv : adb.argvs()) {
      if (!argv.empty() && argv[0] == first) out.push_back(argv);
    }
    return out;
  }

  // The constructor needs this order, since env reads adb and dir, and manager reads the four
  // pointers above it. The folder is destroyed last, after the parts that use it.
  TempDir dir;
  FakeAdb adb;
  ScopedEnv env;
  AsyncRuntime runtime;
  std::shared_ptr<RecordingShell> shell;
  std::shared_ptr<EngineLogger> logger;
  std::shared_ptr<EngineSlot> engine;
  std::shared_ptr<ConfigStore> store;
  std::shared_ptr<adb::DeviceManager> manager;
};

}  // namespace velmaro::testing
