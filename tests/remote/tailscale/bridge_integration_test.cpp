/*
 * Runs a real bridge manager over real sockets in a network namespace of its own and checks what
 * clients, target devices and the log see. Namespace and log are set up by constants before the
 * tests run, and the Bridges fixture skips its tests when there is no namespace. A test starts a
 * bridge to a local target, connects clients to the listen port and then looks at their data, the
 * bridge's status or the log. The manager works on the runtime's threads while the test runs on
 * its own, so many checks poll with wait_until instead of reading once.
 */
#include "remote/tailscale/bridge_manager.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <iostream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/async_runtime.h"
#include "remote/tailscale/bridge_test_support.h"
#include "support/fixtures.h"
#include "support/private_network.h"

namespace velmaro::remote::tailscale {
namespace {

using namespace std::chrono_literals;
using testing::Client;
using testing::EchoDevice;
using testing::log_has;
using testing::wait_until;
using testing::tcp;
namespace asio = boost::asio;

// Fixed ports (5555 upward) and other source addresses need a network of our own.
const bool kOwnNetwork = velmaro::testing::enter_private_network(
    {"100.101.102.103/32", "100.64.0.5/32", "100.127.255.254/32", "100.63.255.254/32", "100.128.0.1/32",
     "10.9.8.7/32", "192.168.77.1/32"});
// Calls bridge_log_dir before the tests run. Globals of one file are initialised in order of
// definition, so this comes after the network is entered.
const bool kLogReady = !testing::bridge_log_dir().empty();

bool loopback_or_tailnet(const asio::ip::address& address) {
  return address.is_loopback() || is_tailnet_address(address);
}

// Tries to listen on all IPv4 addresses, so a listener on a single local address also counts as in
// use. reuse_address keeps old connections in TIME_WAIT from failing the bind, while a live
// listener still does. Each call overwrites the error, and listen runs only after a good bind, so
// the result tells of the last step reached. The probe closes when it goes out of scope.
bool port_free(std::uint16_t port) {
  asio::io_context io;
  tcp::acceptor probe(io);
  boost::system::error_code error;
  probe.open(tcp::v4(), error);
  probe.set_option(tcp::acceptor::reuse_address(true), error);
  probe.bind(tcp::endpoint(tcp::v4(), port), error);
  if (!error) probe.listen(1, error);
  return !error;
}

// Gives each test its own runtime and manager. A test that needs other options calls use() again,
// which replaces the manager and with it all bridges and their last errors.
class Bridges : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp here, so no manager is made; TearDown therefore has to allow for
    // a null one.
    if (!kOwnNetwork) GTEST_SKIP() << "no private network namespace here";
    use({});
  }
  void TearDown() override {
    if (manager) manager->stop(std::nullopt);
  }

  // A manager on this test's runtime that binds 0.0.0.0 and allows loopback peers.
  void use(BridgeOptions bridge, bool default_bind_host = false) {
    if (manager) {
      // A stop closes the listeners on their own strands, a moment later.
      manager->stop(std::nullopt);
      // Without this wait the next start could find 5555 still taken and move on to 5556, while
      // the tests go on to connect to 5555.
      EXPECT_TRUE(wait_until([] { return port_free(5555); }));
    }
    // The rule that came with the options stays only when default_rule is set and the rule is not
    // empty. In the other cases it is replaced, so default_rule must be set before use() is
    // called.
    if (!bridge.peer_rule || !default_rule) bridge.peer_rule = loopback_or_tailnet;
    BridgeManagerOptions options;
    options.executor = runtime.executor();
    // An answer of nullopt makes the manager bind 0.0.0.0. With default_bind_host the option keeps
    // its own default, which the tailnet address test relies on.
    if (!default_bind_host) options.bind_host = []() -> asio::awaitable<std::optional<std::string>> { co_return std::nullopt; };
    options.bridge = std::move(bridge);
    manager = std::make_shared<TailscaleBridgeManager>(std::move(options));
  }

