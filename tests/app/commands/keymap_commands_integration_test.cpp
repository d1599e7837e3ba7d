// The keymap commands as the page reaches them, over a real AppState and its
// configuration file.

#include "app/commands/keymap_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/commands/replies.h"
#include "support/command_harness.h"
#include "support/paths.h"

namespace velmaro {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::error_json;

const std::string kValid =
    R"({"id":"","name":"Mine","bindings":[{"type":"tap","key":"KeyQ","x":0.25,"y":0.75}],"extra":1})";

class KeymapCommandsTest : public ::testing::Test {
 protected:
  AppConfig stored() { return config_snapshot(*h.state->config); }
  std::string file_text() { return testing::read_file(h.state->config->path()); }
  std::size_t announcements() { return h.shell->events_named("config-updated").size(); }
  CommandHarness::Reply save(const std::string& profile) {
    return h.call("save_keymap", R"({"profile":)" + profile + "}");
  }

  CommandHarness h;
};

TEST_F(KeymapCommandsTest, SaveGivesANewIdAppendsThenReplacesInPlaceAndAnnounces) {
  auto first = save(kValid);
  ASSERT_TRUE(first.ok) << first.json;
  AppConfig config = stored();
  ASSERT_EQ(config.keymaps.size(), 2u);
  const keymaps::KeymapProfile& added = config.keymaps.back();
  EXPECT_EQ(added.id.size(), 36u);
  EXPECT_EQ(added.id[14], '4');  // version 4
  EXPECT_EQ(first.json, to_reply_json(config));
  ASSERT_EQ(first.events_before.size(), 1u);
  EXPECT_EQ(first.events_before[0].payload, first.json);
  // The file holds the typed record: unknown members dropped, members in order.
  EXPECT_NE(file_text().find(R"("name": "Mine",)" "\n" R"(      "deviceSerial": null,)"), std::string::npos);
  EXPECT_EQ(file_text().find("\"extra\""), std::string::npos);

  keymaps::KeymapProfile renamed = added;
  renamed.name = "Renamed";
  auto second = save(keymaps::keymap_profile_to_json(renamed));
  ASSERT_TRUE(second.ok) << second.json;
  ASSERT_EQ(stored().keymaps.size(), 2u);
  EXPECT_EQ(stored().keymaps.back().name, "Renamed");
  EXPECT_EQ(stored().keymaps.front().id, "example-fps");
}

TEST_F(KeymapCommandsTest, RefusedProfilesChangeNothingStored) {
  const std::string before = file_text();
  struct Case {
    const char* command;
    std::string payload;
    std::string error;
  };
  const Case cases[] = {
      {"save_keymap", R"({"profile":{"id":"","name":"","bindings":[]}})",
       "Profile name is required; Add at least one key binding"},
      {"save_keymap", R"({"profile":{"id":"x","name":"N","bindings":[{"type":"tap","key":"A","x":2,"y":0}]}})",
       "Binding 1: normalized coordinates must be between 0.0 and 1.0"},
      {"save_keymap", R"({"profile":{"id":"x"}})",
       "invalid args `profile` for command `save_keymap`: missing field `name`"},
      {"save_keymap", R"({"profile":{"id":"x","name":"N","bindings":[["tap","A",1e39,0]]}})",
       "invalid args `profile` for command `save_keymap`: invalid value: floating point `1e39`, expected f32"},
      {"save_keymap", R"({"profile":5})",
       "invalid args `profile` for command `save_keymap`: invalid type: integer `5`, expected struct KeymapProfile"},
      {"save_keymap", "{}", "invalid args `profile` for command `save_keymap`: command save_keymap missing required key profile"},
      {"import_keymap", R"({"path":"/nowhere/k.json"})", "I/O error: No such file or directory"},
  };
  for (const Case& c : cases) {
    auto reply = h.call(c.command, c.payload);
    EXPECT_FALSE(reply.ok) << c.payload;
    EXPECT_EQ(reply.json, error_json(c.error)) << c.payload;
  }
  EXPECT_EQ(announcements(), 0u);
  EXPECT_EQ(stored().keymaps.size(), 1u);
  EXPECT_EQ(file_text(), before);
}

TEST_F(KeymapCommandsTest, ImportReadsOneProfileFileAndReplacesBySameId) {
  const fs::path dir = h.home.path() / "keymaps";
  fs::create_directories(dir);
  auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return R"({"path":)" + nlohmann::json((dir / name).string()).dump() + "}";
  };
  auto bad_json = h.call("import_keymap", write("bad.json", R"({"id":"k","name":"K"} x)"));
  EXPECT_EQ(bad_json.json, error_json("JSON error: trailing characters at line 1 column 23"));
  auto invalid = h.call("import_keymap", write("invalid.json", R"({"id":"k","name":" "})"));
  EXPECT_EQ(invalid.json,
            error_json("Keymap is invalid: Profile name is required; Add at least one key binding"));
  auto not_utf8 = h.call("import_keymap", write("latin1.json", "{\"id\":\"k\",\"name\":\"\xe9\"}"));
  EXPECT_EQ(not_utf8.json.rfind("\"I/O error: ", 0), 0u) << not_utf8.json;
  EXPECT_EQ(announcements(), 0u);

