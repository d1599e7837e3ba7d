/*
 * Sends configuration commands through a CommandHarness and compares the reply, the configuration
 * the store holds, the saved file and the recorded shell events. A test usually takes a snapshot
 * with `stored()`, edits that copy, sends it whole with `update` and takes a new snapshot. The
 * order of events matters as much as their content: an accepted update is announced before its
 * reply.
 */
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "config/admin_password.h"
#include "config/config_store.h"
#include "core/commands/replies.h"
#include "support/command_harness.h"

namespace velmaro {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::error_json;

// Overrides the credential file setting for the object's lifetime. The destructor puts back
// kInitialAdminCredentialFile, not whatever was set before, so an inner instance would end an
// outer one's override early.
struct NoInstalledCredential {
  NoInstalledCredential() { set_initial_admin_credential_file(""); }
  ~NoInstalledCredential() { set_initial_admin_credential_file(kInitialAdminCredentialFile); }
};

// Equal as JSON values.
nlohmann::json as_json(const std::string& text) { return nlohmann::json::parse(text); }
nlohmann::json as_json(const AppConfig& config) { return as_json(app_config_to_json(config)); }

class ConfigCommandsTest : public ::testing::Test {
 protected:
  AppConfig stored() { return config_snapshot(*h.state->config); }
  fs::path file() { return h.state->config->path(); }

  // app_config_to_json already yields JSON text, so it is spliced in as an object, not quoted as a
  // string. Fields a test left alone go back with their stored values.
  CommandHarness::Reply update(const AppConfig& config) {
    return h.call("update_config", R"({"config":)" + app_config_to_json(config) + "}");
  }
  std::size_t announcements() { return h.shell->events_named("config-updated").size(); }