  // Blocks the test thread until the start has finished, so the listener is bound or the error
  // known on return. Without a port the manager looks for a free one from 5555 upward.
  Result<BridgeStatus> start(const std::string& target, std::optional<std::uint16_t> port = std::nullopt) {
    return runtime.block_on(manager->start(target, port));
  }
  BridgeStatus status(std::uint16_t port) { return manager->status_for(port); }
  // Gives an empty string for success, so comparing it with an expected error text also fails when
  // a start wrongly succeeds.
  std::string error_text(const Result<BridgeStatus>& result) { return result ? "" : result.error().display(); }

  bool default_rule = false;
  // Declared before the manager and so destroyed after it: the manager holds this runtime's
  // executor.
  AsyncRuntime runtime{{.io_threads = 4, .cpu_threads = 1}};
  std::shared_ptr<TailscaleBridgeManager> manager;
};

TEST_F(Bridges, ForwardsBothWaysPassesTheHalfCloseAndStops) {
  EchoDevice device;
  const std::string target = fmt::format("127.0.0.1:{}", device.port());
  // The blanks and the newline around the target must be gone from the status and the log line
  // checked below.
  auto started = start(" " + target + "\n");
  ASSERT_TRUE(started) << error_text(started);
  EXPECT_EQ(*started, (BridgeStatus{true, 5555, "127.0.0.1", "127.0.0.1", device.port(), 0, std::nullopt}));
  EXPECT_TRUE(log_has(fmt::format("start: listener bound on port 5555 for target {}", target)));

  Client first, second;
  ASSERT_TRUE(first.connect(5555));
  ASSERT_TRUE(second.connect(5555));
  ASSERT_TRUE(first.send("hello"));
  ASSERT_TRUE(second.send("world"));
  EXPECT_EQ(first.read(5), "hello");
  EXPECT_EQ(second.read(5), "world");
  EXPECT_EQ(status(5555).active_connections, 2u);

  // The device sees the end of the request and still answers.
  first.shutdown_send();
  EXPECT_EQ(first.read_all(), "<eof>");
  // The first connection is over once both directions have ended. The second is still open and
  // keeps the count at 1.
  EXPECT_TRUE(wait_until([&] { return status(5555).active_connections == 1; }));

  // Stopping cuts the open transfer at once.
  const BridgeList after = manager->stop(5555);
  EXPECT_TRUE(after.bridges.empty());
  EXPECT_EQ(second.read_all(), "");
  EXPECT_NE(second.last_error, asio::error::would_block);  // ended, not timed out
  // The device's side has to close too, not only the client's.
  EXPECT_TRUE(wait_until([&] { return device.open == 0; }));
  EXPECT_TRUE(log_has("stop: bridge on port 5555 (target 127.0.0.1) removed via explicit stop; 0 bridge(s) remaining"));
  Client late;
  EXPECT_FALSE(late.connect(5555));
}

