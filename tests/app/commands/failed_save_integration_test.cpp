#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "config/admin_password.h"
#include "config/config_store.h"
#include "sessions/session_exit.h"
#include "support/command_harness.h"

namespace velmaro {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::CommandHarness;

// A mount namespace of the test program's own, made before any thread exists
// (every later thread shares it), so that the configuration folder can be a
// tiny disk. Root only; elsewhere the test is skipped.
const bool kPrivateMounts = [] {
  return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}();

struct NoInstalledCredential {
  NoInstalledCredential() { set_initial_admin_credential_file(""); }
  ~NoInstalledCredential() { set_initial_admin_credential_file(kInitialAdminCredentialFile); }
};

// Fills the file system of `path`'s folder to the last byte.
void fill_disk(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const std::string block(4096, 'f');
  for (std::size_t size = block.size(); size > 0; size /= 2) {
    while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
    }
  }
  ASSERT_EQ(errno, ENOSPC);
  ::close(fd);
}

class FailedSaveTest : public ::testing::Test {
 protected:
  AppConfig stored() { return config_snapshot(*h.state->config); }
  json stored_json() { return json::parse(app_config_to_json(stored())); }
  fs::path file() { return h.state->config->path(); }
  std::size_t announcements() { return h.shell->events_named("config-updated").size(); }
  bool verify(const std::string& password) {
    return h.call("verify_admin_password", json{{"password", password}}.dump()).json == "true";
  }

  NoInstalledCredential no_credential;
  CommandHarness h;
};

// With the configuration folder on a full disk every writer answers the
// save's error, and the held configuration stays exactly as it was: nothing
// announces the change, a password that was not saved does not verify, and
// the next save, once there is room, does not write any of the failed changes.
TEST_F(FailedSaveTest, EveryWriterLeavesTheConfigurationAsItWasWhenItsSaveFails) {
  const fs::path dir = file().parent_path();
  if (!kPrivateMounts || ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0) {
    GTEST_SKIP() << "no private mount namespace here";
  }
  struct Unmount {
    fs::path dir;
    ~Unmount() { ::umount2(dir.c_str(), MNT_DETACH); }
  } unmount{dir};

  // Something for each writer to change or remove, saved on the small disk.
  ASSERT_TRUE(h.call("change_admin_password", json{{"current", ""}, {"next", "Old"}}.dump()).ok);
  ASSERT_TRUE(verify("Old"));  // so that admin mode may be asked for
  ASSERT_TRUE(h.call("rename_device", json{{"serial", "R58M1"}, {"alias", "Phone"}}.dump()).ok);
  ASSERT_TRUE(h.call("save_wireless_device", json{{"address", "10.0.0.9:5555"}, {"alias", "Den"}}.dump()).ok);
  json preset = stored_json()["presets"][0];
  preset["id"] = "second";
  preset["name"] = "Second";
  ASSERT_TRUE(h.call("save_preset", json{{"preset", preset}}.dump()).ok);
  json keymap = stored_json()["keymaps"][0];
  keymap["id"] = "second-keys";
  keymap["name"] = "Second keys";
  ASSERT_TRUE(h.call("save_keymap", json{{"profile", keymap}}.dump()).ok);
  ASSERT_TRUE(save_window_position(*h.state->config, "R58M1", WindowGeometry{10, 20, 300, 600}).ok());
  const AppConfig before = stored();
  ASSERT_EQ(app_config_from_json(testing::read_file(file())).value(), before);

  fill_disk(dir / "filler");

  json changed_config = stored_json();
  changed_config["theme"] = "light";
  json renamed_preset = preset;
  renamed_preset["name"] = "Renamed";
  json renamed_keymap = keymap;
  renamed_keymap["name"] = "Renamed keys";
  json behavior = stored_json()["sessionBehavior"];
  behavior["rememberWindowPosition"] = !behavior["rememberWindowPosition"].get<bool>();

  struct Call {
    const char* command;
    json payload;
  } calls[] = {
      {"update_config", {{"config", changed_config}}},
      {"change_admin_password", {{"current", "Old"}, {"next", "New"}}},
      {"set_mode", {{"mode", "admin"}}},
      {"rename_device", {{"serial", "R58M1"}, {"alias", "Other"}}},
      {"rename_device", {{"serial", "R58M1"}, {"alias", nullptr}}},
      {"save_wireless_device", {{"address", "10.0.0.7:5555"}, {"alias", "New"}}},
      {"save_wireless_alias", {{"address", "10.0.0.9:5555"}, {"alias", "Attic"}}},
      {"remove_wireless_device", {{"address", "10.0.0.9:5555"}}},
      {"save_preset", {{"preset", renamed_preset}}},
      {"duplicate_preset", {{"id", "second"}}},
      {"delete_preset", {{"id", "second"}}},
      {"set_active_preset", {{"id", "second"}}},
      {"save_keymap", {{"profile", renamed_keymap}}},
      {"delete_keymap", {{"id", "second-keys"}}},
      {"set_active_keymap", {{"id", "second-keys"}}},
      {"set_session_behavior", {{"behavior", behavior}}},
      {"set_group", {{"serials", {"R58M1", "R58M2"}}, {"master", "R58M1"}, {"syncInput", true}}},
  };
  for (const Call& c : calls) {
    SCOPED_TRACE(std::string(c.command) + " " + c.payload.dump());
    const std::size_t announced = announcements();
    auto reply = h.call(c.command, c.payload.dump());
    EXPECT_FALSE(reply.ok);
    EXPECT_NE(reply.json.find("No space left on device"), std::string::npos) << reply.json;
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(announcements(), announced);
  }
  auto position = save_window_position(*h.state->config, "R58M1", WindowGeometry{50, 60, 300, 600});
  EXPECT_FALSE(position.ok());
  EXPECT_EQ(stored(), before);
  EXPECT_FALSE(verify("New"));
  EXPECT_TRUE(verify("Old"));

  // Room again: the next, unrelated change is all the file gains.
  fs::remove(dir / "filler");
  ASSERT_TRUE(h.call("rename_device", json{{"serial", "R58M9"}, {"alias", "Spare"}}.dump()).ok);
  AppConfig expected = before;
  expected.aliases["R58M9"] = "Spare";
  EXPECT_EQ(stored(), expected);
  EXPECT_EQ(app_config_from_json(testing::read_file(file())).value(), expected);
}

}  // namespace
}  // namespace velmaro
