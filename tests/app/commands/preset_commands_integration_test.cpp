#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "app/command_table.h"
#include "config/config_store.h"
#include "core/commands/dispatch.h"
#include "presets/preset_json.h"
#include "support/paths.h"
#include "support/recording_shell.h"
#include "support/temp_home.h"

namespace velmaro {
namespace {

using nlohmann::json;

const std::regex kUuidV4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
const std::regex kUtcStamp(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00$)");

// One answer of the dispatcher, with how many "config-updated" events had
// been recorded when it arrived.
struct Answer {
  bool ok = false;
  std::string json;
  std::size_t events_before = 0;

  nlohmann::json value() const { return nlohmann::json::parse(json); }
  std::string error() const { return value().get<std::string>(); }
};

// The preset commands through the dispatcher, on a configuration folder of
// their own, with a recording shell and the async runtime on four threads.
class PresetCommandsTest : public ::testing::Test {
 protected:
  PresetCommandsTest() {
    for (int i = 0; i < 4; ++i) threads_.emplace_back([this] { io_.run(); });
  }

  ~PresetCommandsTest() override {
    work_.reset();
    for (auto& t : threads_) t.join();
  }

  std::filesystem::path config_dir() const { return home.config_dir(); }
  std::filesystem::path config_file() const { return config_dir() / "config.json"; }

  // Starts the program's state, from `config_json` as the file when given.
  void start(std::optional<std::string> config_json = std::nullopt) {
    if (config_json) {
      std::filesystem::create_directories(config_dir());
      testing::write_file(config_file(), *config_json);
    }
    state_ = create_app_state(shell);
    registry_.clear();
    registry_.set_app(shell);
    registry_.manage(state_);
  }

  std::future<Answer> call_async(std::string command, std::string payload) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    DispatchContext context{&registry_, io_.get_executor(), &app::command_table()};
    invoke_dispatch(CommandRequest{"main", std::move(command), std::move(payload),
                                   ReplyChannel([this, promise](bool ok, std::string body) {
                                     promise->set_value({ok, std::move(body), config_events().size()});
                                   })},
                    context);
    return future;
  }

  Answer call(std::string command, std::string payload) {
    auto future = call_async(std::move(command), std::move(payload));
    EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    return future.get();
  }

  Answer save(const json& preset) { return call("save_preset", json{{"preset", preset}}.dump()); }

  std::vector<testing::RecordingShell::Event> config_events() const { return shell->events_named("config-updated"); }

  json file() const { return json::parse(testing::read_file(config_file())); }

  static std::vector<std::string> ids(const json& config) {
    std::vector<std::string> out;
    for (const auto& p : config.at("presets")) out.push_back(p.at("id").get<std::string>());
    return out;
  }

  // A reply that carries the whole configuration, announced just before it.
  void expect_config_reply(const Answer& answer, std::size_t events_before) {
    ASSERT_TRUE(answer.ok) << answer.json;
    ASSERT_EQ(answer.events_before, events_before + 1) << "config-updated must be recorded before the reply";
    EXPECT_EQ(json::parse(config_events().back().payload), answer.value());
    EXPECT_EQ(file().at("presets"), answer.value().at("presets"));
    EXPECT_EQ(file().at("activePresetId"), answer.value().at("activePresetId"));
  }

  testing::TempHome home;
  std::shared_ptr<testing::RecordingShell> shell = std::make_shared<testing::RecordingShell>();

 private:
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_ =
      boost::asio::make_work_guard(io_);
  std::vector<std::thread> threads_;
  ManagedState registry_;
  std::shared_ptr<AppState> state_;
};

std::string three_presets(std::string_view active) {
  return R"({"presets":[{"id":"a","name":"A"},{"id":"b","name":"B"},{"id":"c","name":"C"}],"activePresetId":")" +
         std::string(active) + "\"}";
}