TEST_F(Bridges, ChoosesTheFirstFreePortAndAdvancesOnlyPastPortsInUse) {
  EchoDevice device;
  asio::io_context io;
  // Holds 5555 as a foreign program would, so the first bridge has to take 5556.
  auto other_program = std::make_unique<tcp::acceptor>(io, tcp::endpoint(tcp::v4(), 5555));

  auto a = start(fmt::format("127.0.0.2:{}", device.port()));
  ASSERT_TRUE(a) << error_text(a);
  EXPECT_EQ(a->listen_port, 5556);
  EXPECT_TRUE(log_has("start: bind failed on 0.0.0.0:5555 (Address already in use) — advancing to next candidate port"));

  auto b = start(fmt::format("127.0.0.3:{}", device.port()));
  ASSERT_TRUE(b) << error_text(b);
  EXPECT_EQ(b->listen_port, 5557);
  EXPECT_TRUE(log_has("start: port 5556 held by a live bridge (target 127.0.0.2) — skipping to next candidate"));

  // The search begins at 5555 again for each start instead of going on after the last port given
  // out, so the third bridge gets the port freed here.
  other_program.reset();
  auto c = start(fmt::format("127.0.0.4:{}", device.port()));
  ASSERT_TRUE(c) << error_text(c);
  EXPECT_EQ(c->listen_port, 5555);

  // The list is expected in port order, not start order: 5555 was started last and comes first.
  std::vector<std::uint16_t> ports;
  for (const auto& bridge : manager->status_all()) ports.push_back(bridge.listen_port);
  EXPECT_EQ(ports, (std::vector<std::uint16_t>{5555, 5556, 5557}));

  // A given port is tried alone.
  tcp::acceptor holder(io, tcp::endpoint(tcp::v4(), 6000));
  auto held = start("127.0.0.5", 6000);
  EXPECT_EQ(error_text(held),
            "Could not bind 0.0.0.0:6000 — the port is already bound or restricted on this host (another process, a "
            "netsh portproxy rule, or an orphaned bridge)? (Address already in use)");
  EXPECT_TRUE(log_has("start: bind failed on 0.0.0.0:6000 (Address already in use) — giving up"));
  // 5556 belongs to a live bridge of this same manager. A port asked for by number fails there too
  // instead of moving on to the next.
  auto live = start("127.0.0.5", 5556);
  EXPECT_EQ(error_text(live).rfind("Could not bind 0.0.0.0:5556 — ", 0), 0u) << error_text(live);
  EXPECT_EQ(manager->status_all().size(), 3u);

  // Every bridge forwards.
  for (std::uint16_t port : ports) {
    Client client;
    ASSERT_TRUE(client.connect(port));
    ASSERT_TRUE(client.send("x"));
    EXPECT_EQ(client.read(1), "x") << port;
  }
}

TEST_F(Bridges, RefusesBadStartsAndLeavesTheTableAsItWas) {
  EchoDevice device;
  ASSERT_TRUE(start(fmt::format("127.0.0.1:{}", device.port())));
  struct Case {
    std::string target;
    std::optional<std::uint16_t> port;
    std::string error;
  } cases[] = {
      {"", std::nullopt, "Target IP address is required"},
      {" \t ", 7000, "Target IP address is required"},
      {"127.0.0.9", 0, "Listen port must be between 1 and 65535"},
      {"127.0.0.9:70000", std::nullopt, "Target port must be between 1 and 65535"},
      {"127.0.0.1", 7001, "This device is already bridged on port 5555 — stop it first to bridge elsewhere"},
      {"127.0.0.1:5037", std::nullopt,
       "This device is already bridged on port 5555 — stop it first to bridge elsewhere"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_text(start(c.target, c.port)), c.error) << c.target;
  EXPECT_TRUE(log_has("start: rejected duplicate bridge for target 127.0.0.1 — already bridged on port 5555"));
  // None of the refused starts may leave an entry behind, so the first bridge stands alone.
  const auto all = manager->status_all();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].listen_port, 5555);
}

TEST_F(Bridges, StopsReplyTheListAndLogWhatTheyDid) {
  EXPECT_TRUE(manager->stop(std::nullopt).bridges.empty());
  EXPECT_TRUE(log_has("stop: stop-all complete; 0 bridge(s) removed, 0 remaining"));
  EchoDevice device;
  ASSERT_TRUE(start(fmt::format("127.0.0.1:{}", device.port())));
  ASSERT_TRUE(start(fmt::format("127.0.0.2:{}", device.port())));
  // A stop for a port without a bridge is no error: it removes nothing and replies with the two
  // that are there.
  EXPECT_EQ(manager->stop(7000).bridges.size(), 2u);
  EXPECT_TRUE(log_has("stop: no bridge on port 7000 to remove; 2 bridge(s) active"));
  // An unknown port gets an inactive record that carries the port asked for, with the target
  // fields and the error empty.
  EXPECT_EQ(status(7000), (BridgeStatus{false, 7000, {}, {}, {}, 0, {}}));
  EXPECT_TRUE(manager->stop(std::nullopt).bridges.empty());
  EXPECT_TRUE(log_has("stop: bridge on port 5556 (target 127.0.0.2) removed via stop-all"));
  EXPECT_TRUE(log_has("stop: stop-all complete; 2 bridge(s) removed, 0 remaining"));
  // The accept loop ends after stop has returned, so its log line has to be waited for.
  EXPECT_TRUE(wait_until([] { return log_has("accept: accept loop finished — listener socket closed"); }));
  // The ports are free again.
  EXPECT_TRUE(wait_until([] { return port_free(5555) && port_free(5556); }));
  // The same target is accepted again, so stopping has also cleared the entry that would refuse it
  // as a duplicate.
  ASSERT_TRUE(start(fmt::format("127.0.0.1:{}", device.port())));
  EXPECT_EQ(status(5555).active, true);
}

