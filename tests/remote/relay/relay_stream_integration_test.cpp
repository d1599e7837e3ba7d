// Relay streams against the fake relay's websocket on loopback.

#include "remote/relay/relay_stream.h"

#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/async_runtime.h"
#include "remote/relay/relay_log_support.h"
#include "support/fake_relay.h"
#include "support/fixtures.h"
#include "support/recording_shell.h"

namespace velmaro::remote::relay {
namespace {

using nlohmann::json;
using testing::FakeRelay;
using testing::RecordingShell;
using testing::RelayLogCursor;
using testing::TempDir;
using Lines = std::vector<std::string>;

// Polls the condition every 5 ms until it holds or the limit passes. The last call after the loop
// catches a condition that came true during the final sleep. The condition may run many times, so
// it should only read state.
bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return pred();
}

// Matches a whole entry, not a part of one, so callers must give the full text after the stamp.
bool contains(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string frame_bytes(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += static_cast<char>(i % 251);
  return out;
}

// Binding to port 0 lets the kernel choose a free port, and `getsockname` reads back which one.
// The socket never listens and is closed before the URL is returned, so a connection to it is
// refused at once instead of hanging.
std::string closed_port_url() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  close(s);
  return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
}

// Gives each test a runtime, a shell that records events and a stream manager joined to both.
// Streams run on the runtime's threads, so tests wait with `eventually` or the relay's `wait_for`
// before they look at results.
class RelayStreams : public ::testing::Test {
 protected:
  RelayStreams() {
    // The three labels exist to check routing: `main` and a relay device window should receive
    // stream events, a toolbar window should not.
    for (const char* label : {"main", "relay-device-other", "toolbar-s1"}) {
      WindowOptions w;
      w.label = label;
      (void)shell_->open_window(w);
    }
  }
  // Runs before any member is destroyed, so the manager, shell and runtime are all still usable
  // while the streams wind down. Passing no device id stops all of this manager's streams.
  ~RelayStreams() override {
    manager_->stop_streams(std::nullopt);
    // Give the stopped tasks a moment to drop their sockets before the runtime goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  // Builds a manager with its own connect limit and, if given, extra root certificates. It reads
  // `runtime_`, so that member must already be constructed when this is called.
  std::shared_ptr<RelayStreamManager> make_manager(std::chrono::milliseconds limit = std::chrono::seconds(15),
                                                   std::optional<std::string> roots_pem = std::nullopt) {
    StreamOptions options;
    options.executor = runtime_.executor();
    options.connect_limit = limit;
    options.socket.roots_pem = std::move(roots_pem);
    return std::make_shared<RelayStreamManager>(std::move(options));
  }

  // Keeps the recorded order and filters by window label, since one stream event is recorded once
  // for each window that received it.
  std::vector<RecordingShell::Event> events(const std::string& name, const std::string& label = "main") {
    std::vector<RecordingShell::Event> out;
    for (auto& e : shell_->events_named(name)) {
      if (e.label == label) out.push_back(e);
    }
    return out;
  }

  // Declaration order matters: the initializer of `manager_` calls `make_manager`, which uses
  // `runtime_`. Destruction runs in reverse, so the fixture lets go of the manager before the
  // shell and the runtime.
  AsyncRuntime runtime_{AsyncRuntime::Options{3, 1}};
  std::shared_ptr<RecordingShell> shell_ = std::make_shared<RecordingShell>();
  std::shared_ptr<RelayStreamManager> manager_ = make_manager();
  TempDir dir_;
};

TEST_F(RelayStreams, AskForTheStreamAndTurnMessagesIntoEvents) {
  FakeRelay relay(dir_);
  RelayLogCursor log;
  auto status = manager_->spawn_stream(shell_, relay.base_url(), "d1", std::nullopt, std::string(" R58 "));
  // Both sides are parsed before comparing, so the order of the members does not matter here. The
  // status is already active when `spawn_stream` returns, before the connection is known to work.
  EXPECT_EQ(json::parse(velmaro::json::to_compact(status)),
            json::parse(R"({"deviceId":"d1","active":true,"framesReceived":0,"bytesReceived":0,"lastError":null})"));
  // The relay's commands need an open socket, and the arrival of the client's first text shows
  // that it is there.
  ASSERT_TRUE(relay.wait_for("ws-text", 1));
  EXPECT_EQ(relay.journal_of("ws-open")[0]["path"], "/ws/client?deviceId=d1");
  EXPECT_EQ(relay.journal_of("ws-text")[0]["text"], R"({"sessionId":null,"type":"start_stream"})");

  relay.command({{"op", "text"}, {"data", R"({"type":"stream_started", "b":1,"a":{"z":1,"y":2}})"}});
  relay.command({{"op", "text"}, {"data", "not json"}});
  relay.command({{"op", "ping"}, {"data", "hb"}});
  for (int size : {10, 0, 5}) relay.command({{"op", "binary"}, {"size", size}});
  // The frames were sent after both texts on the same socket, so once three frames have arrived
  // the text events have been recorded as well.
  ASSERT_TRUE(eventually([&] { return events("relay-frame").size() == 3; }));
  ASSERT_TRUE(relay.wait_for("ws-pong", 1));
  EXPECT_EQ(relay.journal_of("ws-pong")[0]["data"], "hb");

  auto relay_events = events("relay-event");
  ASSERT_EQ(relay_events.size(), 2u);
  // The payload is parsed and written again, which sorts the keys at each level: `b, a{z, y}`
  // comes out as `a{y, z}, b`. Text that is not JSON still produces an event, with a null payload,
  // while the ping is answered and produces none.
  EXPECT_EQ(relay_events[0].payload, R"({"deviceId":"d1","payload":{"a":{"y":2,"z":1},"b":1,"type":"stream_started"}})");
  EXPECT_EQ(relay_events[1].payload, R"({"deviceId":"d1","payload":null})");
  auto frames = events("relay-frame");
  // Frames are carried as base64: the ten bytes 0 to 9 give `AAECAwQFBgcICQ==`. An empty message
  // still counts as a frame and yields an empty string.
  EXPECT_EQ(frames[0].payload, R"({"deviceId":"d1","jpeg":"AAECAwQFBgcICQ=="})");
  EXPECT_EQ(frames[1].payload, R"({"deviceId":"d1","jpeg":""})");
  EXPECT_EQ(frames[2].payload, R"({"deviceId":"d1","jpeg":"AAECAwQ="})");
  // Every device's events go to "main" and each relay device window, and nowhere else.
  EXPECT_EQ(events("relay-frame", "relay-device-other").size(), 3u);
  EXPECT_TRUE(events("relay-frame", "toolbar-s1").empty());

  status = manager_->stream_status_for("d1");
  EXPECT_TRUE(status.active);
  // Three frames of 10, 0 and 5 bytes make 15 bytes in total.
  EXPECT_EQ(status.frames_received, 3u);
  EXPECT_EQ(status.bytes_received, 15u);
  // Only the first frame is logged; later frames, the ping and the unreadable text add no line.
  // The serial was passed as `" R58 "` and appears trimmed.
  EXPECT_EQ(log.lines(), (Lines{
                             "stream: connecting ws://127.0.0.1:" + std::to_string(relay.port()) +
                                 "/ws/client?deviceId=d1 (device=d1 serial=R58)",
                             "stream: connected for device=d1 serial=R58",
                             "stream: sent start_stream for device=d1 serial=R58",
                             "stream: agent confirmed stream_started for device=d1 serial=R58",
                             "stream: FIRST FRAME for device=d1 serial=R58 (10 bytes)",
                         }));
}

TEST_F(RelayStreams, SendQueuedInputInOrderAfterTheFirstMessage) {
  FakeRelay relay(dir_);
  RelayLogCursor log;
  // Plain `send_input` never starts a stream: without an entry it returns false and logs that.
  EXPECT_FALSE(manager_->send_input("d2", "{}"));
  // No stream yet: the input restarts one, and waits for its first message.
  EXPECT_TRUE(manager_->send_input_or_restart(shell_, relay.base_url(), "d2", R"({"n":1})"));
  // This may run before the socket is up. The input is queued, and the journal below shows that
  // `start_stream` is still sent ahead of it.
  EXPECT_TRUE(manager_->send_input("d2", R"({"n":2})"));
  ASSERT_TRUE(relay.wait_for("ws-text", 3));
  auto texts = relay.journal_of("ws-text");
  EXPECT_EQ(texts[0]["text"], R"({"sessionId":null,"type":"start_stream"})");
  EXPECT_EQ(texts[1]["text"], R"({"n":1})");
  EXPECT_EQ(texts[2]["text"], R"({"n":2})");
  auto lines = log.lines();
  // The stream task logs lines of its own, so the count is a minimum. The second `live=false` line
  // comes from the first try inside `send_input_or_restart`; after the restart it sends again and
  // logs `queued=true`.
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "rust: send_input device=d2 live=false (no registry entry)");
  EXPECT_EQ(lines[1], "rust: send_input device=d2 live=false (no registry entry)");
  EXPECT_EQ(lines[2], "input: no live stream for d2; restarting");
  EXPECT_EQ(lines[3].rfind("stream: connecting ws://", 0), 0u);
  EXPECT_EQ(lines[4], "rust: send_input device=d2 live=true queued=true");
  EXPECT_EQ(lines[5], "rust: send_input device=d2 live=true queued=true");
}

// However the server ends a stream, its entry goes away and no error is kept: a Close frame is
// logged with its code and reason, a dropped connection simply as closed.
TEST_F(RelayStreams, ServerEndingsRemoveTheEntry) {
  struct Case {
    json command;
    std::string line;
  };
  const Case cases[] = {
      {{{"op", "close"}, {"code", 1000}, {"reason", "bye \"now\""}},
       R"(stream: server sent Close for device=d3: Some((Normal, "bye \"now\"")))"},
      {{{"op", "close"}}, "stream: server sent Close for device=d3: None"},
      {{{"op", "close"}, {"code", 4001}, {"reason", ""}},
       R"(stream: server sent Close for device=d3: Some((Library(4001), "")))"},
      {{{"op", "drop"}}, "stream: closed for device=d3"},
  };
  FakeRelay relay(dir_);
  std::size_t opened = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    RelayLogCursor log;
    manager_->spawn_stream(shell_, relay.base_url(), "d3", std::string("s"), std::nullopt);
    // The relay's journal keeps growing across the four connections, so the expected count rises
    // by one per case; waiting for 1 each time would return before the new stream was open.
    ASSERT_TRUE(relay.wait_for("ws-text", ++opened));
    relay.command(c.command);
    ASSERT_TRUE(eventually([&] { return !manager_->stream_status_for("d3").active; }));
    // The status can turn inactive before the task has written its last line, so the log is
    // awaited separately. The cause is then the line just before `entry dropped`.
    ASSERT_TRUE(eventually([&] { return contains(log.lines(), "stream: entry dropped for device=d3 (task exited)"); }));
    auto lines = log.lines();
    EXPECT_EQ(lines[lines.size() - 2], c.line);
    EXPECT_EQ(manager_->stream_status_for("d3").last_error, std::nullopt);
  }
  EXPECT_EQ(relay.journal_of("ws-text")[0]["text"], R"({"sessionId":"s","type":"start_stream"})");
}

