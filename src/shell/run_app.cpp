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
#include "core/startup_trace.h"
#include "core/state/managed_state.h"
#include "core/window_kinds.h"
#include "platform/single_instance.h"
#include "shell/gtk_shell.h"

namespace velmaro::shell {

WindowOptions main_window_options() { return window_options(WindowKindId::Main, "", "Velmaro"); }

namespace {

std::string current_dir() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : cwd.string();
}

// SIGTERM and SIGINT take the same way out as the tray's "Quit". Installed
// first, so a signal during start-up is not the default death; GLib runs the
// handler from the main loop, once the shell exists.
class ExitSignals {
 public:
  ExitSignals()
      : term_(g_unix_signal_add(SIGTERM, &ExitSignals::on_signal, this)),
        int_(g_unix_signal_add(SIGINT, &ExitSignals::on_signal, this)) {}
  ~ExitSignals() {
    g_source_remove(term_);
    g_source_remove(int_);
  }
  ExitSignals(const ExitSignals&) = delete;
  ExitSignals& operator=(const ExitSignals&) = delete;

  // A signal that came before the shell existed is passed on now.
  void attach(GtkShell* shell) {
    shell_ = shell;
    if (shell_ && pending_) shell_->request_exit(0);
  }

 private:
  static gboolean on_signal(gpointer data) {
    auto* self = static_cast<ExitSignals*>(data);
    if (self->shell_) {
      self->shell_->request_exit(0);
    } else {
      self->pending_ = true;
    }
    return G_SOURCE_CONTINUE;
  }

  GtkShell* shell_ = nullptr;
  bool pending_ = false;
  guint term_;
  guint int_;
};

struct LaunchArgs {
  std::vector<std::string> args;
  bool automation = false;
};

LaunchArgs read_launch_args(int argc, char** argv) {
  LaunchArgs launch;
  for (int i = 1; i < argc; ++i) {
    launch.args.emplace_back(argv[i]);
    if (launch.args.back() == "--automation") launch.automation = true;
  }
  return launch;
}

// One instance per user: a second launch hands over and ends. Without a
// usable guard the program runs on unguarded.
struct InstanceClaim {
  bool handed_over = false;
  std::optional<platform::SingleInstance> guard;
};

InstanceClaim claim_single_instance(const LaunchArgs& launch) {
  InstanceClaim claim;
  auto dir = platform::SingleInstance::default_dir();
  if (!dir) {
    std::cerr << "Velmaro: single-instance guard unavailable: " << dir.error().display() << "\n";
    return claim;
  }
  auto acquired = platform::SingleInstance::acquire(*dir, platform::SecondLaunch{launch.args, current_dir()});
  if (!acquired) {
    std::cerr << "Velmaro: single-instance guard unavailable: " << acquired.error().display() << "\n";
  } else if (acquired->role() == platform::SingleInstance::Role::Secondary) {
    claim.handed_over = true;
  } else {
    claim.guard.emplace(std::move(*acquired));
  }
  return claim;
}

// GTK takes its own options from the command line; none of ours reach it.
bool init_gtk(char* program) {
  int gtk_argc = 1;
  char* gtk_argv_storage[] = {program, nullptr};
  char** gtk_argv = gtk_argv_storage;
  return gtk_init_check(&gtk_argc, &gtk_argv);
}

std::shared_ptr<GtkShell> make_shell(bool automation, std::shared_ptr<WindowSystem> windows) {
  GtkShellOptions options;
  options.automation = automation;
  options.system_tray_exists = [windows] { return windows && windows->system_tray_exists(); };
  options.web_data_dir = std::filesystem::path(g_get_user_data_dir()) / "Velmaro" / "webview";
  options.web_cache_dir = std::filesystem::path(g_get_user_cache_dir()) / "Velmaro" / "webview";
  return std::make_shared<GtkShell>(options);
}

ShellHooks make_hooks(const DispatchContext& dispatch, AppLifecycle& lifecycle, AppParts& app) {
  ShellHooks hooks;
  hooks.command = [&dispatch](CommandRequest request) { invoke_dispatch(std::move(request), dispatch); };
  hooks.listening = [&app](const std::string& label, const std::string& event) {
    if (label == kMainWindowLabel && event == kEngineLogEvent) app.main_listens_to_log();
  };
  hooks.close_requested = [&lifecycle](std::string_view label) { return lifecycle.on_close_requested(label); };
  hooks.destroyed = [&lifecycle](std::string_view label) { lifecycle.on_window_destroyed(label); };
  hooks.shown_changed = [&app](std::string_view label, bool shown) {
    if (label == kMainWindowLabel && app.main_window_shown) app.main_window_shown(shown);
  };
  hooks.exit_requested = [&lifecycle](int code) { lifecycle.on_exit_requested(code); };
  hooks.tray_menu = [&lifecycle](std::string_view id) { lifecycle.on_tray_menu_event(id); };
  hooks.around_dialog = app.around_dialog;
  return hooks;
}

// Later launches bring the main window forward; their arguments and folder are
// ignored, only their arrival counts.
class SecondLaunchWatch {
 public:
  SecondLaunchWatch(platform::SingleInstance* instance, AppLifecycle& lifecycle) : instance_(instance), lifecycle_(lifecycle) {
    if (!instance_ || instance_->listen_fd() < 0) return;
    source_ = g_unix_fd_add(instance_->listen_fd(), G_IO_IN, &SecondLaunchWatch::on_launch, this);
  }
  ~SecondLaunchWatch() {
    if (source_) g_source_remove(source_);
  }
  SecondLaunchWatch(const SecondLaunchWatch&) = delete;
  SecondLaunchWatch& operator=(const SecondLaunchWatch&) = delete;

