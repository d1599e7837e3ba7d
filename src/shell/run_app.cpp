#include "shell/run_app.h"

#include <glib-unix.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adb/device_watcher.h"
#include "core/app_lifecycle.h"
#include "core/async_runtime.h"
#include "core/app_state.h"
#include "core/commands/dispatch.h"
#include "core/state/managed_state.h"
#include "core/window_kinds.h"
#include "platform/single_instance.h"
#include "sessions/session_exit.h"
#include "sessions/toolbars/fullscreen_escape.h"
#include "sessions/toolbars/toolbar_manager.h"
#include "shell/gtk_shell.h"

namespace velmaro::shell {

WindowOptions main_window_options() { return window_options(WindowKindId::Main, "", "Velmaro"); }

namespace {

std::string current_dir() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : cwd.string();
}

}  // namespace

int run_app(int argc, char** argv, WindowSystemFactory open_window_system) {
  // SIGTERM and SIGINT take the same way out as the tray's "Quit". Installed
  // first, so a signal during start-up is not the default death; GLib runs
  // the handler from the main loop, once the shell exists.
  struct ExitSignal {
    GtkShell* shell = nullptr;
    bool pending = false;
  } exit_signal;
  auto on_signal = +[](gpointer data) -> gboolean {
    auto* s = static_cast<ExitSignal*>(data);
    if (s->shell) {
      s->shell->request_exit(0);
    } else {
      s->pending = true;
    }
    return G_SOURCE_CONTINUE;
  };
  guint term_source = g_unix_signal_add(SIGTERM, on_signal, &exit_signal);
  guint int_source = g_unix_signal_add(SIGINT, on_signal, &exit_signal);
  struct RemoveSources {
    guint a, b;
    ~RemoveSources() {
      g_source_remove(a);
      g_source_remove(b);
    }
  } remove_sources{term_source, int_source};

  bool automation = false;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    args.emplace_back(argv[i]);
    if (args.back() == "--automation") automation = true;
  }

  // 1. One instance per user: a second launch hands over and ends.
  std::optional<SingleInstance> instance;
  if (auto dir = SingleInstance::default_dir()) {
    auto acquired = SingleInstance::acquire(*dir, SecondLaunch{args, current_dir()});
    if (acquired && acquired->role() == SingleInstance::Role::Secondary) return 0;
    if (acquired) {
      instance.emplace(std::move(*acquired));
    } else {
      std::cerr << "Velmaro: single-instance guard unavailable: " << acquired.error().display() << "\n";
    }
  } else {
    std::cerr << "Velmaro: single-instance guard unavailable: " << dir.error().display() << "\n";
  }

  // GTK takes its own options from the command line; none of ours reach it.
  int gtk_argc = 1;
  char* gtk_argv_storage[] = {argv[0], nullptr};
  char** gtk_argv = gtk_argv_storage;
  if (!gtk_init_check(&gtk_argc, &gtk_argv)) {
    std::cerr << "error while building Velmaro: cannot open the display\n";
    return 1;
  }

  // After GTK: its X error handler is then the one ours hands other errors to.
  std::shared_ptr<WindowSystem> windows = open_window_system ? open_window_system() : nullptr;

  GtkShellOptions options;
  options.automation = automation;
  options.system_tray_exists = [windows] { return windows && windows->system_tray_exists(); };
  options.web_data_dir = std::filesystem::path(g_get_user_data_dir()) / "Velmaro" / "webview";
  options.web_cache_dir = std::filesystem::path(g_get_user_cache_dir()) / "Velmaro" / "webview";
  auto shell = std::make_shared<GtkShell>(options);
  exit_signal.shell = shell.get();
  if (exit_signal.pending) shell->request_exit(0);
  ManagedState& registry = managed_state();
  registry.set_app(shell);

  DispatchContext dispatch{&registry, async_runtime().executor(), nullptr};

  auto tray_flag = [&registry]() -> std::atomic<bool>* {
    auto state = registry.find<AppState>();
    return state ? &state->tray_notice_shown : nullptr;
  };
  // Each step finds its part at exit time; a part that never registered is skipped.
  ShutdownSteps steps;
  steps.close_all_toolbars = [&registry] {
    auto state = registry.find<AppState>();
    if (!state || !state->toolbars) return;
    close_all_toolbars(*state->toolbars);
    join_toolbar_watchers(*state->toolbars);
  };
  steps.shutdown_adb_on_exit = [&registry] {
    auto state = registry.find<AppState>();
    if (!state || !state->devices) return;
    // Blocks the UI thread while the sessions stop and adb's server ends; the
    // runtime's threads do the work.
    std::function<boost::asio::awaitable<std::size_t>()> stop_sessions;
    if (auto sessions = state->sessions) stop_sessions = [sessions] { return stop_all_and_wait(sessions); };
    try {
      async_runtime().block_on(adb::shutdown_adb_on_exit(std::move(stop_sessions), state->devices));
    } catch (const std::exception& e) {
      std::cerr << "Velmaro: the exit step failed: " << e.what() << "\n";
    }
  };
  AppLifecycle lifecycle(*shell, tray_flag, std::move(steps));

  bool main_listens_to_log = false;
  ShellHooks hooks;
  hooks.command = [&dispatch](CommandRequest request) { invoke_dispatch(std::move(request), dispatch); };
  hooks.listening = [&](const std::string& label, const std::string& event) {
    if (label != kMainWindowLabel || event != kEngineLogEvent) return;
    main_listens_to_log = true;
    if (auto state = registry.find<AppState>()) state->logger->page_listening();
  };
  hooks.close_requested = [&lifecycle](std::string_view label) { return lifecycle.on_close_requested(label); };
  hooks.destroyed = [&lifecycle](std::string_view label) { lifecycle.on_window_destroyed(label); };
  hooks.exit_requested = [&lifecycle](int code) { lifecycle.on_exit_requested(code); };
  hooks.tray_menu = [&lifecycle](std::string_view id) { lifecycle.on_tray_menu_event(id); };
  // No side toolbar stays on top of a native dialog.
  hooks.around_dialog = [shell = shell.get()]() -> std::function<void()> {
    auto lowered = hide_toolbars_for_dialog(*shell);
    return [shell, lowered] { restore_toolbars_after_dialog(*shell, lowered); };
  };
  shell->set_hooks(std::move(hooks));

  auto opened = shell->open_window(main_window_options());
  if (!opened) {
    std::cerr << "error while building Velmaro: " << opened.error().display() << "\n";
    return 1;
  }

  // The setup step, once the loop runs.
  bool setup_failed = false;
  shell->post([&] {
    auto state = create_app_state(shell, windows);
    adb::start_device_watcher(state->devices, async_runtime().executor());
    registry.manage(state);
    start_fullscreen_escape_watcher(state->windows, state->sessions, state->toolbars);
    if (main_listens_to_log) state->logger->page_listening();
    if (!shell->create_tray()) {
      std::cerr << "Velmaro: the tray icon could not be created\n";
      setup_failed = true;
      shell->request_exit(1);
    }
  });

  guint instance_source = 0;
  struct InstanceWatch {
    SingleInstance* instance;
    AppLifecycle* lifecycle;
  } watch{instance ? &*instance : nullptr, &lifecycle};
  if (instance && instance->listen_fd() >= 0) {
    instance_source = g_unix_fd_add(
        instance->listen_fd(), G_IO_IN,
        [](gint, GIOCondition, gpointer data) -> gboolean {
          auto* w = static_cast<InstanceWatch*>(data);
          // The launch's arguments and folder are ignored; only its arrival counts.
          if (w->instance->accept_launch(500)) w->lifecycle->on_second_instance();
          return G_SOURCE_CONTINUE;
        },
        &watch);
  }

  const int code = shell->run();

  if (instance_source) g_source_remove(instance_source);
  exit_signal.shell = nullptr;
  shutdown_async_runtime();
  registry.clear();
  shell.reset();
  return setup_failed ? 1 : code;
}

}  // namespace velmaro::shell