TEST_F(Bridges, BindsOnTheTailnetAddressTheToolReports) {
  velmaro::testing::TempDir dir;
  velmaro::testing::FakeTailscale fake(
      dir, velmaro::testing::read_file(velmaro::testing::fixtures_dir() / "fake-tailscale/status/running.json"));
  // The fake's variables and the PATH with the fake programs apply together for as long as env
  // lives, which is until the end of the test.
  auto vars = fake.env();
  vars.emplace_back("PATH", velmaro::testing::fake_bin_dir().string());
  velmaro::testing::ScopedEnv env(vars);
  default_rule = true;
  // Both defaults are wanted here: the bind host comes from the tool's report and the peer rule is
  // the built-in one.
  use({}, true);
  EchoDevice device;
  ASSERT_TRUE(start(fmt::format("127.0.0.1:{}", device.port())));
  Client elsewhere;
  // The listener is bound to the tailnet address alone, so a connect through loopback finds
  // nothing on the port.
  EXPECT_FALSE(elsewhere.connect(5555, "127.0.0.1"));
  Client peer;  // its source is the tailnet address too
  ASSERT_TRUE(peer.connect(5555, "100.101.102.103"));
  ASSERT_TRUE(peer.send("ping"));
  EXPECT_EQ(peer.read(4), "ping");
}

TEST_F(Bridges, OnlyTailnetSourcesAreForwarded) {
  default_rule = true;
  use({});
  EchoDevice device;
  ASSERT_TRUE(start(fmt::format("127.0.0.1:{}", device.port())));
  struct Case {
    const char* source;
    bool forwarded;
  } cases[] = {
      {"100.64.0.5", true},       {"100.127.255.254", true}, {"100.101.102.103", true},
      {"100.63.255.254", false},  {"100.128.0.1", false},    {"10.9.8.7", false},
      {"192.168.77.1", false},    {"127.0.0.1", false},
  };
  for (const auto& c : cases) {
    // Taken before the connect, so that an unchanged count later shows the bridge turned the peer
    // away without opening a connection to the device.
    const int accepted_before = device.accepted;
    Client client;
    // The connect succeeds for refused sources as well: the kernel completes the handshake before
    // the bridge can look at the address. A refusal shows only in the read.
    ASSERT_TRUE(client.connect(5555, c.source, c.source)) << c.source;
    client.send("hi");
    const std::string reply = client.read(2);
    if (c.forwarded) {
      EXPECT_EQ(reply, "hi") << c.source;
    } else {
      EXPECT_EQ(reply, "") << c.source;
      // would_block is what the client reports when its own wait runs out, so any other error
      // means the bridge ended the connection.
      EXPECT_NE(client.last_error, asio::error::would_block) << c.source << ": not closed at once";
      EXPECT_EQ(device.accepted, accepted_before) << c.source << " reached the device";
    }
  }
  // Refusals are logged at most once a second: the first one is there.
  EXPECT_TRUE(log_has("accept: refused connection from 100.63.255.254:"));
  EXPECT_TRUE(wait_until([&] { return status(5555).active_connections == 0; }));
  // A refused peer says nothing about the target, so it must not appear as the bridge's last
  // error.
  EXPECT_EQ(status(5555).last_error, std::nullopt);
}