TEST_F(RelayStreams, ConnectFailuresLeaveTheirError) {
  FakeRelay forbidding(dir_);
  // This relay answers the websocket request with status 403 instead of upgrading it.
  forbidding.set_routes({{"ws", {{"status", 403}}}});
  struct Case {
    std::string base;
    std::string error;
  };
  const std::string refused = closed_port_url();
  const Case cases[] = {
      {refused, "WebSocket connect failed: IO error: Connection refused"},
      {"http://no-such-host.invalid", ""},  // the resolver's own words
      {forbidding.base_url(), "WebSocket connect failed: HTTP error: 403 Forbidden"},
      {"ftp://127.0.0.1", "WebSocket connect failed: URL error: URL scheme not supported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    RelayLogCursor log;
    manager_->spawn_stream(shell_, c.base, "d4", std::nullopt, std::nullopt);
    // The entry disappears once connecting fails, yet the status lookup still returns the error
    // for that device id.
    ASSERT_TRUE(eventually([&] { return !manager_->stream_status_for("d4").active; }));
    auto status = manager_->stream_status_for("d4");
    ASSERT_TRUE(status.last_error);
    // Name lookup errors are worded by the system, so only the fixed prefix is compared.
    if (c.error.empty()) {
      EXPECT_EQ(status.last_error->rfind("WebSocket connect failed: IO error: ", 0), 0u) << *status.last_error;
    } else {
      EXPECT_EQ(*status.last_error, c.error);
    }
    // A failed connect logs exactly three lines: connecting, the error and the dropped entry.
    ASSERT_TRUE(eventually([&] { return log.lines().size() == 3; }));
    auto lines = log.lines();
    EXPECT_EQ(lines[1], "stream: " + *status.last_error);
    EXPECT_EQ(lines[2], "stream: entry dropped for device=d4 (task exited)");
  }
  // A new stream clears the old error.
  FakeRelay fine(dir_);
  // The old error is already gone in the status that `spawn_stream` returns, without waiting for
  // the new connection to succeed.
  auto status = manager_->spawn_stream(shell_, fine.base_url(), "d4", std::nullopt, std::nullopt);
  EXPECT_EQ(status.last_error, std::nullopt);
}

TEST_F(RelayStreams, StopEndsAStreamWhetherConnectingOrNot) {
  FakeRelay stalling(dir_);
  // The relay records the request but leaves the handshake unanswered, so the stop arrives while
  // the client is still connecting.
  stalling.set_routes({{"ws", {{"stall", true}}}});
  RelayLogCursor log;
  manager_->spawn_stream(shell_, stalling.base_url(), "d5", std::nullopt, std::nullopt);
  ASSERT_TRUE(stalling.wait_for("ws-open", 1));
  manager_->stop_streams(std::string("d5"));
  ASSERT_TRUE(eventually([&] { return contains(log.lines(), "stream: shutdown requested for device=d5"); }));
  // The task may log before the stopper does: the signal goes first.
  EXPECT_TRUE(contains(log.lines(), "stream: stopped for d5"));
  EXPECT_FALSE(manager_->stream_status_for("d5").active);
  // A requested stop is not a failure, so no error is left behind.
  EXPECT_EQ(manager_->stream_status_for("d5").last_error, std::nullopt);

  // A connected stream, and stopping every stream at once.
  TempDir other;
  FakeRelay relay(other);
  RelayLogCursor second;
  manager_->spawn_stream(shell_, relay.base_url(), "d6", std::nullopt, std::nullopt);
  manager_->spawn_stream(shell_, relay.base_url(), "d7", std::nullopt, std::nullopt);
  ASSERT_TRUE(relay.wait_for("ws-text", 2));
  manager_->stop_streams(std::nullopt);
  ASSERT_TRUE(eventually([&] {
    // Both lines are looked up in one reading of the log and in either order, because the two
    // tasks finish independently.
    auto l = second.lines();
    return contains(l, "stream: shutdown requested for device=d6") &&
           contains(l, "stream: shutdown requested for device=d7");
  }));
  EXPECT_TRUE(contains(second.lines(), "stream: stopped for d6"));
  EXPECT_TRUE(manager_->device_ids().empty());
  // Stopping nothing logs nothing.
  RelayLogCursor third;
  manager_->stop_streams(std::nullopt);
  manager_->stop_streams(std::string("none"));
  EXPECT_TRUE(third.lines().empty());
}

TEST_F(RelayStreams, AStallingConnectEndsByItsLimit) {
  // A separate manager is used for its short limit. The wait below is 5 seconds, less than the
  // fixture's default limit of 15, so the test cannot pass by way of the default.
  auto quick = make_manager(std::chrono::milliseconds(300));
  FakeRelay stalling(dir_);
  stalling.set_routes({{"ws", {{"stall", true}}}});
  quick->spawn_stream(shell_, stalling.base_url(), "d8", std::nullopt, std::nullopt);
  ASSERT_TRUE(eventually([&] { return !quick->stream_status_for("d8").active; }, std::chrono::seconds(5)));
  EXPECT_EQ(quick->stream_status_for("d8").last_error, "WebSocket connect failed: timed out after 300 ms");
}

TEST_F(RelayStreams, ASecondSpawnReplacesTheFirst) {
  FakeRelay relay(dir_);
  manager_->spawn_stream(shell_, relay.base_url(), "d9", std::nullopt, std::nullopt);
  ASSERT_TRUE(relay.wait_for("ws-text", 1));
  // The mark is set once the first stream is running, so the log read below starts with the
  // replacement.
  RelayLogCursor log;
  auto status = manager_->spawn_stream(shell_, relay.base_url(), "d9", std::nullopt, std::nullopt);
  EXPECT_TRUE(status.active);
  // A second text means the new stream has connected, so its `connecting` line has been written by
  // the time the log is read.
  ASSERT_TRUE(relay.wait_for("ws-text", 2));
  // The old stream is stopped before the new one connects; the old task's own
  // line may come first, since the stop signal precedes the stopper's line.
  auto lines = log.lines();
  auto stopped = std::find(lines.begin(), lines.end(), "stream: stopped for d9");
  auto connecting = std::find_if(lines.begin(), lines.end(),
                                 [](const std::string& l) { return l.rfind("stream: connecting ", 0) == 0; });
  ASSERT_NE(stopped, lines.end());
  // Both iterators point into the same `lines` vector, so comparing them compares the positions of
  // the two entries.
  EXPECT_LT(stopped, connecting);
  ASSERT_TRUE(eventually([&] { return contains(log.lines(), "stream: shutdown requested for device=d9"); }));
  // The old task's end leaves the new entry in place.
  EXPECT_TRUE(manager_->stream_status_for("d9").active);
  EXPECT_EQ(manager_->device_ids(), std::vector<std::string>{"d9"});
}

TEST_F(RelayStreams, SecureStreamsTrustTheRequestsRootsAndCheckTheName) {
  FakeRelay trusted(dir_, FakeRelay::Tls::Trusted);
  // The environment adds nothing: the built-in roots do not know the test CA.
  testing::ScopedEnv env({{"SSL_CERT_FILE", trusted.ca_file().string()}, {"SSL_CERT_DIR", dir_.path().string()}});
  manager_->spawn_stream(shell_, trusted.base_url(), "t0", std::nullopt, std::nullopt);
  // Waits for the error itself, since it is unset while the stream is still connecting.
  ASSERT_TRUE(eventually([&] { return manager_->stream_status_for("t0").last_error.has_value(); }));
  EXPECT_EQ(manager_->stream_status_for("t0").last_error,
            "WebSocket connect failed: TLS error: certificate verify failed: unable to get local issuer certificate");

  // Given the CA, as the HTTP requests are.
  manager_ = make_manager(std::chrono::seconds(15), trusted.ca_pem());
  manager_->spawn_stream(shell_, trusted.base_url(), "t1", std::nullopt, std::nullopt);
  ASSERT_TRUE(trusted.wait_for("ws-text", 1));
  trusted.command({{"op", "binary"}, {"size", 3}});
  ASSERT_TRUE(eventually([&] { return events("relay-frame").size() == 1; }));

  TempDir other;
  // The certificates are copied before the second relay starts, so it uses the same CA that the
  // manager already trusts. The failure must then come from the name check and not from an unknown
  // issuer. The parent folder has to exist before the copy.
  std::filesystem::create_directories(other.path() / "fake-relay");
  std::filesystem::copy(dir_.path() / "fake-relay" / "certs", other.path() / "fake-relay" / "certs");
  FakeRelay wrong(other, FakeRelay::Tls::WrongName);
  manager_->spawn_stream(shell_, wrong.base_url(), "t2", std::nullopt, std::nullopt);
  ASSERT_TRUE(eventually([&] { return manager_->stream_status_for("t2").last_error.has_value(); }));
  EXPECT_EQ(manager_->stream_status_for("t2").last_error,
            "WebSocket connect failed: TLS error: certificate verify failed: IP address mismatch");
}

// A missing session id is written as null and an empty one as an empty string, so the two stay
// distinguishable on the wire.
TEST(RelayStreamTexts, PayloadsAndTheFirstMessage) {
  EXPECT_EQ(start_stream_message(std::nullopt), R"({"sessionId":null,"type":"start_stream"})");
  EXPECT_EQ(start_stream_message(std::string()), R"({"sessionId":"","type":"start_stream"})");
  // Surrounding spaces are dropped and keys are sorted even inside arrays. Valid JSON followed by
  // more text counts as unreadable and becomes null.
  EXPECT_EQ(relay_event_payload("d", " [1, {\"b\":1,\"a\":2}] "), R"({"deviceId":"d","payload":[1,{"a":2,"b":1}]})");
  EXPECT_EQ(relay_event_payload("d", "{} x"), R"({"deviceId":"d","payload":null})");
  // Nesting is accepted up to 127 levels, counted in the message alone and not in the object
  // wrapped around it; at 128 the payload becomes null.
  std::string deep = std::string(127, '[') + std::string(127, ']');
  EXPECT_EQ(relay_event_payload("d", deep), R"({"deviceId":"d","payload":)" + deep + "}");
  std::string too_deep = std::string(128, '[') + std::string(128, ']');
  EXPECT_EQ(relay_event_payload("d", too_deep), R"({"deviceId":"d","payload":null})");
  // The bytes FF FE encode to `//4=`, which pins the standard base64 alphabet, with `/` and
  // padding, rather than the URL variant.
  EXPECT_EQ(relay_frame_payload("d", "\xff\xfe"), R"({"deviceId":"d","jpeg":"//4="})");
}

}  // namespace
}  // namespace velmaro::remote::relay