  // Declared before the harness, so it is constructed first and destroyed last: the harness starts
  // and ends with the override in place.
  NoInstalledCredential no_credential;
  CommandHarness h;
};

TEST_F(ConfigCommandsTest, GetConfigAndItsPath) {
  auto config = h.call("get_config", "{}");
  ASSERT_TRUE(config.ok);
  EXPECT_EQ(config.json, to_reply_json(stored()));
  EXPECT_EQ(config.json, app_config_to_json(stored()));

  auto path = h.call("get_config_path", R"({"ignored":true})");
  EXPECT_EQ(path.json, to_reply_json((h.home.config_dir() / "config.json").string()));
}

TEST_F(ConfigCommandsTest, PathIsAnsweredWhileTheLockIsHeld) {
  std::promise<void> inside, release;
  // The thread stays inside the mutate callback until `release` is set, which happens only after
  // the command has returned. If get_config_path waited for the same lock, the test would hang
  // instead of failing an expectation.
  std::thread holder([&] {
    (void)h.state->config->mutate([&](AppConfig&) {
      inside.set_value();
      release.get_future().wait();
    });
  });
  // Without this wait the command could run before the callback is entered, and the test would
  // prove nothing.
  inside.get_future().wait();
  auto path = h.call("get_config_path", "{}");
  release.set_value();
  holder.join();
  EXPECT_TRUE(path.ok);
  EXPECT_EQ(path.json, to_reply_json(file().string()));
}

TEST_F(ConfigCommandsTest, UpdateStoresSavesAndAnnouncesBeforeReplying) {
  AppConfig next = stored();
  next.theme = Theme::Light;
  auto reply = update(next);
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(as_json(reply.json), as_json(next));
  EXPECT_EQ(as_json(stored()), as_json(next));
  EXPECT_EQ(as_json(testing::read_file(file())), as_json(next));
  ASSERT_EQ(reply.events_before.size(), 1u);  // "config-updated" once, before the reply; no detection
  EXPECT_EQ(reply.events_before[0].name, "config-updated");
  EXPECT_EQ(reply.events_before[0].payload, reply.json);
}

TEST_F(ConfigCommandsTest, EngineSettingsRunTheDetectionAgainBeforeTheAnnouncement) {
  // Each row edits what the row before it stored. The last one therefore sends back the software
  // renderer and the missing scrcpy path unchanged: no engine setting differs, so nothing is
  // detected, yet the update is still announced.
  struct Case {
    const char* name;
    std::function<void(AppConfig&)> edit;
    bool detects;
  } cases[] = {
      {"theme only", [](AppConfig& c) { c.theme = Theme::Medium; }, false},
      {"kill adb on exit", [](AppConfig& c) { c.engine.kill_adb_on_exit = !c.engine.kill_adb_on_exit; }, true},
      {"adb path in other letter case",
       [](AppConfig& c) {
         // Needs adb_path to be set and to end in a lower-case letter: a path ending in `adb`
         // becomes one ending in `adB`, which counts as a changed engine. The cast matters because
         // toupper is undefined for a negative char.
         std::string path = *c.engine.adb_path;
         path.back() = static_cast<char>(std::toupper(static_cast<unsigned char>(path.back())));
         c.engine.adb_path = path;
       },
       true},
      {"scrcpy path dropped", [](AppConfig& c) { c.engine.scrcpy_path.reset(); }, true},
      {"renderer", [](AppConfig& c) { c.engine.renderer = RendererKind::Software; }, true},
      {"the same engine again", [](AppConfig&) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.shell->clear();
    AppConfig next = stored();
    c.edit(next);
    auto reply = update(next);
    ASSERT_TRUE(reply.ok) << reply.json;
    std::vector<std::string> names;
    for (const auto& event : reply.events_before) {
      // Log lines are left out, so the comparison checks only that engine-changed comes before
      // config-updated and that neither is repeated.
      if (event.name != "engine-log") names.push_back(event.name);
    }
    const std::vector<std::string> expected =
        c.detects ? std::vector<std::string>{"engine-changed", "config-updated"} : std::vector<std::string>{"config-updated"};
    EXPECT_EQ(names, expected);
  }
}

TEST_F(ConfigCommandsTest, UpdateRepliesTheNormalisedConfiguration) {
  AppConfig next = stored();
  next.active_preset_id.reset();
  auto reply = update(next);
  ASSERT_TRUE(reply.ok) << reply.json;
  // The reply is what was stored after normalising, not an echo: sent without an active preset, it
  // comes back with the default configuration's one.
  EXPECT_EQ(nlohmann::json::parse(reply.json)["activePresetId"], *default_app_config().active_preset_id);
}

TEST_F(ConfigCommandsTest, UpdateNeverTakesTheAdminFieldsFromTheInterface) {
  ASSERT_TRUE(h.call("change_admin_password", R"({"current":"","next":"pw"})").ok);
  const AppConfig with_password = stored();

  // Hash and salt stay; admin mode needs the verified password; in user mode
  // the hidden items stay; every other change is stored.
  AppConfig next = with_password;
  next.admin_password_hash = "";
  next.admin_password_salt = "";
  next.mode = AppMode::Admin;
  next.hidden_menu_items = {};
  next.language = "de";
  auto reply = update(next);
  ASSERT_TRUE(reply.ok) << reply.json;
  // Of the five edits sent, only the language is expected to land.
  AppConfig expected = with_password;
  expected.language = "de";
  EXPECT_EQ(as_json(stored()), as_json(expected));
  EXPECT_EQ(as_json(reply.json), as_json(expected));

  // Once verified, the same update enters admin mode, but the hidden items
  // still stay: the mode stored before the update was user.
  ASSERT_EQ(h.call("verify_admin_password", R"({"password":"pw"})").json, "true");
  ASSERT_TRUE(update(next).ok);
  EXPECT_EQ(stored().mode, AppMode::Admin);
  EXPECT_EQ(stored().hidden_menu_items, std::vector<std::string>{"relay"});
  EXPECT_EQ(stored().admin_password_hash, with_password.admin_password_hash);

  // In admin mode the interface's hidden items are taken.
  ASSERT_TRUE(update(next).ok);
  EXPECT_TRUE(stored().hidden_menu_items.empty());
}

TEST_F(ConfigCommandsTest, UnreadableArgumentChangesNothing) {
  const AppConfig before = stored();
  const std::string file_before = testing::read_file(file());
  // Each payload fails while the argument is read: `Dark` differs from a known theme only in
  // letter case, and 70000 is above 65535, the largest u16. The rows share one snapshot, so the
  // checks after the loop cover all the refusals.
  struct Case {
    std::string payload, error;
  } cases[] = {
      {R"({"config":{"theme":"Dark"}})",
       "invalid args `config` for command `update_config`: unknown variant `Dark`, expected one of `dark`, `light`, "
       "`system`, `medium`"},
      {R"({"config":{"tailscaleBridgePort":70000}})",
       "invalid args `config` for command `update_config`: invalid value: integer `70000`, expected u16"},
      {R"({"config":null})",
       "invalid args `config` for command `update_config`: invalid type: null, expected struct AppConfig"},
      {R"({})", "invalid args `config` for command `update_config`: command update_config missing required key config"},
  };
  for (const Case& c : cases) {
    auto reply = h.call("update_config", c.payload);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.json, error_json(c.error));
  }
  EXPECT_EQ(stored(), before);
  EXPECT_EQ(testing::read_file(file()), file_before);
  EXPECT_EQ(announcements(), 0u);
}

TEST_F(ConfigCommandsTest, FailedSaveIsTheReplyAndAnnouncesNothing) {
  // A directory stands where the save puts its temporary file, so opening that file for writing
  // fails even for root, which permission bits would not stop.
  fs::create_directory(file().string() + ".tmp");
  const AppConfig before = stored();
  AppConfig next = before;
  next.theme = Theme::System;
  auto reply = update(next);
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.json, error_json("I/O error: " + file().string() +
                                   ".tmp is not a regular file of yours (Is a directory); remove it so the "
                                   "configuration can be saved"));
  EXPECT_EQ(announcements(), 0u);
  EXPECT_EQ(stored(), before);
}

