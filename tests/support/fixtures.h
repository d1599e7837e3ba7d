#pragma once

// Where the fake programs of tests/fixtures/ are, and small helpers to give
// them a scenario and read what they journalled.
//
//   TempDir dir;
//   FakeAdb adb(dir, {{"devices", {{{"serial", "R58M123"}}}}});
//   ScopedEnv env(adb.env());            // the code under test inherits it
//   ... run the code with adb path fake_adb() ...
//   EXPECT_EQ(adb.argvs()[0], (Argv{"devices", "-l"}));

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/paths.h"

namespace velmaro::testing {

using Argv = std::vector<std::string>;
using EnvVars = std::vector<std::pair<std::string, std::string>>;

// build/tests/fixtures/bin, holding adb, scrcpy and tailscale.
std::filesystem::path fake_bin_dir();
std::filesystem::path fake_adb();
std::filesystem::path fake_scrcpy();
std::filesystem::path fake_tailscale();

// The text of a /proc file such as "/proc/42/cmdline"; empty when the
// process has gone, also half way through the read (a stream throws there).
std::string read_proc_text(const std::filesystem::path& file);

// Every line of a journal file as JSON, in order; none for a missing file.
// A line that is not JSON fails the current test.
std::vector<nlohmann::json> read_journal(const std::filesystem::path& file);

// Sets variables for the life of the object and restores what was there.
class ScopedEnv {
 public:
  explicit ScopedEnv(const EnvVars& vars);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A fake adb with its own scenario file, journal and state folder under `dir`.
class FakeAdb {
 public:
  FakeAdb(const TempDir& dir, const nlohmann::json& scenario, const std::string& name = "adb");

  // Rewrites the scenario; the server state and rule counters stay.
  void set_scenario(const nlohmann::json& scenario) const;

  // FAKE_ADB_SCENARIO, FAKE_ADB_JOURNAL, FAKE_ADB_STATE_DIR.
  EnvVars env() const;

  // The adb calls (their argv without the program) and the device tools run
  // by device shells (their argv, the tool first), in the order they started.
  std::vector<Argv> argvs() const;
  std::vector<Argv> device_argvs(const std::string& serial = "") const;
  std::vector<nlohmann::json> journal() const { return read_journal(journal_file); }

  // A device's root folder, where its files live (created by its first call).
  std::filesystem::path device_root(const std::string& serial) const;

  std::filesystem::path scenario_file;
  std::filesystem::path journal_file;
  std::filesystem::path state_dir;
};

// A fake scrcpy scenario and journal under `dir`.
class FakeScrcpy {
 public:
  FakeScrcpy(const TempDir& dir, const nlohmann::json& scenario, const std::string& name = "scrcpy");

  // FAKE_SCRCPY_SCENARIO, FAKE_SCRCPY_JOURNAL.
  EnvVars env() const;
  std::vector<nlohmann::json> journal() const { return read_journal(journal_file); }
  // The journal lines of one event ("start", "window", "signal", "exit").
  std::vector<nlohmann::json> events(const std::string& event) const;

  std::filesystem::path scenario_file;
  std::filesystem::path journal_file;
};

// A fake Tailscale status report under `dir` (raw text, so that broken
// reports can be given too).
class FakeTailscale {
 public:
  FakeTailscale(const TempDir& dir, const std::string& report, int exit_code = 0, const std::string& stderr_text = "");

  // FAKE_TAILSCALE_STATUS, FAKE_TAILSCALE_EXIT, FAKE_TAILSCALE_STDERR, FAKE_TAILSCALE_JOURNAL.
  EnvVars env() const;
  std::vector<Argv> argvs() const;

  std::filesystem::path status_file;
  std::filesystem::path journal_file;
  int exit_code;
  std::string stderr_text;
};

}  // namespace velmaro::testing