TEST_F(Bridges, ATargetThatRefusesOrNeverAnswersSetsTheLastError) {
  // Nothing listens on this port, so the bridge's connect is refused at once.
  const std::uint16_t closed = testing::closed_port();
  ASSERT_TRUE(start(fmt::format("127.0.0.1:{}", closed)));
  Client client;
  ASSERT_TRUE(client.connect(5555));
  EXPECT_EQ(client.read_all(), "");
  EXPECT_NE(client.last_error, asio::error::would_block);
  // The client can see its connection end before the error is recorded, so the status is polled.
  ASSERT_TRUE(wait_until([&] { return status(5555).last_error.has_value(); }));
  EXPECT_EQ(status(5555).last_error,
            describe_bridge_connect_error({"127.0.0.1", closed}, asio::error::connection_refused));
  EXPECT_TRUE(wait_until([&] { return status(5555).active_connections == 0; }));
  EXPECT_TRUE(log_has(fmt::format("proxy: connect to 127.0.0.1:{} failed: Connection refused", closed)));

  // A listener whose queue is full drops new handshakes: the connect hangs.
  asio::io_context io;
  tcp::acceptor silent(io);
  silent.open(tcp::v4());
  silent.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  silent.listen(0);
  std::vector<std::unique_ptr<tcp::socket>> fillers;
  // With a backlog of 0 Linux still queues one finished connection. Four connects are therefore
  // more than enough to fill the queue.
  for (int i = 0; i < 4; ++i) {
    auto s = std::make_unique<tcp::socket>(io);
    s->open(tcp::v4());
    // A plain non-blocking connect: the handshakes that fill the queue are left pending.
    const int flags = ::fcntl(s->native_handle(), F_GETFL);
    ::fcntl(s->native_handle(), F_SETFL, flags | O_NONBLOCK);
    const auto to = silent.local_endpoint();
    ::connect(s->native_handle(), to.data(), static_cast<socklen_t>(to.size()));
    // The sockets must stay open: closing them would give up the connects that keep the queue
    // full.
    fillers.push_back(std::move(s));
  }
  BridgeOptions options;
  options.connect_limit = 300ms;
  // The new manager starts without the refused error from above, so the next last_error can only
  // come from the timeout.
  use(options);
  ASSERT_TRUE(start(fmt::format("127.0.0.1:{}", silent.local_endpoint().port())));
  Client waiting;
  ASSERT_TRUE(waiting.connect(5555));
  EXPECT_EQ(waiting.read_all(), "");
  ASSERT_TRUE(wait_until([&] { return status(5555).last_error.has_value(); }));
  EXPECT_EQ(status(5555).last_error, describe_bridge_connect_error({"127.0.0.1", silent.local_endpoint().port()},
                                                                   asio::error::timed_out));

  // A later success keeps the earlier failure text.
  EchoDevice device;
  manager->refresh_bridge_targets({adb::Device{.serial = fmt::format("127.0.0.1:{}", device.port()),
                                               .state = "device",
                                               .connection = adb::ConnectionKind::Wifi}});
  Client ok;
  ASSERT_TRUE(ok.connect(5555));
  ok.send("x");
  EXPECT_EQ(ok.read(1), "x");
  EXPECT_NE(status(5555).last_error.value_or("").find("timed out"), std::string::npos);
}

TEST_F(Bridges, AFloodFromOnePeerGetsAtMostThirtyTwoAndTheBridgeKeepsServing) {
  // Both ends of each connection live in this process. At worst that is 1000 clients, 1000
  // accepted sockets and two ends for each of 32 device links, 2064 in all, which leaves some room
  // below the 2500 required.
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  // The soft limit may not go above the hard one, so the smaller of the two values is set.
  files.rlim_cur = std::min<rlim_t>(files.rlim_max, 8192);
  ::setrlimit(RLIMIT_NOFILE, &files);
  ASSERT_GE(files.rlim_cur, 2500u) << "too few file descriptors for the flood";

  EchoDevice device;
  ASSERT_TRUE(start(fmt::format("127.0.0.1:{}", device.port())));
  std::vector<std::unique_ptr<Client>> flood;
  for (int i = 0; i < 1000; ++i) {
    flood.push_back(std::make_unique<Client>(2s));
    ASSERT_TRUE(flood.back()->connect(5555)) << i;
  }
  int served = 0;
  for (auto& client : flood) {
    // The result of the send is left alone, since a client over the limit may already be closed.
    // What counts is whether the byte comes back.
    client->send("f");
    if (client->read(1) == "f") ++served;
  }
  EXPECT_EQ(served, 32);
  // The device must see no more than the served connections: a client over the limit is dropped
  // before the target is contacted.
  EXPECT_EQ(device.accepted, 32);
  EXPECT_LE(status(5555).active_connections, 32u);
  EXPECT_TRUE(log_has("connections already open"));
  // Destroying the clients closes their sockets, which must give every slot back before a new
  // client can be served.
  flood.clear();
  ASSERT_TRUE(wait_until([&] { return status(5555).active_connections == 0; }));

  Client after;
  ASSERT_TRUE(after.connect(5555));
  after.send("again");
  EXPECT_EQ(after.read(5), "again");
}