  keymaps::KeymapProfile replacement = keymaps::example_keymap_profile();
  replacement.name = "Imported over the example";
  auto saved_other = save(kValid);
  ASSERT_TRUE(saved_other.ok);
  auto imported = h.call("import_keymap", write("ok.json", keymaps::keymap_profile_to_pretty_json(replacement)));
  ASSERT_TRUE(imported.ok) << imported.json;
  ASSERT_EQ(stored().keymaps.size(), 2u);
  EXPECT_EQ(stored().keymaps.front(), replacement);  // kept its place

  auto blank_id = h.call("import_keymap", write("blank.json", R"({"id":" ","name":"B","bindings":[["tap","Z",0,0]]})"));
  ASSERT_TRUE(blank_id.ok) << blank_id.json;
  EXPECT_EQ(stored().keymaps.back().id.size(), 36u);
}

TEST_F(KeymapCommandsTest, ExportWritesTheIndentedProfileAsItIs) {
  const fs::path target = h.home.path() / "new" / "folder" / "k.json";
  const std::string invalid = R"({"id":"x","name":"","bindings":[]})";
  auto reply = h.call("export_keymap",
                      R"({"profile":)" + invalid + R"(,"path":)" + nlohmann::json(target.string()).dump() + "}");
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(reply.json, to_reply_json(target.string()));
  EXPECT_EQ(testing::read_file(target),
            "{\n  \"id\": \"x\",\n  \"name\": \"\",\n  \"deviceSerial\": null,\n  \"coordinateMode\": "
            "\"normalized\",\n  \"bindings\": [],\n  \"notes\": null\n}");
  auto blank = h.call("export_keymap", R"({"profile":)" + invalid + R"(,"path":"   "})");
  EXPECT_EQ(blank.json, error_json("Choose a destination file"));
  EXPECT_EQ(announcements(), 0u);
}

TEST_F(KeymapCommandsTest, ActivateAndDeleteFollowNormalisation) {
  ASSERT_TRUE(save(R"({"id":"second","name":"S","bindings":[["tap","A",0,0]]})").ok);
  struct Step {
    const char* command;
    std::string payload;
    std::size_t profiles;
    std::string active;
  };
  const Step steps[] = {
      {"set_active_keymap", R"({"id":"second"})", 2, "second"},
      {"set_active_keymap", R"({"id":"nobody"})", 2, "example-fps"},
      {"set_active_keymap", R"({"id":null})", 2, "example-fps"},
      {"set_active_keymap", R"({"id":"second"})", 2, "second"},
      {"delete_keymap", R"({"id":"second"})", 1, "example-fps"},
      {"delete_keymap", R"({"id":"nobody"})", 1, "example-fps"},
      {"delete_keymap", R"({"id":"example-fps"})", 1, "example-fps"},  // the example comes back
  };
  std::size_t announced = announcements();
  for (const Step& s : steps) {
    auto reply = h.call(s.command, s.payload);
    ASSERT_TRUE(reply.ok) << s.command << s.payload << reply.json;
    EXPECT_EQ(++announced, announcements()) << s.payload;
    EXPECT_EQ(stored().keymaps.size(), s.profiles) << s.payload;
    EXPECT_EQ(stored().active_keymap_id, s.active) << s.payload;
  }
}

TEST_F(KeymapCommandsTest, ValidateAnswersInsideTheCall) {
  auto valid = h.call("validate_keymap", R"({"profile":)" + keymaps::keymap_profile_to_json(keymaps::example_keymap_profile()) + "}");
  EXPECT_EQ(valid.json, R"({"valid":true,"errors":[]})");
  auto invalid = h.call("validate_keymap", R"({"profile":["k","  "]})");
  EXPECT_EQ(invalid.json, R"({"valid":false,"errors":["Profile name is required","Add at least one key binding"]})");
  auto mode = h.call("execute_input_action", R"({"serial":"A","action":["tap",0,0],"coordinateMode":5})");
  EXPECT_EQ(mode.json, error_json("invalid args `coordinateMode` for command `execute_input_action`: invalid "
                                  "type: integer `5`, expected string or map"));
  auto relay = h.call("relay_input", R"({"request":{"serials":[],"action":{"type":"tap","x":0,"y":0}}})");
  EXPECT_EQ(relay.json, error_json("Select at least one target device"));
}

}  // namespace
}  // namespace velmaro
