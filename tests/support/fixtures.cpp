/*
 * Gives tests the paths of the fake tools and the means to steer them and read back what they did.
 * A fake object writes its scenario or report file when it is built, and `env()` names that file
 * and the journal in variables. Those variables have to be set, for example by ScopedEnv, before
 * the tool is started. Afterwards the journal is read anew on each query and filtered by kind,
 * serial or event.
 */
#include "support/fixtures.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

namespace velmaro::testing {

namespace fs = std::filesystem;
using nlohmann::json;

fs::path fake_bin_dir() { return binary_dir() / "tests" / "fixtures" / "bin"; }
fs::path fake_adb() { return fake_bin_dir() / "adb"; }
fs::path fake_scrcpy() { return fake_bin_dir() / "scrcpy"; }
fs::path fake_tailscale() { return fake_bin_dir() / "tailscale"; }

std::string read_proc_text(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buf[4096];
  ssize_t n = 0;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  // A failed read drops the part already gathered, so the caller gets the whole text or nothing.
  return n < 0 ? std::string() : text;
}

std::vector<json> read_journal(const fs::path& file) {
  std::vector<json> lines;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    // With exceptions off, a bad line comes back as a discarded value, so it can be reported and
    // the lines after it are still read.
    json entry = json::parse(line, nullptr, false);
    if (entry.is_discarded()) {
      ADD_FAILURE() << "journal " << file << " holds a line that is not JSON: " << line;
      continue;
    }
    lines.push_back(std::move(entry));
  }
  return lines;
}

ScopedEnv::ScopedEnv(const EnvVars& vars) {
  for (const auto& [name, value] : vars) {
    const char* old = std::getenv(name.c_str());
    // Copied into a string before `setenv`, which may make the pointer from `getenv` stale. An
    // unset variable is kept as `nullopt`, apart from one set to empty text.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
}

ScopedEnv::~ScopedEnv() {
  // Undone in reverse so that a name given twice ends as it began. With A unset and the list A=1,
  // A=2, the saved values are none and "1"; going backwards sets A to "1" and then unsets it.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      ::unsetenv(it->first.c_str());
    }
  }
}

namespace {

// An empty `kind` or `serial` turns that filter off. A line that passes must have an `argv` of
// strings, as `at` and `get` throw otherwise.
std::vector<Argv> argvs_of(const std::vector<json>& lines, const std::string& kind, const std::string& serial) {
  std::vector<Argv> out;
  for (const auto& line : lines) {
    if (!kind.empty() && line.value("kind", "") != kind) continue;
    if (!serial.empty() && line.value("serial", "") != serial) continue;
    out.push_back(line.at("argv").get<Argv>());
  }
  return out;
}

}  // namespace

// The file names start with `name`, so several fakes can share one folder if their names differ.
FakeAdb::FakeAdb(const TempDir& dir, const json& scenario, const std::string& name)
    : scenario_file(dir / (name + "-scenario.json")),
      journal_file(dir / (name + "-journal.jsonl")),
      state_dir(dir / (name + "-state")) {
  set_scenario(scenario);
}

// The path stays the same, so an environment taken from `env()` earlier still points to the new
// scenario.
void FakeAdb::set_scenario(const json& scenario) const { write_file(scenario_file, scenario.dump(2)); }

EnvVars FakeAdb::env() const {
  return {{"FAKE_ADB_SCENARIO", scenario_file.string()},
          {"FAKE_ADB_JOURNAL", journal_file.string()},
          {"FAKE_ADB_STATE_DIR", state_dir.string()}};
}

std::vector<Argv> FakeAdb::argvs() const { return argvs_of(journal(), "adb", ""); }

std::vector<Argv> FakeAdb::device_argvs(const std::string& serial) const {
  return argvs_of(journal(), "device", serial);
}

fs::path FakeAdb::device_root(const std::string& serial) const {
  std::string safe;
  // Characters outside letters, digits, dot, underscore and hyphen become underscores, so
  // "ab:5555" gives the folder "ab_5555" and a slash cannot add a level. The cast matters because
  // `isalnum` is undefined for negative values.
  for (char c : serial) safe += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-') ? c : '_';
  return state_dir / "devices" / (safe.empty() ? "_" : safe);
}

FakeScrcpy::FakeScrcpy(const TempDir& dir, const json& scenario, const std::string& name)
    : scenario_file(dir / (name + "-scenario.json")), journal_file(dir / (name + "-journal.jsonl")) {
  write_file(scenario_file, scenario.dump(2));
}

EnvVars FakeScrcpy::env() const {
  return {{"FAKE_SCRCPY_SCENARIO", scenario_file.string()}, {"FAKE_SCRCPY_JOURNAL", journal_file.string()}};
}

std::vector<json> FakeScrcpy::events(const std::string& event) const {
  std::vector<json> out;
  // `journal()` returns a fresh vector that lives as long as the loop, so its lines can be moved
  // out.
  for (auto& line : journal()) {
    if (line.value("event", "") == event) out.push_back(std::move(line));
  }
  return out;
}

FakeTailscale::FakeTailscale(const TempDir& dir, const std::string& report, int exit_code,
                             const std::string& stderr_text)
    : status_file(dir / "tailscale-status.json"),
      journal_file(dir / "tailscale-journal.jsonl"),
      exit_code(exit_code),
      stderr_text(stderr_text) {
  // Written as it is, with no JSON check. The file names are fixed, so another one built on the
  // same folder replaces this report.
  write_file(status_file, report);
}

EnvVars FakeTailscale::env() const {
  // Reads the public members at the time of the call; a later change to `exit_code` or
  // `stderr_text` needs a new `env()`.
  return {{"FAKE_TAILSCALE_STATUS", status_file.string()},
          {"FAKE_TAILSCALE_EXIT", std::to_string(exit_code)},
          {"FAKE_TAILSCALE_STDERR", stderr_text},
          {"FAKE_TAILSCALE_JOURNAL", journal_file.string()}};
}

// Both filters are off, so every journal line counts as a call.
std::vector<Argv> FakeTailscale::argvs() const { return argvs_of(read_journal(journal_file), "", ""); }

}  // namespace velmaro::testing