TEST_F(PresetCommandsTest, BlankNamesAreRefusedAndNothingChanges) {
  start();
  const std::string before = testing::read_file(config_file());
  for (const char* name : {"", " ", "\t", "\u3000", " \t\u3000\n"}) {
    SCOPED_TRACE(json(name).dump());
    const Answer answer = save({{"id", "x"}, {"name", name}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error(), "Preset name is required");
  }
  EXPECT_EQ(testing::read_file(config_file()), before);
  EXPECT_TRUE(config_events().empty());
}

TEST_F(PresetCommandsTest, SaveKeepsTheNameAsGivenAndStampsTheTime) {
  start();
  const Answer answer = save({{"id", "x"}, {"name", " Night \u3000"}, {"updatedAt", "2000-01-01T00:00:00+00:00"}});
  expect_config_reply(answer, 0);
  const json stored = answer.value().at("presets").back();
  EXPECT_EQ(stored.at("name"), " Night \u3000");
  EXPECT_TRUE(std::regex_match(stored.at("updatedAt").get<std::string>(), kUtcStamp)) << stored.at("updatedAt");
  EXPECT_NE(stored.at("updatedAt"), "2000-01-01T00:00:00+00:00");
  EXPECT_EQ(answer.value().at("activePresetId"), "balanced-1080p");

  const Answer with_null = save({{"id", "y"}, {"name", "Y"}, {"updatedAt", nullptr}});
  ASSERT_TRUE(with_null.ok);
  EXPECT_TRUE(with_null.value().at("presets").back().at("updatedAt").is_string());
}

TEST_F(PresetCommandsTest, BlankIdGetsANewUuidAndIsAppended) {
  start();
  for (const char* id : {"", "  "}) {
    SCOPED_TRACE(json(id).dump());
    const std::size_t events = config_events().size();
    const Answer answer = save({{"id", id}, {"name", "New"}});
    expect_config_reply(answer, events);
    const json stored = answer.value().at("presets").back();
    EXPECT_TRUE(std::regex_match(stored.at("id").get<std::string>(), kUuidV4)) << stored.at("id");
    EXPECT_EQ(stored.at("name"), "New");
  }
  const auto listed = ids(file());
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0], "balanced-1080p");
  EXPECT_NE(listed[1], listed[2]);
}

TEST_F(PresetCommandsTest, SaveReplacesTheFirstSameIdInPlace) {
  start(three_presets("b"));
  json changed = json::parse(preset_to_json_string(default_preset()));
  changed["id"] = "c";
  changed["name"] = "C2";
  changed["video"]["bitrateMbps"] = 20;
  const Answer answer = save(changed);
  expect_config_reply(answer, 0);
  EXPECT_EQ(ids(answer.value()), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(answer.value().at("presets")[2].at("name"), "C2");
  EXPECT_EQ(answer.value().at("presets")[2].at("video").at("bitrateMbps"), 20);
  EXPECT_EQ(answer.value().at("activePresetId"), "b");

  // The ids differ byte for byte, so this is a new preset.
  const Answer spaced = save({{"id", " a"}, {"name", "A"}});
  ASSERT_TRUE(spaced.ok);
  EXPECT_EQ(ids(spaced.value()), (std::vector<std::string>{"a", "b", "c", " a"}));
}

TEST_F(PresetCommandsTest, SaveTakesTheArrayFormAndRefusesBadArguments) {
  start();
  const Answer array_form = call("save_preset", R"({"preset":["arr","Array","camera"]})");
  ASSERT_TRUE(array_form.ok) << array_form.json;
  EXPECT_EQ(array_form.value().at("presets").back().at("mode"), "camera");

  struct Case {
    const char* payload;
    const char* error;
  } cases[] = {
      {R"({"preset":"x"})",
       "invalid args `preset` for command `save_preset`: invalid type: string \"x\", expected struct Preset"},
      {R"({"preset":{"id":"x"}})", "invalid args `preset` for command `save_preset`: missing field `name`"},
      {R"({"preset":{"id":"x","name":"X","camera":{"zoom":1e39}}})",
       "invalid args `preset` for command `save_preset`: invalid value: floating point `1e39`, expected f32"},
  };
  const std::size_t events = config_events().size();
  const std::string before = testing::read_file(config_file());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    const Answer answer = call("save_preset", c.payload);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error(), c.error);
  }
  const Answer missing = call("save_preset", "{}");
  EXPECT_FALSE(missing.ok);
  EXPECT_THAT(missing.error(), ::testing::StartsWith("invalid args `preset` for command `save_preset`: "));
  EXPECT_EQ(config_events().size(), events);
  EXPECT_EQ(testing::read_file(config_file()), before);
}

