#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "app/app_state.h"
#include "core/state/managed_state.h"
#include "support/fixtures.h"
#include "support/recording_shell.h"
#include "support/temp_home.h"

namespace velmaro::testing {

// The program's commands as the page reaches them: `invoke_dispatch` over the
// real command table, with an `AppState` built by `create_app_state` in a home
// folder of its own, a RecordingShell as the application, and two worker
// threads for the asynchronous commands. The configuration it starts from
// names the fake adb and scrcpy (with no devices), so no real tool ever runs.
class CommandHarness {
 public:
  struct Reply {
    bool ok = false;
    std::string json;  // the body, or the error value (a JSON string)
    // What the shell had recorded when the reply arrived.
    std::vector<RecordingShell::Event> events_before;
  };

  // `adb`: the adb the configuration names (the fake one unless given).
  explicit CommandHarness(const std::filesystem::path& adb = fake_adb());
  ~CommandHarness();

  // Dispatches and waits for the one reply (at most 20 s).
  Reply call(std::string command, std::string payload, std::string window = "main");

  // Dispatches without waiting; `done` gets the reply on a worker thread.
  void send(std::string command, std::string payload, std::function<void(bool ok, std::string json)> done,
            std::string window = "main");

  TempHome home;
  ScopedEnv fake_tools;
  std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();
  ManagedState registry;
  std::shared_ptr<AppState> state;

 private:
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_ = boost::asio::make_work_guard(io_);
  std::vector<std::thread> workers_;
};

// The display text of an error as the page receives it (a JSON string).
std::string error_json(std::string_view text);

}  // namespace velmaro::testing