 private:
  static gboolean on_launch(gint, GIOCondition, gpointer data) {
    auto* self = static_cast<SecondLaunchWatch*>(data);
    if (self->instance_->accept_launch(500)) self->lifecycle_.on_second_instance();
    return G_SOURCE_CONTINUE;
  }

  platform::SingleInstance* instance_;
  AppLifecycle& lifecycle_;
  guint source_ = 0;
};

}  // namespace

int run_app(int argc, char** argv, AppParts app) {
  trace_startup("main");
  ExitSignals exit_signals;
  const LaunchArgs launch = read_launch_args(argc, argv);
  InstanceClaim instance = claim_single_instance(launch);
  if (instance.handed_over) return 0;
  if (!init_gtk(argv[0])) {
    std::cerr << "error while building Velmaro: cannot open the display\n";
    return 1;
  }
  trace_startup("gtk initialised");

  // After GTK: the window system's X error handler then passes GTK's errors on to GTK's.
  std::shared_ptr<WindowSystem> windows = app.open_window_system ? app.open_window_system() : nullptr;
  auto shell = make_shell(launch.automation, windows);
  trace_startup("shell made");
  exit_signals.attach(shell.get());
  // The page first: its web process starts at once and loads while the app
  // starts. Nothing the page sends is read before the loop runs, by which time
  // the hooks below are set.
  if (auto opened = shell->open_window(main_window_options()); !opened) {
    std::cerr << "error while building Velmaro: " << opened.error().display() << "\n";
    return 1;
  }
  trace_startup("main window opened");
  app.registry->set_app(shell);
  if (app.start) app.start(shell, windows);
  trace_startup("app started");

  DispatchContext dispatch{app.registry, async_runtime().executor(), app.commands, app.ready};
  AppLifecycle lifecycle(*shell, app.tray_notice_flag, std::move(app.shutdown));
  shell->set_hooks(make_hooks(dispatch, lifecycle, app));

  // The tray, once the loop runs.
  bool setup_failed = false;
  shell->post([&] {
    if (!shell->create_tray()) {
      std::cerr << "Velmaro: the tray icon could not be created\n";
      setup_failed = true;
      shell->request_exit(1);
    }
    trace_startup("tray created");
  });

  int code = 0;
  {
    SecondLaunchWatch second_launches(instance.guard ? &*instance.guard : nullptr, lifecycle);
    code = shell->run();
  }
  exit_signals.attach(nullptr);
  shutdown_async_runtime();
  app.registry->clear();
  shell.reset();
  return setup_failed ? 1 : code;
}

}  // namespace velmaro::shell
