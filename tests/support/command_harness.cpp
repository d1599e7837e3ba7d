/*
 * Runs the program's commands against fake tools and hands back what they reply. The constructor
 * writes a configuration into the temporary home, builds the state from it, registers that state
 * and only then starts the workers. Both ways of dispatching build the same request and context;
 * one blocks on a shared slot, the other passes the reply to a callback.
 */
#include "app/command_table.h"
#include "support/command_harness.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "config/app_config.h"
#include "core/commands/dispatch.h"
#include "core/commands/replies.h"

namespace velmaro::testing {

namespace {

// Written before the state loads it, so that engine detection finds the fakes.
EnvVars with_fake_tools(const TempHome& home, const std::filesystem::path& adb) {
  AppConfig config = default_app_config();
  config.engine.adb_path = adb.string();
  config.engine.scrcpy_path = fake_scrcpy().string();
  write_file(home.config_dir() / "config.json", app_config_to_pretty_json(config));
  // The state folder lies inside the home, so each harness has a fake adb state of its own and it
  // goes with the home.
  return {{"FAKE_ADB_STATE_DIR", (home.path() / "fake-adb-state").string()}};
}

}  // namespace

// The helper writes into `home`, so `home` has to stay declared before `fake_tools`: members are
// built in declaration order.
CommandHarness::CommandHarness(const std::filesystem::path& adb) : fake_tools(with_fake_tools(home, adb)) {
  registry.set_app(shell);
  state = create_app_state(shell);
  registry.manage(state);
  for (int i = 0; i < 2; ++i) workers_.emplace_back([this] { io_.run(); });
}

CommandHarness::~CommandHarness() {
  // Without the work guard and with `stop()`, `run()` returns even if handlers are still queued.
  // The joins must come before the members go, since destroying a joinable thread ends the process
  // and handlers may still use the state.
  work_.reset();
  io_.stop();
  for (auto& worker : workers_) worker.join();
}

CommandHarness::Reply CommandHarness::call(std::string command, std::string payload, std::string window) {
  // Shared with the channel, which may outlive a call that gave up waiting.
  struct Slot {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<Reply> reply;
  };
  auto slot = std::make_shared<Slot>();
  ReplyChannel channel([slot, shell = shell](bool ok, std::string json) {
    Reply got{ok, std::move(json), shell->events()};
    std::lock_guard lock(slot->mutex);
    slot->reply = std::move(got);
    slot->answered.notify_all();
  });
  DispatchContext context{&registry, io_.get_executor(), &app::command_table()};
  invoke_dispatch(CommandRequest{std::move(window), std::move(command), std::move(payload), std::move(channel)},
                  context);
  // Locked only after dispatching, so a reply given inside `invoke_dispatch` can take the mutex
  // too. The predicate then finds it and the wait ends at once.
  std::unique_lock lock(slot->mutex);
  slot->answered.wait_for(lock, std::chrono::seconds(20), [&] { return slot->reply.has_value(); });
  return slot->reply.value_or(Reply{false, "<no answer>", {}});
}

void CommandHarness::send(std::string command, std::string payload, std::function<void(bool, std::string)> done,
                          std::string window) {
  // Nothing here waits for the reply, so whatever `done` refers to has to live until it has run.
  ReplyChannel channel([done = std::move(done)](bool ok, std::string json) { done(ok, std::move(json)); });
  DispatchContext context{&registry, io_.get_executor(), &app::command_table()};
  invoke_dispatch(CommandRequest{std::move(window), std::move(command), std::move(payload), std::move(channel)},
                  context);
}

std::string error_json(std::string_view text) { return to_reply_json(text); }

}  // namespace velmaro::testing
