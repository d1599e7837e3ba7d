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

#include "core/app_lifecycle.h"
#include "core/async_runtime.h"
#include "core/commands/dispatch.h"
#include "core/engine_log.h"
#include "core/state/managed_state.h"
#include "platform/single_instance.h"
#include "shell/gtk_shell.h"

namespace velmaro::shell {

WindowOptions main_window_options() {
  WindowOptions main;
  main.label = std::string(kMainWindowLabel);
  main.url = "index.html";
  main.title = "Velmaro";
  main.width = 1360;
  main.height = 860;
  main.min_width = 1100;
  main.min_height = 740;
  return main;
}

namespace {

std::string current_dir() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : cwd.string();
}

}  // namespace

int run_app(int argc, char** argv, AppParts app) {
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

  GtkShellOptions options;
  options.automation = automation;
  options.web_data_dir = std::filesystem::path(g_get_user_data_dir()) / "Velmaro" / "webview";
  options.web_cache_dir = std::filesystem::path(g_get_user_cache_dir()) / "Velmaro" / "webview";
  auto shell = std::make_shared<GtkShell>(options);
  exit_signal.shell = shell.get();
  if (exit_signal.pending) shell->request_exit(0);
  ManagedState& registry = *app.registry;
  registry.set_app(shell);

  DispatchContext dispatch{&registry, async_runtime().executor(), app.commands};

  AppLifecycle lifecycle(*shell, app.tray_notice_flag, std::move(app.shutdown));

  ShellHooks hooks;
  hooks.command = [&dispatch](CommandRequest request) { invoke_dispatch(std::move(request), dispatch); };
  hooks.listening = [&](const std::string& label, const std::string& event) {
    if (label == kMainWindowLabel && event == kEngineLogEvent) app.main_listens_to_log();
  };
  hooks.close_requested = [&lifecycle](std::string_view label) { return lifecycle.on_close_requested(label); };
  hooks.destroyed = [&lifecycle](std::string_view label) { lifecycle.on_window_destroyed(label); };
  hooks.exit_requested = [&lifecycle](int code) { lifecycle.on_exit_requested(code); };
  hooks.tray_menu = [&lifecycle](std::string_view id) { lifecycle.on_tray_menu_event(id); };
  shell->set_hooks(std::move(hooks));

  auto opened = shell->open_window(main_window_options());
  if (!opened) {
    std::cerr << "error while building Velmaro: " << opened.error().display() << "\n";
    return 1;
  }

  // The setup step, once the loop runs.
  bool setup_failed = false;
  shell->post([&] {
    app.setup(shell);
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