TEST_F(Bridges, ASilentPeerHoldsOnlyItsOwnConnection) {
  EchoDevice device;
  ASSERT_TRUE(start(fmt::format("127.0.0.1:{}", device.port())));
  // Connects and never sends. It still counts as an active connection and must not delay the one
  // that follows.
  Client silent;
  ASSERT_TRUE(silent.connect(5555));
  Client talker;
  ASSERT_TRUE(talker.connect(5555));
  talker.send("busy");
  EXPECT_EQ(talker.read(4), "busy");
  EXPECT_EQ(status(5555).active_connections, 2u);
  manager->stop(std::nullopt);
  // The stop has to end a connection on which no data ever moved, and again not by the client's
  // own timeout.
  EXPECT_EQ(silent.read_all(), "");
  EXPECT_NE(silent.last_error, asio::error::would_block);
}

// A device that accepts and never reads; it keeps every connection open.
class StalledDevice {
 public:
  // The first accept is queued before the thread starts; with no work waiting, run() would return
  // at once.
  StalledDevice() : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    accept();
    thread_ = std::thread([this] { io_.run(); });
  }
  // The thread must be joined before the members go, since its handler uses the acceptor and the
  // list of sockets.
  ~StalledDevice() {
    io_.stop();
    thread_.join();
  }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

 private:
  void accept() {
    acceptor_.async_accept([this](boost::system::error_code error, tcp::socket socket) {
      if (error) return;
      // Holding the socket unread lets its receive buffer fill, after which the sender can write
      // no more. Only the io thread touches this list.
      held_.push_back(std::move(socket));
      accept();
    });
  }
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::vector<tcp::socket> held_;
  std::thread thread_;
};

// A raw client socket that writes until nothing more is taken.
struct StallingClient {
  // -1 means no open socket. The destructor closes anything else, also after a failed connect.
  int fd = -1;
  bool connect(std::uint16_t port) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Connects while the socket still blocks, so the result is final. Non-blocking mode is set
    // afterwards, so that a send into full buffers fails instead of waiting.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return false;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return true;
  }
  // Until two rounds 50 ms apart take nothing.
  void write_until_stalled() {
    std::string chunk(64 * 1024, 'w');
    for (int idle_rounds = 0; idle_rounds < 2;) {
      bool took = false;
      while (::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) took = true;
      // One empty round is not enough, because the bridge may still be moving data on and making
      // room. Rounds that take, do not take, take, and then twice do not take count 0, 1, 0, 1, 2,
      // and the loop ends at 2.
      idle_rounds = took ? 0 : idle_rounds + 1;
      std::this_thread::sleep_for(50ms);
    }
  }
  void reset() {
    // Lingering with a time of zero makes close drop unsent data and send a reset instead of an
    // orderly end.
    linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(fd);
    fd = -1;
  }
  ~StallingClient() {
    if (fd >= 0) ::close(fd);
  }
};

