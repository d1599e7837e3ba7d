#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "config/admin_password.h"
#include "config/config_store.h"
#include "core/commands/replies.h"
#include "support/command_harness.h"

namespace velmaro {
namespace {

using testing::CommandHarness;
using testing::error_json;
using testing::TempDir;

// No installed credential unless a test installs one; set before the state loads.
struct NoInstalledCredential {
  NoInstalledCredential() { set_initial_admin_credential_file(""); }
  ~NoInstalledCredential() { set_initial_admin_credential_file(kInitialAdminCredentialFile); }
};

class AdminCommandsTest : public ::testing::Test {
 protected:
  AppConfig stored() { return config_snapshot(*h.state->config); }

  bool verify(const std::string& password) {
    auto reply = h.call("verify_admin_password", nlohmann::json{{"password", password}}.dump());
    EXPECT_TRUE(reply.ok) << reply.json;
    return reply.json == "true";
  }
  CommandHarness::Reply change(const std::string& current, const std::string& next) {
    return h.call("change_admin_password", nlohmann::json{{"current", current}, {"next", next}}.dump());
  }
  CommandHarness::Reply set_mode(const std::string& mode) {
    return h.call("set_mode", nlohmann::json{{"mode", mode}}.dump());
  }

  // The reply is the stored configuration, and "config-updated" with it was
  // recorded before the reply.
  void expect_stored_and_announced(const CommandHarness::Reply& reply) {
    ASSERT_TRUE(reply.ok) << reply.json;
    EXPECT_EQ(reply.json, to_reply_json(stored()));
    ASSERT_FALSE(reply.events_before.empty());
    EXPECT_EQ(reply.events_before.back().name, "config-updated");
    EXPECT_EQ(reply.events_before.back().payload, reply.json);
  }
  std::size_t announcements() { return h.shell->events_named("config-updated").size(); }