TEST_F(PresetCommandsTest, DeletingMovesTheActivePresetToTheFirstLeft) {
  struct Case {
    const char* active;
    const char* deleted;
    std::vector<std::string> left;
    const char* now_active;
  } cases[] = {
      {"b", "b", {"a", "c"}, "a"},
      {"a", "a", {"b", "c"}, "b"},
      {"b", "c", {"a", "b"}, "b"},
      {"b", "unknown", {"a", "b", "c"}, "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.active) + " active, deleting " + c.deleted);
    start(three_presets(c.active));
    const std::size_t events = config_events().size();
    const Answer answer = call("delete_preset", json{{"id", c.deleted}}.dump());
    expect_config_reply(answer, events);
    EXPECT_EQ(ids(answer.value()), c.left);
    EXPECT_EQ(answer.value().at("activePresetId"), c.now_active);
  }
}

TEST_F(PresetCommandsTest, TheLastPresetStaysAndASharedIdEmptiesTheList) {
  start(R"({"presets":[{"id":"only","name":"Only"}]})");
  const Answer single = call("delete_preset", R"({"id":"only"})");
  expect_config_reply(single, 0);
  EXPECT_EQ(ids(single.value()), std::vector<std::string>{"only"});

  start(R"({"presets":[{"id":"twin","name":"One"},{"id":"twin","name":"Two"}],"activePresetId":"twin"})");
  const std::size_t events = config_events().size();
  const Answer both = call("delete_preset", R"({"id":"twin"})");
  expect_config_reply(both, events);
  EXPECT_EQ(ids(both.value()), std::vector<std::string>{"balanced-1080p"});
  EXPECT_EQ(both.value().at("presets")[0].at("name"), "Balanced 1080p");
  EXPECT_EQ(both.value().at("activePresetId"), "balanced-1080p");
}

TEST_F(PresetCommandsTest, DuplicateAppendsANamedCopyWithoutAnEvent) {
  start();
  const Answer copy = call("duplicate_preset", R"({"id":"balanced-1080p"})");
  ASSERT_TRUE(copy.ok) << copy.json;
  const json reply = copy.value();
  EXPECT_EQ(reply.at("name"), "Balanced 1080p copy");
  EXPECT_TRUE(std::regex_match(reply.at("id").get<std::string>(), kUuidV4)) << reply.at("id");
  EXPECT_TRUE(config_events().empty());

  const json stored = file();
  EXPECT_EQ(ids(stored), (std::vector<std::string>{"balanced-1080p", reply.at("id").get<std::string>()}));
  EXPECT_EQ(stored.at("activePresetId"), "balanced-1080p");
  EXPECT_EQ(stored.at("presets")[0], json::parse(preset_to_json_string(default_preset())));
  json source_fields = stored.at("presets")[0];
  json copy_fields = stored.at("presets")[1];
  EXPECT_LE(reply.at("updatedAt").get<std::string>(), copy_fields.at("updatedAt").get<std::string>());
  for (const char* key : {"id", "name", "updatedAt"}) {
    source_fields.erase(key);
    copy_fields.erase(key);
  }
  EXPECT_EQ(copy_fields, source_fields);

  const Answer copy_of_copy = call("duplicate_preset", json{{"id", reply.at("id")}}.dump());
  ASSERT_TRUE(copy_of_copy.ok);
  EXPECT_EQ(copy_of_copy.value().at("name"), "Balanced 1080p copy copy");
}

TEST_F(PresetCommandsTest, DuplicateOfAnEmptyNameAndOfAnUnknownId) {
  start(R"({"presets":[{"id":"e","name":""}]})");
  const Answer blank = call("duplicate_preset", R"({"id":"e"})");
  ASSERT_TRUE(blank.ok);
  EXPECT_EQ(blank.value().at("name"), " copy");

  const std::string before = testing::read_file(config_file());
  const Answer unknown = call("duplicate_preset", R"({"id":"nope"})");
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.error(), "Not found: Preset not found");
  EXPECT_EQ(testing::read_file(config_file()), before);
  EXPECT_TRUE(config_events().empty());
}

