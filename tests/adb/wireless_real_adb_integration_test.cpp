// Debian's own adb 29 connecting to a small stand-in for a device's adb daemon
// on 127.0.0.1, speaking adb's TCP transport far enough to be a device that
// is ready, one that waits for the user to allow the computer, or one that
// never answers. Shows what the real adb prints and lists in each case, which
// the fake adb can only imitate.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <thread>

#include "adb/device_listing.h"
#include "adb/device_watcher.h"
#include "adb/discovery.h"
#include "adb/wireless.h"
#include "adb/wireless_batch.h"
#include "config/config_store.h"
#include "core/async_runtime.h"
#include "core/engine_log.h"
#include "engine/engine_info.h"
#include "support/fixtures.h"
#include "support/paths.h"
#include "support/recording_shell.h"

namespace velmaro::adb {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace std::chrono_literals;

constexpr std::uint32_t kCnxn = 0x4e584e43;
constexpr std::uint32_t kAuth = 0x48545541;
constexpr std::uint32_t kOpen = 0x4e45504f;
constexpr std::uint32_t kClse = 0x45534c43;
constexpr std::uint32_t kVersion = 0x01000001;
constexpr std::uint32_t kAuthToken = 1;
constexpr std::uint32_t kAuthSignature = 2;

// Ready completes the handshake, Unauthorized keeps asking for authentication, and Silent reads
// what arrives without answering.
enum class DaemonMode { Ready, Unauthorized, Silent };

// One adb daemon on a loopback port of its own. Packets are a 24-byte
// little-endian header (command, arg0, arg1, length, byte sum, ~command) and
// the payload.
class FakeAdbDaemon {
 public:
  // Building the acceptor from an endpoint also binds it and starts listening. The port is
  // therefore known, and adb can connect, as soon as the constructor returns.
  explicit FakeAdbDaemon(DaemonMode mode) : mode_(mode), acceptor_(io_, {asio::ip::address_v4::loopback(), 0}) {
    // The accept loop is queued before the thread starts. With no work waiting, run() would return
    // at once and nothing would be served.
    asio::co_spawn(io_, accept_loop(), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
  }
  ~FakeAdbDaemon() {
    // Stopping makes run() return even though the accept loop does not end by itself. The join has
    // to follow before the members go, because the thread is still using them.
    io_.stop();
    thread_.join();
  }

  std::string endpoint() const { return "127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()); }

 private:
  using Header = std::array<std::uint32_t, 6>;

  // The payload is taken by value, so it lives in the coroutine's frame while the write is
  // suspended; the same holds for the local buffer that joins header and payload.
  static asio::awaitable<void> send(tcp::socket& socket, std::uint32_t command, std::uint32_t arg0,
                                    std::uint32_t arg1, std::string payload) {
    std::uint32_t sum = 0;
    // The bytes are summed as unsigned, since a signed char above 127 would be subtracted. For the
    // authentication token, 20 bytes of 0x5a, the sum is 20 * 90 = 1800.
    for (unsigned char c : payload) sum += c;
    Header header{command, arg0, arg1, static_cast<std::uint32_t>(payload.size()), sum, ~command};
    std::string bytes(sizeof(header), '\0');
    std::memcpy(bytes.data(), header.data(), sizeof(header));  // x86 and arm64 are little-endian, like the wire
    bytes += payload;
    co_await asio::async_write(socket, asio::buffer(bytes), asio::use_awaitable);
  }

  // The coroutine owns the socket, so the connection closes when it ends. It ends through the
  // exception that a read or write throws once the host has closed its side.
  asio::awaitable<void> serve(tcp::socket socket) {
    try {
      for (;;) {
        Header header{};
        co_await asio::async_read(socket, asio::buffer(header.data(), sizeof(header)), asio::use_awaitable);
        // The fourth header word is the payload length. The payload has to be read to its end
        // before the next header, even when the command is ignored, or the following read would
        // start in the middle of a packet.
        std::string payload(header[3], '\0');
        if (!payload.empty()) co_await asio::async_read(socket, asio::buffer(payload), asio::use_awaitable);
        const std::uint32_t command = header[0];
        // The packet has been consumed and stays unanswered. The TCP connection remains open, so
        // adb sees a peer that accepted it and then says nothing, which differs from a refused
        // connection.
        if (mode_ == DaemonMode::Silent) continue;
        if (command == kCnxn && mode_ == DaemonMode::Ready) {
          // The underscore in the model is intended: the test expects the listing to show "Fake
          // Phone" for "Fake_Phone".
          co_await send(socket, kCnxn, kVersion, 256 * 1024,
                        "device::ro.product.name=fakephone;ro.product.model=Fake_Phone;ro.product.device=fake;"
                        "features=cmd,shell_v2");
        } else if ((command == kCnxn || (command == kAuth && header[1] == kAuthSignature)) &&
                   mode_ == DaemonMode::Unauthorized) {
          // Refuse every signature; the host ends by offering its public key and waits for the user.
          co_await send(socket, kAuth, kAuthToken, 0, std::string(20, '\x5a'));
        } else if (command == kOpen) {
          // The host's own stream number, taken from its first argument, is sent back so that it
          // knows which open was refused. The 0 stands for the stream that does not exist on this
          // side.
          co_await send(socket, kClse, 0, header[1], "");  // no services here: every open is refused
        }
      }
    } catch (const std::exception&) {
      // the host went away
    }
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      tcp::socket socket = co_await acceptor_.async_accept(asio::use_awaitable);
      // Each connection gets a coroutine of its own, so a host that stays connected does not block
      // the next accept. All of them run on the one thread, so they need no locking.
      asio::co_spawn(io_, serve(std::move(socket)), asio::detached);
    }
  }

  DaemonMode mode_;
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::thread thread_;
};

unsigned short free_port() {
  asio::io_context io;
  tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
  return acceptor.local_endpoint().port();
}

// Debian's adb with a server on a port of its own, stopped at the end.
struct RealAdb {
  // The members are initialised in the order of their declaration below, not in the order of this
  // list.
  RealAdb()
      : port(free_port()),
        env({{"ANDROID_ADB_SERVER_PORT", std::to_string(port)},
             {"HOME", dir.path().string()},
             {"XDG_RUNTIME_DIR", dir.path().string()}}),
        shell(std::make_shared<testing::RecordingShell>()),
        logger(std::make_shared<EngineLogger>(shell)),
        engine(std::make_shared<EngineSlot>()),
        store(std::make_shared<ConfigStore>(dir.path() / "config.json", default_app_config())),
        manager(new_device_manager(shell, store, engine, logger)) {
    EngineInfo info;
    info.adb = EngineTool{"adb", "/usr/bin/adb", "path", std::nullopt};
    // The manager was given the same slot by pointer, so it can be filled after the manager is
    // built, as long as no adb command has run yet.
    engine->set(info);
    WirelessTimings quick;
    quick.ready_interval = 100ms;
    set_wireless_timings(quick);
  }
  // The body runs while all members are still alive, so kill-server goes to this test's port and
  // not to the user's own server. Its result is ignored, because a server that is not running is
  // no reason to fail.
  ~RealAdb() {
    (void)runtime.block_on(manager->run_adb({"kill-server"}, std::chrono::seconds(10), false));
    set_wireless_timings(WirelessTimings{});
  }

