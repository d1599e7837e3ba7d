#include "app/command_table.h"
#include "app/program.h"
#include "core/heap_limits.h"
#include "core/state/managed_state.h"
#include "shell/run_app.h"

// Wires the app to the GTK shell.
int main(int argc, char** argv) {
  using namespace velmaro;
  limit_heap_growth();
  app::Program program(managed_state());
  shell::AppParts parts;
  parts.registry = &managed_state();
  parts.commands = &app::command_table();
  parts.start = [&program](AppHandle shell) { program.start(std::move(shell)); };
  parts.ready = [&program] { return program.ready(); };
  parts.main_listens_to_log = [&program] { program.main_listens_to_log(); };
  parts.tray_notice_flag = [&program] { return program.tray_notice_flag(); };
  parts.shutdown = program.shutdown_steps();
  return shell::run_app(argc, argv, std::move(parts));
}
