#include "app/commands/toolbar_commands.h"

#include <chrono>
#include <vector>

#include "app/app_state.h"
#include "app/commands/command_rows.h"
#include "core/command_output_reply.h"
#include "device_ops/recording.h"
#include "sessions/toolbars/toolbar_manager.h"

namespace velmaro::inline app {

void sync_state_toolbars(AppState& state) {
  if (state.toolbars && state.sessions && state.config) sync_toolbars(*state.toolbars, *state.sessions, *state.config);
}

namespace toolbar_commands {

Result<void> set_toolbar_collapsed(std::shared_ptr<AppState> state, std::string session_id, bool collapsed) {
  return velmaro::set_toolbar_collapsed(*state->toolbars, session_id, collapsed);
}

void close_toolbar(std::shared_ptr<AppState> state, std::string session_id) {
  velmaro::close_toolbar(*state->toolbars, session_id);
}

Result<ToolbarContext> get_toolbar_context(std::shared_ptr<AppState> state, std::string session_id) {
  adb::RecordingTable& recordings = state->devices->recordings();
  return velmaro::get_toolbar_context(*state->sessions, session_id, [&recordings](const std::string& serial) {
    return device_ops::find_active_recording(recordings, serial);
  });
}

void focus_mirror(std::shared_ptr<AppState> state, std::string session_id) {
  velmaro::focus_mirror(*state->sessions, *state->toolbars, session_id);
}

boost::asio::awaitable<Result<CommandOutput>> rotate_device(std::shared_ptr<AppState> state, std::string serial) {
  std::vector<std::string> read_args;
  read_args.push_back("-s");
  read_args.push_back(serial);
  read_args.push_back("shell");
  read_args.push_back("settings get system user_rotation");
  auto reading = co_await state->devices->run_adb(std::move(read_args), std::chrono::seconds(5), false);
  std::string command = rotation_command(next_rotation(reading));
  co_return co_await state->devices->adb_shell_checked(std::move(serial), std::move(command));
}

}  // namespace toolbar_commands

}  // namespace velmaro::inline app

namespace velmaro::app {

void add_toolbar_commands(std::vector<CommandRow>& rows) {
  using namespace param;
  rows.insert(rows.end(), {
      sync_command("close_toolbar", toolbar_commands::close_toolbar, State{}, Text{"sessionId"}),
      sync_command("focus_mirror", toolbar_commands::focus_mirror, State{}, Text{"sessionId"}),
      async_command("get_toolbar_context", toolbar_commands::get_toolbar_context, State{}, Text{"sessionId"}),
      async_command("rotate_device", toolbar_commands::rotate_device, State{}, Text{"serial"}),
      sync_command("set_toolbar_collapsed", toolbar_commands::set_toolbar_collapsed, State{}, Text{"sessionId"},
                   Boolean{"collapsed"}),
  });
}

}  // namespace velmaro::app