  // Folds a failed query and a missing device into the returned text, so a failed comparison
  // prints what happened instead of only that it did.
  std::string state_of(const std::string& serial) {
    auto pairs = runtime.block_on(query_adb_devices(manager));
    if (!pairs) return "error: " + pairs.error().display();
    for (const auto& [s, state] : *pairs) {
      if (s == serial) return state;
    }
    return "absent";
  }

  // This order is needed: env uses the directory and the port, and manager takes the four shared
  // objects before it. Destruction runs backwards, so the directory and the environment outlast
  // the manager.
  testing::TempDir dir;
  unsigned short port;
  testing::ScopedEnv env;
  AsyncRuntime runtime;
  std::shared_ptr<testing::RecordingShell> shell;
  std::shared_ptr<EngineLogger> logger;
  std::shared_ptr<EngineSlot> engine;
  std::shared_ptr<ConfigStore> store;
  std::shared_ptr<DeviceManager> manager;
};

bool have_debian_adb() { return access("/usr/bin/adb", X_OK) == 0; }

TEST(RealAdbWireless, AReadyDaemonConnectsListsAndDisconnects) {
  if (!have_debian_adb()) GTEST_SKIP() << "Debian's adb is not installed";
  // Declared before RealAdb and therefore destroyed after it: the adb server is stopped while the
  // daemon is still there.
  FakeAdbDaemon daemon(DaemonMode::Ready);
  RealAdb adb;
  auto connected = adb.runtime.block_on(connect_wireless(adb.manager, daemon.endpoint()));
  ASSERT_TRUE(connected) << connected.error().display();
  EXPECT_TRUE(connected->success);
  EXPECT_EQ(connected->message, "Connected to " + daemon.endpoint());
  ASSERT_TRUE(connected->device);
  EXPECT_EQ(connected->device->state, "device");
  EXPECT_EQ(connected->device->connection, ConnectionKind::Wifi);
  EXPECT_EQ(connected->device->model, "Fake Phone");
  ASSERT_EQ(config_snapshot(*adb.store).saved_devices.size(), 1u);

  // adb 29's own answer to a second connect, still judged as connected.
  auto again = adb.runtime.block_on(connect_wireless(adb.manager, daemon.endpoint()));
  ASSERT_TRUE(again) << again.error().display();
  EXPECT_TRUE(again->success);

  auto gone = adb.runtime.block_on(disconnect_wireless(adb.manager, daemon.endpoint()));
  ASSERT_TRUE(gone) << gone.error().display();
  EXPECT_EQ(gone->message, "disconnected " + daemon.endpoint());
  // Checks adb's own list as well as the message, since the text alone would not prove that the
  // endpoint is gone.
  EXPECT_EQ(adb.state_of(daemon.endpoint()), "absent");

  // The same call fails the second time, because adb no longer has the endpoint. Disconnecting
  // twice is thus reported as an error and not as success.
  auto unknown = adb.runtime.block_on(disconnect_wireless(adb.manager, daemon.endpoint()));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind(), AppError::Kind::CommandFailed);
}

TEST(RealAdbWireless, AnUnauthorizedDaemonIsNotReportedAsConnected) {
  if (!have_debian_adb()) GTEST_SKIP() << "Debian's adb is not installed";
  FakeAdbDaemon daemon(DaemonMode::Unauthorized);
  RealAdb adb;
  auto connected = adb.runtime.block_on(connect_wireless(adb.manager, daemon.endpoint()));
  // An endpoint waiting for permission gives an error, not a result with success set to false as
  // for the offline endpoint of the fake adb. It is therefore not saved, although adb keeps it in
  // its list.
  ASSERT_FALSE(connected) << connected->message;
  EXPECT_NE(connected.error().display().find(": failed to authenticate to " + daemon.endpoint()), std::string::npos)
      << connected.error().display();
  EXPECT_EQ(adb.state_of(daemon.endpoint()), "unauthorized") << "adb keeps it, waiting for the user";
  EXPECT_TRUE(config_snapshot(*adb.store).saved_devices.empty());
}

TEST(RealAdbWireless, ASilentDaemonFailsAfterAdbsOwnWaitAndStaysListedOffline) {
  if (!have_debian_adb()) GTEST_SKIP() << "Debian's adb is not installed";
  FakeAdbDaemon daemon(DaemonMode::Silent);
  RealAdb adb;
  auto connected = adb.runtime.block_on(connect_wireless(adb.manager, daemon.endpoint()));
  // The daemon accepts the TCP connection, so this failure comes from the missing handshake. The
  // test lasts as long as adb itself waits.
  ASSERT_FALSE(connected) << connected->message;
  EXPECT_NE(connected.error().display().find(": failed to connect to " + daemon.endpoint()), std::string::npos)
      << connected.error().display();
  EXPECT_EQ(adb.state_of(daemon.endpoint()), "offline");
  EXPECT_TRUE(config_snapshot(*adb.store).saved_devices.empty());
}

TEST(RealAdbWireless, ARefusedEndpointFailsAlthoughAdbExitsZero) {
  if (!have_debian_adb()) GTEST_SKIP() << "Debian's adb is not installed";
  RealAdb adb;
  // The helper has closed its acceptor again, so nothing listens on this port and the connection
  // is refused at once.
  const std::string endpoint = "127.0.0.1:" + std::to_string(free_port());
  auto connected = adb.runtime.block_on(connect_wireless(adb.manager, endpoint));
  ASSERT_FALSE(connected);
  EXPECT_NE(connected.error().display().find("Connection refused"), std::string::npos) << connected.error().display();
  EXPECT_TRUE(config_snapshot(*adb.store).saved_devices.empty());
}

TEST(RealAdbWireless, BatchConnectsAgainstTheRealAdb) {
  if (!have_debian_adb()) GTEST_SKIP() << "Debian's adb is not installed";
  FakeAdbDaemon ready(DaemonMode::Ready);
  FakeAdbDaemon silent(DaemonMode::Silent);
  RealAdb adb;
  const std::string refused = "127.0.0.1:" + std::to_string(free_port());
  auto results = adb.runtime.block_on(
      connect_wireless_batch(adb.manager, {ready.endpoint(), refused, silent.endpoint()}));
  ASSERT_TRUE(results) << results.error().display();
  // A map makes the comparison independent of the result order, which changes from run to run with
  // the port numbers.
  std::map<std::string, bool> verdicts;
  for (const auto& r : *results) verdicts[r.address] = r.success;
  EXPECT_EQ(verdicts, (std::map<std::string, bool>{{ready.endpoint(), true}, {refused, false}, {silent.endpoint(), false}}))
      << "a silent peer holds adb connect past the batch's limit";
}

TEST(RealAdbWireless, Adb29CannotPairButDiscoveryStillScansAndChecksSavedEndpoints) {
  if (!have_debian_adb()) GTEST_SKIP() << "Debian's adb is not installed";
  RealAdb adb;
  const std::string code = "493817";
  auto paired = adb.runtime.block_on(pair_device(adb.manager, "127.0.0.1", 37000, code, 5555));
  ASSERT_FALSE(paired) << paired->message;
  EXPECT_NE(paired.error().display().find("too old for pairing"), std::string::npos) << paired.error().display();
  EXPECT_EQ(paired.error().display().find(code), std::string::npos);
  // The code is looked for in each event the shell recorded, since the error is not the only way
  // it could reach a user.
  for (const auto& e : adb.shell->events()) EXPECT_EQ(e.payload.find(code), std::string::npos) << e.payload;

  // adb 29 has no mdns either: the scan and the saved endpoints still answer.
  asio::io_context io;
  tcp::acceptor listener(io, {asio::ip::make_address_v4("127.0.0.2"), 0});
  listener.listen();
  const auto port = listener.local_endpoint().port();
  SavedWirelessDevice saved;
  saved.id = "saved-1";
  // Nothing listens at this address, so the entry can appear in the result only because it was
  // saved, with the state "saved" and not "available".
  saved.address = "127.0.0.9:" + std::to_string(free_port());
  ASSERT_TRUE(upsert_saved_wireless_device(*adb.store, saved));
  DiscoveryOptions options;
  // Puts a loopback address in place of the machine's own, which keeps the scan away from the real
  // network and leads it to 127.0.0.2.
  options.local_address = [] { return asio::ip::make_address_v4("127.0.0.1"); };
  options.scan_port = port;
  auto found = adb.runtime.block_on(discover_wireless_devices(adb.manager, options));
  std::vector<std::string> states;
  for (const auto& d : found) states.push_back(d.serial + "=" + d.state);
  EXPECT_EQ(states, (std::vector<std::string>{"127.0.0.2:" + std::to_string(port) + "=available", saved.address + "=saved"}));
}

}  // namespace
}  // namespace velmaro::adb
