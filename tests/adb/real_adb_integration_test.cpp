// Debian's own adb 29, with no device attached, on a server port of its own.

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include <unistd.h>

#include "adb/device_listing.h"
#include "adb/device_watcher.h"
#include "config/config_store.h"
#include "core/async_runtime.h"
#include "core/engine_log.h"
#include "engine/engine_info.h"
#include "support/fixtures.h"
#include "support/paths.h"
#include "support/recording_shell.h"

namespace velmaro::adb {
namespace {

using namespace std::chrono_literals;

// A free loopback port away from 5037 and from the emulator range 5555-5585.
unsigned short free_port() {
  boost::asio::io_context io;
  // Port 0 makes the system choose an unused port, which is read back while the acceptor still
  // holds it. The acceptor closes on return, so the adb server can bind the same number itself.
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::address_v4::loopback(), 0});
  return acceptor.local_endpoint().port();
}

// The overload with an error code turns a refused connection into false instead of an exception,
// which the polling loop below relies on.
bool port_listens(unsigned short port) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  boost::system::error_code ec;
  socket.connect({boost::asio::ip::address_v4::loopback(), port}, ec);
  return !ec;
}

TEST(RealAdb, EmptyListThenTheServerIsStoppedAtExit) {
  if (access("/usr/bin/adb", X_OK) != 0) GTEST_SKIP() << "Debian's adb is not installed";
  testing::TempDir dir;
  const unsigned short port = free_port();
  // adb reads its server port from the environment, so this has to be in place before the first
  // adb command starts a server.
  testing::ScopedEnv env({{"ANDROID_ADB_SERVER_PORT", std::to_string(port)},
                          {"HOME", dir.path().string()},
                          {"XDG_RUNTIME_DIR", dir.path().string()}});
  AppConfig config = default_app_config();
  config.engine.kill_adb_on_exit = true;
  auto shell = std::make_shared<testing::RecordingShell>();
  auto logger = std::make_shared<EngineLogger>(shell);
  auto engine = std::make_shared<EngineSlot>();
  EngineInfo info;
  info.adb = EngineTool{"adb", "/usr/bin/adb", "path", std::nullopt};
  engine->set(info);
  auto store = std::make_shared<ConfigStore>(dir.path() / "config.json", config);
  auto manager = new_device_manager(shell, store, engine, logger);
  AsyncRuntime runtime;

  auto listed = runtime.block_on(list_adb_devices(manager));
  ASSERT_TRUE(listed) << listed.error().display();
  EXPECT_TRUE(listed->empty());
  // Listing devices starts the server as a side effect. Without this check the last expectation
  // would also hold if no server had ever used the port.
  EXPECT_TRUE(port_listens(port));

  runtime.block_on(shutdown_adb_on_exit(nullptr, manager));
  // The server may need a moment to go away, so the port is polled up to 50 times, 100 ms apart,
  // for about five seconds at most.
  for (int i = 0; i < 50 && port_listens(port); ++i) std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(port_listens(port));
}

}  // namespace
}  // namespace velmaro::adb