// A listener whose queue is full: a connect to it hangs until its limit.
struct HangingTarget {
  // The io context is never run: the kernel alone handles the handshakes, and nothing accepts
  // them.
  HangingTarget() : silent(io) {
    silent.open(tcp::v4());
    silent.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    silent.listen(0);
    for (int i = 0; i < 4; ++i) {
      auto s = std::make_unique<tcp::socket>(io);
      s->open(tcp::v4());
      ::fcntl(s->native_handle(), F_SETFL, ::fcntl(s->native_handle(), F_GETFL) | O_NONBLOCK);
      const auto to = silent.local_endpoint();
      ::connect(s->native_handle(), to.data(), static_cast<socklen_t>(to.size()));
      fillers.push_back(std::move(s));
    }
  }
  std::uint16_t port() const { return silent.local_endpoint().port(); }
  // Declared first so that it outlives the acceptor and the sockets, which are bound to it.
  asio::io_context io;
  tcp::acceptor silent;
  std::vector<std::unique_ptr<tcp::socket>> fillers;
};

// Every allowed client of a device that never reads writes until stalled and
// then resets: each slot comes back at once, not after any limit.
TEST_F(Bridges, ClientsThatResetAgainstADeviceThatNeverReadsGiveTheirSlotsBack) {
  StalledDevice device;
  ASSERT_TRUE(start(fmt::format("127.0.0.1:{}", device.port())));
  std::vector<std::unique_ptr<StallingClient>> clients;
  for (std::size_t i = 0; i < kMaxConnectionsPerBridge; ++i) {
    clients.push_back(std::make_unique<StallingClient>());
    ASSERT_TRUE(clients.back()->connect(5555));
  }
  // A client's connect returns as soon as the kernel has queued it, so the bridge may count it a
  // little later.
  ASSERT_TRUE(wait_until([&] { return status(5555).active_connections == kMaxConnectionsPerBridge; }));
  // When this returns, the buffers on the way to the device are full and the bridge can pass
  // nothing on. The resets have to be noticed in that state.
  for (auto& client : clients) client->write_until_stalled();
  EXPECT_EQ(status(5555).active_connections, kMaxConnectionsPerBridge);
  for (auto& client : clients) client->reset();
  // Far below the write-stall limit (60 s) and the keepalive's two minutes.
  const auto reset_at = std::chrono::steady_clock::now();
  ASSERT_TRUE(wait_until([&] { return status(5555).active_connections == 0; }, 20s));
  const auto released_after = std::chrono::steady_clock::now() - reset_at;
  EXPECT_LT(released_after, 20s);
  // Shown, not asserted: it depends on the load.
  std::cout << "32 slots back after "
            << std::chrono::duration_cast<std::chrono::milliseconds>(released_after).count() << " ms\n";
  EXPECT_TRUE(log_has("ended with error: Connection reset by peer"));

  // The bridge serves again.
  StallingClient next;
  ASSERT_TRUE(next.connect(5555));
  EXPECT_TRUE(wait_until([&] { return status(5555).active_connections == 1; }));
}

// The limits that end a live connection which no longer moves: a write that
// makes no progress, a client that never speaks, a link with no traffic.
TEST_F(Bridges, AStalledWriteASilentClientAndAnIdleLinkEachEndTheirConnection) {
  BridgeOptions options;
  // The idle limit is twice the opening limit, so a client that never speaks meets the opening
  // limit first. The watch interval is small against both, so a limit is noticed soon after it has
  // passed.
  options.write_stall_limit = 400ms;
  options.opening_limit = 400ms;
  options.idle_limit = 800ms;
  options.watch_interval = 50ms;
  use(options);
  StalledDevice stalled;
  EchoDevice echo;
  // Each act leads to one limit. The single byte of the idle link satisfies the opening limit and
  // is echoed, so only the silence after it can end the connection.
  struct Case {
    const char* name;
    std::string target;
    std::function<void(StallingClient&)> act;
    std::string error;
  } cases[] = {
      {"stalled write", fmt::format("127.0.0.1:{}", stalled.port()), [](StallingClient& c) { c.write_until_stalled(); },
       "no data could be written for 400 ms"},
      {"silent client", fmt::format("127.0.0.1:{}", echo.port()), [](StallingClient&) {},
       "the client sent nothing for 400 ms"},
      {"idle link", fmt::format("127.0.0.1:{}", echo.port()),
       [](StallingClient& c) { ASSERT_EQ(::send(c.fd, "x", 1, 0), 1); },
       "no data either way for 800 ms"},
  };
  std::uint16_t port = 5555;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(start(c.target, port));
    StallingClient client;
    ASSERT_TRUE(client.connect(port));
    ASSERT_TRUE(wait_until([&] { return status(port).active_connections == 1; }));
    c.act(client);
    ASSERT_TRUE(wait_until([&] { return status(port).last_error.has_value(); }));
    EXPECT_TRUE(wait_until([&] { return status(port).active_connections == 0; }));
    EXPECT_EQ(status(port).last_error, fmt::format("Connection to {} failed: {}", c.target, c.error));
    manager->stop(port);
    ++port;
  }
}