  NoInstalledCredential no_credential;
  CommandHarness h;
};

TEST_F(AdminCommandsTest, WithoutAPasswordEverythingIsOpen) {
  EXPECT_TRUE(verify(""));
  EXPECT_TRUE(verify("anything"));
  EXPECT_FALSE(h.state->admin_verified.load());  // nothing was verified: there is nothing to verify
  auto reply = set_mode("admin");
  expect_stored_and_announced(reply);
  EXPECT_EQ(stored().mode, AppMode::Admin);
}

TEST_F(AdminCommandsTest, PasswordFlows) {
  // No hash stored: `current` is not looked at.
  auto set = change("whatever", "Secret");
  expect_stored_and_announced(set);
  const AppConfig first = stored();
  EXPECT_EQ(first.admin_password_hash, admin_password_digest(first.admin_password_salt, "Secret"));

  struct Case {
    const char* password;
    bool matches;
  } cases[] = {{"Secret", true}, {"Secret ", false}, {"secret", false}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(verify(c.password), c.matches) << c.password;

  // A wrong current password changes nothing and announces nothing.
  const std::size_t before = announcements();
  auto wrong = change("secret", "Other");
  EXPECT_FALSE(wrong.ok);
  EXPECT_EQ(wrong.json, error_json("Current admin password is incorrect"));
  EXPECT_EQ(stored(), first);
  EXPECT_EQ(announcements(), before);

  // The same password again: a new salt, a new hash, and both verify it.
  expect_stored_and_announced(change("Secret", "Secret"));
  const AppConfig second = stored();
  EXPECT_NE(second.admin_password_salt, first.admin_password_salt);
  EXPECT_NE(second.admin_password_hash, first.admin_password_hash);
  EXPECT_TRUE(verify("Secret"));

  // An empty `next` clears the password; then anything verifies.
  expect_stored_and_announced(change("Secret", ""));
  EXPECT_EQ(stored().admin_password_hash, "");
  EXPECT_EQ(stored().admin_password_salt, "");
  EXPECT_TRUE(verify("nothing at all"));
}

TEST_F(AdminCommandsTest, AdminModeNeedsTheVerifiedPassword) {
  expect_stored_and_announced(change("", "pw"));
  const std::size_t before = announcements();

  auto refused = set_mode("admin");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.json, error_json("Verify the admin password before switching to admin mode"));
  EXPECT_EQ(stored().mode, AppMode::User);
  EXPECT_EQ(announcements(), before);

  EXPECT_FALSE(verify("PW"));
  EXPECT_EQ(set_mode("admin").ok, false);
  EXPECT_TRUE(verify("pw"));
  expect_stored_and_announced(set_mode("admin"));
  expect_stored_and_announced(set_mode("admin"));  // the stored mode again: still saved and announced
  expect_stored_and_announced(set_mode("user"));   // always accepted
  expect_stored_and_announced(set_mode("admin"));  // verified once in this run is enough
  EXPECT_EQ(stored().mode, AppMode::Admin);

  auto bad = set_mode("root");
  EXPECT_EQ(bad.json, error_json("invalid args `mode` for command `set_mode`: unknown variant `root`, expected "
                                 "`admin` or `user`"));
}

TEST_F(AdminCommandsTest, StoredHashInCapitalsNeverVerifies) {
  ASSERT_TRUE(h.state->config
                  ->mutate([](AppConfig& c) {
                    c.admin_password_salt = std::string(32, 'a');
                    std::string hash = admin_password_digest(c.admin_password_salt, "pw");
                    for (char& ch : hash) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                    c.admin_password_hash = hash;
                  })
                  .ok());
  EXPECT_FALSE(verify("pw"));
  EXPECT_FALSE(h.state->admin_verified.load());
}

TEST_F(AdminCommandsTest, HiddenMenuItemsChangeOnlyInAdminMode) {
  const auto items = [](std::vector<std::string> list) { return nlohmann::json{{"items", list}}.dump(); };
  const std::size_t before = announcements();
  auto refused = h.call("set_hidden_menu_items", items({"devices"}));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.json, error_json("Hidden menu items can only be changed in admin mode"));
  EXPECT_EQ(stored().hidden_menu_items, std::vector<std::string>{"relay"});
  EXPECT_EQ(announcements(), before);

  expect_stored_and_announced(set_mode("admin"));
  auto changed = h.call("set_hidden_menu_items", items({" relay", "relay", "", "keymaps"}));
  expect_stored_and_announced(changed);
  EXPECT_EQ(stored().hidden_menu_items, (std::vector<std::string>{"relay", "keymaps"}));
}

TEST(AdminInitialCredentialTest, ClearingReturnsToTheInstalledCredential) {
  TempDir dir;
  const std::string salt(32, 'c');
  const std::string hash = admin_password_digest(salt, "installed");
  testing::write_file(dir / "admin.json", R"({"salt":")" + salt + R"(","hash":")" + hash + R"("})");
  set_initial_admin_credential_file(dir / "admin.json");
  {
    CommandHarness h;
    EXPECT_EQ(config_snapshot(*h.state->config).admin_password_hash, hash);  // in force from the first start
    EXPECT_EQ(h.call("verify_admin_password", R"({"password":""})").json, "false");

    auto changed = h.call("change_admin_password", R"({"current":"installed","next":"mine"})");
    ASSERT_TRUE(changed.ok) << changed.json;
    auto cleared = h.call("change_admin_password", R"({"current":"mine","next":""})");
    ASSERT_TRUE(cleared.ok) << cleared.json;
    AppConfig after = config_snapshot(*h.state->config);
    EXPECT_EQ(after.admin_password_hash, hash);
    EXPECT_EQ(after.admin_password_salt, salt);
    EXPECT_EQ(h.call("verify_admin_password", R"({"password":"installed"})").json, "true");
  }
  set_initial_admin_credential_file(kInitialAdminCredentialFile);
}

}  // namespace
}  // namespace velmaro
