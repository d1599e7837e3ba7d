/*
 * Starts the application state in a temporary home and checks the config file and the log entries
 * that result, once with no config and once with a broken one. TempHome has to exist before
 * create_app_state, which reads and writes the config under it. Log entries are held back until
 * start_up_log reports the page as listening, so they must be read through that helper.
 */
#include "app/app_state.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "config/config_store.h"
#include "support/recording_shell.h"
#include "support/temp_home.h"

namespace velmaro {
namespace {

// The engine-log entries the main page receives once it listens.
std::vector<nlohmann::json> start_up_log(testing::RecordingShell& shell, AppState& state) {
  state.logger->page_listening();
  std::vector<nlohmann::json> out;
  for (const auto& e : shell.events_named("engine-log")) out.push_back(nlohmann::json::parse(e.payload));
  return out;
}

TEST(AppStateTest, FirstStartWritesDefaultsWithoutAConfigWarning) {
  testing::TempHome home;
  auto shell = std::make_shared<testing::RecordingShell>();
  auto state = create_app_state(shell);

  EXPECT_EQ(state->app, shell);
  ASSERT_TRUE(state->config);
  EXPECT_EQ(state->config->path(), home.config_dir() / "config.json");
  EXPECT_TRUE(std::filesystem::exists(home.config_dir() / "config.json"));
  EXPECT_FALSE(state->tray_notice_shown);
  EXPECT_FALSE(state->admin_verified);
  for (const auto& entry : start_up_log(*shell, *state)) EXPECT_NE(entry["scope"], "config") << entry.dump();
}

TEST(AppStateTest, ACorruptFileIsTheFirstEntryOfTheLog) {
  testing::TempHome home;
  std::filesystem::create_directories(home.config_dir());
  // The text ends right after the colon, where a value is due, hence the "EOF while parsing a
  // value" below.
  testing::write_file(home.config_dir() / "config.json", "{\"theme\":");
  auto shell = std::make_shared<testing::RecordingShell>();
  auto state = create_app_state(shell);

  // Held until the page listens, so the warning is not lost at start.
  EXPECT_TRUE(shell->events_named("engine-log").empty());
  auto log = start_up_log(*shell, *state);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0]["id"], 1);
  EXPECT_EQ(log[0]["level"], "warn");
  EXPECT_EQ(log[0]["scope"], "config");
  // rfind with position 0 tests the start of the message, leaving the rest of the wording free.
  EXPECT_EQ(log[0]["message"].get<std::string>().rfind("Config could not be parsed (EOF while parsing a value", 0), 0u)
      << log[0].dump();
  EXPECT_FALSE(state->admin_verified);
}

}  // namespace
}  // namespace velmaro
