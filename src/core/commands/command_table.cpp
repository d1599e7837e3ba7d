// The one list of the program's commands. One row per command: its exact name,
// sync or async, its body, and its parameters in the order they are supplied
// and read (command_entry.h). A command is listed once its body exists.

#include "adb/adb_commands.h"
#include "adb/wireless_commands.h"
#include "config/admin_commands.h"
#include "config/config_commands.h"
#include "core/commands/command_entry.h"
#include "core/commands/core_commands.h"
#include "core/time_stamps.h"
#include "presets/preset_commands.h"
#include "presets/preset_json.h"
#include "sessions/engine_commands.h"
#include "sessions/session_commands.h"

namespace velmaro {

const CommandTable& command_table() {
  using namespace param;
  static const CommandTable table({
      // Application core
      sync_command("get_logs_dir", core_commands::get_logs_dir),
      sync_command("get_pc_clipboard", core_commands::get_pc_clipboard, App{}),
      sync_command("now_iso_string", now_iso_string),
      async_command("open_development_support", core_commands::open_development_support, App{}),
      async_command("open_kestrane_labs_email", core_commands::open_kestrane_labs_email, App{}),
      async_command("open_kestrane_labs_website", core_commands::open_kestrane_labs_website, App{}),
      sync_command("read_log_tail", core_commands::read_log_tail, OptionalText{"path"}, OptionalWholeNumber{"lines"}),
      sync_command("relay_default_url", relay_default_url),
      sync_command("reveal_path", core_commands::reveal_path, App{}, Text{"path"}),
      sync_command("set_pc_clipboard", core_commands::set_pc_clipboard, App{}, Text{"text"}),
      // Configuration
      async_command("get_config", config_commands::get_config, State{}),
      sync_command("get_config_path", config_commands::get_config_path, State{}),
      async_command("remove_wireless_device", config_commands::remove_wireless_device, State{}, Text{"address"}),
      async_command("rename_device", config_commands::rename_device, State{}, Text{"serial"}, OptionalText{"alias"}),
      async_command("save_wireless_alias", config_commands::save_wireless_alias, State{}, Text{"address"},
                    OptionalText{"alias"}),
      async_command("save_wireless_device", config_commands::save_wireless_device, State{}, Text{"address"},
                    OptionalText{"alias"}),
      async_command("update_config", config_commands::update_config, State{}, Required<AppConfig>{"config"}),
      // Admin access
      async_command("change_admin_password", admin_commands::change_admin_password, State{}, Text{"current"},
                    Text{"next"}),
      async_command("set_hidden_menu_items", admin_commands::set_hidden_menu_items, State{}, TextList{"items"}),
      async_command("set_mode", admin_commands::set_mode, State{}, Required<AppMode>{"mode"}),
      async_command("verify_admin_password", admin_commands::verify_admin_password, State{}, Text{"password"}),

      // Launch presets
      async_command("delete_preset", preset_commands::delete_preset, State{}, Text{"id"}),
      async_command("duplicate_preset", preset_commands::duplicate_preset, State{}, Text{"id"}),
      async_command("save_preset", preset_commands::save_preset, State{}, Required<Preset>{"preset"}),
      async_command("set_active_preset", preset_commands::set_active_preset, State{}, OptionalText{"id"}),

      // adb bridge and devices
      async_command("list_devices", adb::adb_commands::list_devices, State{}),
      async_command("refresh_devices", adb::adb_commands::refresh_devices, State{}),
      async_command("pair_device", adb::wireless_commands::pair_device, State{}, Text{"ip"}, Port{"pairingPort"},
                    adb::wireless_commands::PairingCode{"code"}, Port{"connectPort"}),
      async_command("connect_wireless", adb::wireless_commands::connect_wireless, State{}, Text{"address"}),
      async_command("disconnect_wireless", adb::wireless_commands::disconnect_wireless, State{}, Text{"address"}),
      async_command("connect_wireless_batch", adb::wireless_commands::connect_wireless_batch, State{},
                    TextList{"addresses"}),
      async_command("enable_tcpip", adb::wireless_commands::enable_tcpip, State{}, Text{"serial"}, Port{"port"}),
      async_command("discover_wireless_devices", adb::wireless_commands::discover_wireless_devices, State{}),

      // scrcpy sessions
      async_command("detect_engine", engine_commands::detect_engine, State{}),
      async_command("get_engine_info", engine_commands::get_engine_info, State{}),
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
  return table;
}

}  // namespace velmaro