TEST_F(ConfigCommandsTest, RenameDeviceStoresTheAliasTrimmedOrRemovesIt) {
  // `aliases` is the whole map expected after the row, so the order counts: Pixel is added, Tab
  // joins it, a blank alias removes Pixel, null removes Tab, and a missing alias for a serial
  // without one succeeds and changes nothing.
  struct Case {
    std::string payload;
    std::map<std::string, std::string> aliases;
  } cases[] = {
      {R"({"serial":"emulator-5554","alias":"  Pixel  "})", {{"emulator-5554", "Pixel"}}},
      {R"({"serial":"R58M","alias":"Tab"})", {{"R58M", "Tab"}, {"emulator-5554", "Pixel"}}},
      {R"({"serial":"emulator-5554","alias":" \t "})", {{"R58M", "Tab"}}},
      {R"({"serial":"R58M","alias":null})", {}},
      {R"({"serial":"r58m"})", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    // The device listing that follows may fail (no adb here); the reply is the configuration all the same.
    auto reply = h.call("rename_device", c.payload);
    ASSERT_TRUE(reply.ok) << reply.json;
    EXPECT_EQ(reply.json, to_reply_json(stored()));
    EXPECT_EQ(stored().aliases, c.aliases);
  }
}

TEST_F(ConfigCommandsTest, SavingAWirelessDeviceKeepsWhatItRemembers) {
  auto saved = h.call("save_wireless_device", R"({"address":"192.168.1.30:5555","alias":"Pixel"})");
  ASSERT_TRUE(saved.ok) << saved.json;
  EXPECT_EQ(saved.json, to_reply_json(stored()));
  ASSERT_EQ(stored().saved_devices.size(), 1u);
  const SavedWirelessDevice first = stored().saved_devices[0];
  EXPECT_EQ(first.alias, std::optional<std::string>("Pixel"));
  EXPECT_TRUE(first.last_connected_at.has_value());
  // A remembered device is a write the interface did not make: it is announced.
  ASSERT_FALSE(saved.events_before.empty());
  EXPECT_EQ(h.shell->events_named("config-updated").back().payload, app_config_to_json(stored()));

  // Null here means no new alias, unlike in rename_device, where it removes the stored one. The
  // known address keeps its entry and id, so no second device appears.
  auto again = h.call("save_wireless_alias", R"({"address":"192.168.1.30:5555","alias":null})");
  ASSERT_TRUE(again.ok) << again.json;
  ASSERT_EQ(stored().saved_devices.size(), 1u);
  EXPECT_EQ(stored().saved_devices[0].id, first.id);
  EXPECT_EQ(stored().saved_devices[0].alias, std::optional<std::string>("Pixel"));

  ASSERT_TRUE(h.call("save_wireless_alias", R"({"address":"192.168.1.30:5555","alias":"Lab"})").ok);
  EXPECT_EQ(stored().saved_devices[0].alias, std::optional<std::string>("Lab"));
}

TEST_F(ConfigCommandsTest, RemoveWirelessDeviceTwice) {
  ASSERT_TRUE(h.call("save_wireless_alias", R"({"address":"10.0.0.9:5555"})").ok);
  // The second round finds nothing to remove and must still succeed.
  for (int round = 0; round < 2; ++round) {
    auto reply = h.call("remove_wireless_device", R"({"address":"10.0.0.9:5555"})");
    ASSERT_TRUE(reply.ok) << reply.json;
    EXPECT_EQ(reply.json, to_reply_json(stored()));
    EXPECT_TRUE(stored().saved_devices.empty());
  }
  EXPECT_EQ(announcements(), 1u);  // the remembered device only; the removals announce nothing
}

}  // namespace
}  // namespace velmaro
