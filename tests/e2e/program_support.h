#pragma once

// Starting, watching and ending the real program in end-to-end tests.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>

#include "support/fixtures.h"
#include "support/webdriver_session.h"
#include "../shell/gui_support.h"

namespace velmaro::testing {

using namespace std::chrono_literals;

// The program started directly, as from a desktop menu.
inline pid_t launch(const WebDriverSession::Environment& overrides, std::vector<std::string> args = {}) {
  std::vector<std::string> env_text = environment_with(overrides);
  std::vector<char*> envp = envp_of(env_text);
  args.insert(args.begin(), VELMARO_PROGRAM);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execve(VELMARO_PROGRAM, argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

// The exit status of `pid`, or none when it is still running after `limit`.
inline std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    // Keeps the test's own bus services answering meanwhile.
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(10ms);
  }
}

inline std::set<pid_t> children_of(pid_t pid) {
  std::set<pid_t> out;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "children");
    pid_t child = 0;
    while (in >> child) out.insert(child);
  }
  return out;
}

// Gone, or dead and waiting to be reaped by whoever adopted it.
inline bool process_gone(pid_t pid) {
  const std::string text = read_proc_text("/proc/" + std::to_string(pid) + "/stat");
  auto close = text.rfind(')');
  return close == std::string::npos || text.substr(close + 2, 1) == "Z" || text.substr(close + 2, 1) == "X";
}

inline bool all_gone(const std::set<pid_t>& pids, std::chrono::milliseconds limit) {
  return spin_until(
      [&] {
        for (pid_t p : pids)
          if (!process_gone(p)) return false;
        return true;
      },
      limit);
}

// The program is up once its web processes run.
inline bool wait_started(pid_t pid) {
  return spin_until([&] { return children_of(pid).size() >= 2; }, 30s);
}

// The program's main page is up with its bridge (a program may take 30 s to start here).
inline bool page_ready(WebDriverSession& session) {
  return session.wait_for("return typeof window.velmaroShell === 'object' && document.readyState === 'complete'",
                          std::chrono::seconds(30)) == true;
}

inline std::string invoke_script(const std::string& cmd, const std::string& args_json) {
  return "const done = arguments[arguments.length - 1];"
         "window.velmaroShell.invoke('" + cmd + "', " + args_json +
         ").then(v => done({ok: v}), e => done({error: e}));";
}

// The program that WebKitWebDriver started for this test: the one whose
// environment holds this test's runtime folder.
inline std::optional<pid_t> driven_program(const std::string& runtime_dir) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code e2;
    if (std::filesystem::read_symlink(entry.path() / "exe", e2) != std::filesystem::path(VELMARO_PROGRAM)) continue;
    std::ifstream in(entry.path() / "environ");
    std::string env((std::istreambuf_iterator<char>(in)), {});
    if (env.find("XDG_RUNTIME_DIR=" + runtime_dir + std::string(1, '\0')) != std::string::npos) return std::stoi(name);
  }
  return std::nullopt;
}

}  // namespace velmaro::testing
