#include "core/engine_log.h"

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <re2/re2.h>

#include "core/event_payloads.h"
#include "support/recording_shell.h"

namespace velmaro {
namespace {

using testing::RecordingShell;
using Json = nlohmann::ordered_json;

std::vector<Json> engine_entries(const RecordingShell& shell) {
  std::vector<Json> out;
  for (const auto& e : shell.events_named("engine-log")) out.push_back(Json::parse(e.payload));
  return out;
}

std::vector<std::string> keys(const Json& j) {
  std::vector<std::string> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}

TEST(EngineLog, EntryJsonHasEveryKeyInOrder) {
  auto shell = std::make_shared<RecordingShell>();
  EngineLogger logger(shell);
  emit_engine_log(logger, "warn", "config", "line one\nsaid \"two\"\t\\");
  emit_scrcpy_log(logger, "session-7", "info", "INFO: Renderer: opengl");
  emit_debug_log(logger, "adb", "probe");

  const auto events = shell->events_named("engine-log");
  ASSERT_EQ(events.size(), 3u);
  for (const auto& e : events) EXPECT_FALSE(e.label.has_value()) << "sent to every window";

  const auto entries = engine_entries(*shell);
  EXPECT_EQ(keys(entries[0]), (std::vector<std::string>{"id", "timestamp", "level", "scope", "message", "sessionId"}));
  EXPECT_EQ(entries[0]["id"], 1);
  EXPECT_EQ(entries[0]["level"], "warn");
  EXPECT_EQ(entries[0]["scope"], "config");
  EXPECT_EQ(entries[0]["message"], "line one\nsaid \"two\"\t\\");
  EXPECT_TRUE(entries[0]["sessionId"].is_null());
  EXPECT_NE(events[0].payload.find("\"sessionId\":null"), std::string::npos);

  EXPECT_EQ(entries[1]["id"], 2);
  EXPECT_EQ(entries[1]["scope"], "scrcpy");
  EXPECT_EQ(entries[1]["sessionId"], "session-7");

  EXPECT_EQ(entries[2]["id"], 3);
  EXPECT_EQ(entries[2]["level"], "debug");
  EXPECT_TRUE(entries[2]["sessionId"].is_null());

  const RE2 rfc3339(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)");
  for (const auto& e : entries) EXPECT_TRUE(RE2::FullMatch(e["timestamp"].get<std::string>(), rfc3339)) << e;
}

TEST(EngineLog, EntryJsonIsCompactAndSurvivesBadUtf8) {
  EngineLogEntry entry{18446744073709551615ull, "2026-01-02T03:04:05+00:00", "info", "adb", "bad \xff byte", "s"};
  EXPECT_EQ(engine_log_entry_json(entry),
            "{\"id\":18446744073709551615,\"timestamp\":\"2026-01-02T03:04:05+00:00\",\"level\":\"info\","
            "\"scope\":\"adb\",\"message\":\"bad \xEF\xBF\xBD byte\",\"sessionId\":\"s\"}");
}

TEST(EngineLog, IdsFromManyThreadsHaveNoGapOrRepeat) {
  auto shell = std::make_shared<RecordingShell>();
  auto logger = std::make_shared<EngineLogger>(shell);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([logger, t] {
      for (int i = 0; i < 125; ++i) emit_engine_log(*logger, "info", "adb", "thread " + std::to_string(t));
    });
  }
  for (auto& th : threads) th.join();

  std::vector<std::uint64_t> ids;
  for (const auto& e : engine_entries(*shell)) ids.push_back(e["id"].get<std::uint64_t>());
  ASSERT_EQ(ids.size(), 1000u);
  std::sort(ids.begin(), ids.end());
  for (std::size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(ids[i], i + 1);
}

TEST(EngineLog, EarlyEntriesAreHeldAndDeliveredToMainOnce) {
  auto shell = std::make_shared<RecordingShell>();
  EngineLogger logger(shell, EngineLogger::EarlyEntries::Hold, 3);
  for (int i = 1; i <= 5; ++i) emit_engine_log(logger, "warn", "config", "warning " + std::to_string(i));
  EXPECT_TRUE(shell->events_named("engine-log").empty());

  EXPECT_EQ(logger.page_listening(), 3u);
  auto events = shell->events_named("engine-log");
  ASSERT_EQ(events.size(), 3u);
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].label, std::optional<std::string>("main"));
    const auto entry = Json::parse(events[i].payload);
    EXPECT_EQ(entry["id"], i + 3) << "the oldest are dropped";
    EXPECT_EQ(entry["message"], "warning " + std::to_string(i + 3));
  }

  EXPECT_EQ(logger.page_listening(), 0u);
  emit_engine_log(logger, "info", "engine", "live");
  events = shell->events_named("engine-log");
  ASSERT_EQ(events.size(), 4u);
  EXPECT_FALSE(events[3].label.has_value());
  EXPECT_EQ(Json::parse(events[3].payload)["id"], 6);
}

TEST(EngineLog, EntriesRacingTheFirstListenAreNeitherLostNorDoubled) {
  auto shell = std::make_shared<RecordingShell>();
  auto logger = std::make_shared<EngineLogger>(shell, EngineLogger::EarlyEntries::Hold);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([logger] {
      for (int i = 0; i < 100; ++i) emit_engine_log(*logger, "info", "adb", "x");
    });
  }
  const std::size_t delivered = logger->page_listening();
  for (auto& th : threads) th.join();

  std::vector<std::uint64_t> ids;
  for (const auto& e : engine_entries(*shell)) ids.push_back(e["id"].get<std::uint64_t>());
  EXPECT_LE(delivered, ids.size());
  std::sort(ids.begin(), ids.end());
  ASSERT_EQ(ids.size(), 400u);
  for (std::size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(ids[i], i + 1);
}

TEST(EventPayloads, SessionExited) {
  SessionExitedPayload p{"abc", "R58M", std::nullopt, false, -5, std::nullopt};
  EXPECT_EQ(session_exited_json(p),
            R"({"id":"abc","serial":"R58M","code":null,"success":false,"durationMs":-5,"error":null})");
  p.code = -1073741819;
  p.success = false;
  p.duration_ms = 9007199254740993;
  p.error = "boom";
  EXPECT_EQ(session_exited_json(p),
            R"({"id":"abc","serial":"R58M","code":-1073741819,"success":false,"durationMs":9007199254740993,)"
            R"("error":"boom"})");
}

TEST(EventPayloads, FileOpProgress) {
  FileOpProgress p{"upload", "a b.txt", "R58M", "done", ""};
  EXPECT_EQ(file_op_progress_json(p),
            R"({"action":"upload","label":"a b.txt","serial":"R58M","phase":"done","detail":""})");
}

}  // namespace
}  // namespace velmaro