TEST_F(PresetCommandsTest, SetActiveFallsBackToTheFirstPreset) {
  start(three_presets("c"));
  const Answer second = call("set_active_preset", R"({"id":"b"})");
  expect_config_reply(second, 0);
  EXPECT_EQ(second.value().at("activePresetId"), "b");
  EXPECT_EQ(ids(second.value()), (std::vector<std::string>{"a", "b", "c"}));

  for (const char* payload : {"{}", R"({"id":null})", R"({"id":""})", R"({"id":"unknown"})"}) {
    SCOPED_TRACE(payload);
    ASSERT_TRUE(call("set_active_preset", R"({"id":"c"})").ok);
    const std::size_t events = config_events().size();
    const Answer answer = call("set_active_preset", payload);
    expect_config_reply(answer, events);
    EXPECT_EQ(answer.value().at("activePresetId"), "a");
  }
}

TEST_F(PresetCommandsTest, ConcurrentSavesAllReachTheFile) {
  start();
  std::vector<std::future<Answer>> pending;
  for (int i = 0; i < 32; ++i) {
    pending.push_back(call_async("save_preset", json{{"preset", {{"id", "p" + std::to_string(i)}, {"name", "P"}}}}.dump()));
  }
  for (auto& answer : pending) {
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(answer.get().ok);
  }
  const auto listed = ids(file());
  EXPECT_EQ(listed.size(), 33u);
  for (int i = 0; i < 32; ++i) {
    EXPECT_THAT(listed, ::testing::Contains("p" + std::to_string(i)));
  }
  EXPECT_EQ(config_events().size(), 32u);
}

TEST_F(PresetCommandsTest, AFailedSaveRepliesTheErrorChangesNothingAndSendsNoEvent) {
  start();
  // The folder becomes a file: neither the folder nor the temporary file can be made.
  std::filesystem::remove_all(config_dir());
  testing::write_file(config_dir(), "not a folder");

  struct Case {
    const char* command;
    std::string payload;
  } cases[] = {
      {"save_preset", json{{"preset", {{"id", "kept"}, {"name", "Kept"}}}}.dump()},
      {"duplicate_preset", R"({"id":"balanced-1080p"})"},
      {"set_active_preset", R"({"id":"kept"})"},
      {"delete_preset", R"({"id":"balanced-1080p"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const Answer answer = call(c.command, c.payload);
    EXPECT_FALSE(answer.ok);
    EXPECT_THAT(answer.error(), ::testing::StartsWith("I/O error: "));
  }
  EXPECT_TRUE(config_events().empty());

  // None of the changes took effect: the next save holds the presets as they were.
  std::filesystem::remove(config_dir());
  const Answer saved = call("set_active_preset", R"({"id":"balanced-1080p"})");
  expect_config_reply(saved, 0);
  const json presets = saved.value().at("presets");
  ASSERT_EQ(presets.size(), 1u);
  EXPECT_EQ(presets[0].at("id"), "balanced-1080p");
  EXPECT_EQ(saved.value().at("activePresetId"), "balanced-1080p");
}

}  // namespace
}  // namespace velmaro
