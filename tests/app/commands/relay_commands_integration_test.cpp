// The relay commands through the real command table: the last URL, the web
// trace, the streams and the relay device windows.

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "core/async_runtime.h"
#include "remote/relay/relay_log_support.h"
#include "remote/relay/relay_stream.h"
#include "support/command_harness.h"
#include "support/fake_relay.h"

namespace velmaro {
namespace {

using nlohmann::json;
using remote::relay::RelayStreamManager;
using testing::CommandHarness;
using testing::FakeRelay;
using testing::RelayLogCursor;
using testing::TempDir;
using Lines = std::vector<std::string>;

bool eventually(const std::function<bool()>& pred) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return pred();
}

bool contains(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class RelayCommands : public ::testing::Test {
 protected:
  RelayCommands() {
    remote::relay::StreamOptions options;
    options.executor = runtime_.executor();
    streams_ = std::make_shared<RelayStreamManager>(std::move(options));
    h_.registry.manage(streams_);
  }
  ~RelayCommands() override {
    streams_->stop_streams(std::nullopt);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  AsyncRuntime runtime_{AsyncRuntime::Options{2, 1}};
  CommandHarness h_;
  std::shared_ptr<RelayStreamManager> streams_;
  TempDir dir_;
};

// The last URL is one slot for the process, so its whole story is one test.
TEST_F(RelayCommands, LastUrlIsEmptyAtStartAndKeepsAnEmptyText) {
  EXPECT_EQ(h_.call("relay_get_last_url", "{}").json, "null");
  RelayLogCursor log;
  EXPECT_EQ(h_.call("relay_set_last_url", R"({"url":" x/ "})").json, "null");
  EXPECT_EQ(h_.call("relay_get_last_url", "{}").json, R"(" x/ ")");
  EXPECT_EQ(h_.call("relay_set_last_url", R"({"url":""})").json, "null");
  EXPECT_EQ(h_.call("relay_get_last_url", "{}").json, R"("")");
  EXPECT_EQ(log.lines(), (Lines{"relay url set", "relay url set"}));
}

TEST_F(RelayCommands, TraceAddsWebLinesAndRefusesAMissingLine) {
  RelayLogCursor log;
  EXPECT_EQ(h_.call("relay_trace", R"({"line":""})").json, "null");
  EXPECT_EQ(h_.call("relay_trace", R"({"line":"two\nlines"})").json, "null");
  EXPECT_FALSE(h_.call("relay_trace", R"({"line":5})").ok);
  EXPECT_FALSE(h_.call("relay_trace", "{}").ok);
  EXPECT_EQ(log.lines(), (Lines{"web: ", "web: two\nlines"}));
}

TEST_F(RelayCommands, StartStreamNormalisesTheUrlAndLogsTheSerial) {
  RelayLogCursor log;
  auto reply = h_.call("relay_start_stream",
                       R"({"url":"  127.0.0.1:9/ ","deviceId":"x","sessionId":null,"deviceSerial":null})");
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(reply.json, R"({"deviceId":"x","active":true,"framesReceived":0,"bytesReceived":0,"lastError":null})");
  auto lines = log.lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "command: relay_start_stream device=x");
  EXPECT_EQ(lines[1], "stream: connecting wss://127.0.0.1:9/ws/client?deviceId=x (device=x)");

  RelayLogCursor second;
  reply = h_.call("relay_start_stream", R"({"url":"http://127.0.0.1:9","deviceId":"y","deviceSerial":" S1 "})");
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(second.lines()[0], "command: relay_start_stream device=y serial=S1");
  reply = h_.call("relay_start_stream", R"({"url":" / ","deviceId":"z"})");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.json, testing::error_json("Relay URL must not be empty"));
}

TEST_F(RelayCommands, StatusListsLiveStreamsAndStopEndsThem) {
  EXPECT_EQ(h_.call("relay_stream_status", R"({"deviceId":null})").json, "[]");
  EXPECT_EQ(h_.call("relay_stream_status", R"({"deviceId":"never"})").json,
            R"([{"deviceId":"never","active":false,"framesReceived":0,"bytesReceived":0,"lastError":null}])");
  FakeRelay relay(dir_);
  h_.call("relay_start_stream", json{{"url", relay.base_url()}, {"deviceId", "a"}}.dump());
  h_.call("relay_start_stream", json{{"url", relay.base_url()}, {"deviceId", "b"}}.dump());
  auto listed = json::parse(h_.call("relay_stream_status", "{}").json);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(h_.call("relay_stop_stream", R"({"deviceId":"a"})").json, "null");
  EXPECT_EQ(json::parse(h_.call("relay_stream_status", "{}").json).size(), 1u);
  EXPECT_EQ(h_.call("relay_stop_stream", R"({"deviceId":null})").json, "null");
  EXPECT_EQ(h_.call("relay_stream_status", "{}").json, "[]");
}

TEST_F(RelayCommands, SendInputSortsTheMembersAndRestartsAStream) {
  FakeRelay relay(dir_);
  h_.call("relay_set_last_url", json{{"url", relay.base_url()}}.dump());
  RelayLogCursor log;
  auto reply = h_.call("relay_send_input",
                       R"({"deviceId":"d","payload":{"type":"input","action":"swipe","x1":0.1,"y1":0.2,"x2":0.3,)"
                       R"("y2":0.4,"durationMs":300}})");
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(reply.json, "true");
  ASSERT_TRUE(relay.wait_for("ws-text", 2));
  EXPECT_EQ(relay.journal_of("ws-text")[1]["text"],
            R"({"action":"swipe","durationMs":300,"type":"input","x1":0.1,"x2":0.3,"y1":0.2,"y2":0.4})");
  auto lines = log.lines();
  EXPECT_EQ(lines[1], "input: no live stream for d; restarting");
  EXPECT_TRUE(contains(lines, R"(rust: relay_send_input OK device=d payload={"action":"swipe","durationMs":300,)"
                              R"("type":"input","x1":0.1,"x2":0.3,"y1":0.2,"y2":0.4})"));

  // Typed text reaches the relay but the log holds its length only; long payloads are cut at 200 characters.
  RelayLogCursor second;
  ASSERT_TRUE(h_.call("relay_send_input", R"({"deviceId":"d","payload":{"type":"input","action":"text",)"
                                          R"("text":"p\u00e4ss"}})").ok);
  const std::string long_key(300, 'k');
  ASSERT_TRUE(h_.call("relay_send_input", json{{"deviceId", "d"}, {"payload", {{long_key, 1}}}}.dump()).ok);
  ASSERT_TRUE(relay.wait_for("ws-text", 4));
  EXPECT_EQ(relay.journal_of("ws-text")[2]["text"], "{\"action\":\"text\",\"text\":\"p\u00e4ss\",\"type\":\"input\"}");
  auto later = second.lines();
  EXPECT_TRUE(contains(later, R"(rust: relay_send_input OK device=d payload={"action":"text","type":"input"} )"
                              R"(text=<4 chars>)"));
  EXPECT_TRUE(contains(later, "rust: relay_send_input OK device=d payload={\"" + std::string(198, 'k')));
}

TEST_F(RelayCommands, InputWithoutAStoredUrlGoesToTheDefaultRelay) {
  h_.call("relay_set_last_url", R"({"url":""})");
  RelayLogCursor log;
  auto reply = h_.call("relay_send_input", R"({"deviceId":"q","payload":{"type":"input","action":"back"}})");
  ASSERT_TRUE(reply.ok) << reply.json;
  auto lines = log.lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2], "stream: connecting wss://relay.kestranelabs.com/ws/client?deviceId=q (device=q)");
}