// While the target is being reached, a client that leaves is let go at once,
// whatever the connect still waits for.
TEST_F(Bridges, AClientThatLeavesWhileTheTargetIsReachedIsReleasedAtOnce) {
  // The connect limit stays at its default here, and the release must come from the client's
  // leaving, not from the connect giving up.
  HangingTarget target;
  ASSERT_TRUE(start(fmt::format("127.0.0.1:{}", target.port())));
  for (bool spoke : {false, true}) {
    SCOPED_TRACE(spoke ? "reset after sending" : "closed without a word");
    StallingClient client;
    ASSERT_TRUE(client.connect(5555));
    ASSERT_TRUE(wait_until([&] { return status(5555).active_connections == 1; }));
    if (spoke) {
      ASSERT_EQ(::send(client.fd, "CNXN", 4, 0), 4);
      // Gives the bytes time to reach the bridge before the reset, so the client leaves with data
      // already sent.
      std::this_thread::sleep_for(100ms);
      client.reset();
    } else {
      ::close(client.fd);
      // The descriptor is closed already. Without this the destructor would close the number
      // again, which may by then belong to another socket.
      client.fd = -1;
    }
    ASSERT_TRUE(wait_until([&] { return status(5555).active_connections == 0; }, 20s));
  }
  // A client that goes away is no failure of the target, so no error is recorded.
  EXPECT_FALSE(status(5555).last_error.has_value());
}

TEST_F(Bridges, FollowsItsWifiDeviceToANewPort) {
  EchoDevice device;
  const std::uint16_t old_port = testing::closed_port();
  ASSERT_TRUE(start(fmt::format("127.0.0.1:{}", old_port)));
  // Same host as the bridge's target, with the port of a device that really listens.
  const adb::Device moved{.serial = fmt::format("127.0.0.1:{}", device.port()),
                          .state = "device",
                          .connection = adb::ConnectionKind::Wifi};
  const std::string line = fmt::format("refresh: bridge on port 5555 re-resolved target to 127.0.0.1:{} (was "
                                       "Some(\"127.0.0.1:{}\"))",
                                       device.port(), old_port);
  // Not ready, or not over Wi-Fi: nothing changes.
  auto offline = moved;
  offline.state = "offline";
  auto usb = moved;
  usb.connection = adb::ConnectionKind::Usb;
  manager->refresh_bridge_targets({offline, usb});
  EXPECT_EQ(status(5555).target_port, old_port);

  // The USB entry comes first and has the same serial, so it must be passed over for the Wi-Fi
  // one.
  manager->refresh_bridge_targets({usb, moved});
  // The target is already the new one, so this second refresh must change and log nothing; the
  // count of 1 below depends on it.
  manager->refresh_bridge_targets({moved});
  EXPECT_EQ(status(5555).target_port, device.port());
  const std::string log = testing::bridge_log();
  std::size_t count = 0;
  for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
  EXPECT_EQ(count, 1u);

  // The old port has no listener, so an answer shows that new connections use the new target.
  Client client;
  ASSERT_TRUE(client.connect(5555));
  client.send("moved");
  EXPECT_EQ(client.read(5), "moved");
}

}  // namespace
}  // namespace velmaro::remote::tailscale