TEST_F(RelayCommands, RelayDeviceWindowsOpenOnceAndCloseQuietlyWhenAbsent) {
  RelayLogCursor log;
  EXPECT_EQ(h_.call("open_relay_window", R"({"deviceId":"a/b","title":null})").json, "null");
  EXPECT_EQ(h_.call("open_relay_window", R"({"deviceId":"a/b","title":"Other"})").json, "null");
  EXPECT_EQ(h_.call("open_relay_window", R"({"deviceId":"c","title":""})").json, "null");
  auto opened = h_.shell->opened_windows();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].label, "relay-device-a/b");
  EXPECT_EQ(opened[0].url, "index.html#relay=a%2Fb");
  EXPECT_EQ(opened[0].title, "Relay device a/b");
  EXPECT_EQ(opened[0].width, 980);
  EXPECT_EQ(opened[0].height, 620);
  EXPECT_EQ(opened[1].title, "");
  EXPECT_EQ(h_.call("close_relay_window", R"({"deviceId":"a/b"})").json, "null");
  EXPECT_EQ(h_.call("close_relay_window", R"({"deviceId":"a/b"})").json, "null");
  EXPECT_EQ(log.lines(), (Lines{"window: opened pop-out for a/b", "window: opened pop-out for c",
                                "window: closed pop-out for a/b"}));
}

}  // namespace
}  // namespace velmaro
