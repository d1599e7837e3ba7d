/*
 * Checks the Tailscale status and bridge commands by comparing their JSON replies with expected
 * text. The status test puts a fake command-line tool on the PATH, while the bridge test registers
 * a real manager and opens listening ports, so it needs a private network namespace and is skipped
 * without one. The bridge cases share a single manager and depend on running in order.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "remote/tailscale/bridge_manager.h"
#include "support/command_harness.h"
#include "support/private_network.h"

namespace velmaro {
namespace {

using remote::tailscale::TailscaleBridgeManager;
using testing::CommandHarness;
using testing::error_json;

// The bridges listen on 5555 upward: a network of our own.
const bool kOwnNetwork = testing::enter_private_network();

// The tool's report has no peers, which must read as an empty list, and a backend state of Stopped
// counts as installed but not running.
TEST(TailscaleCommands, StatusComesFromTheToolOnThePath) {
  CommandHarness h;
  testing::TempDir dir;
  testing::FakeTailscale fake(dir, R"({"BackendState":"Stopped","Self":{"HostName":"pc","TailscaleIPs":["100.1.2.3"]}})");
  auto vars = fake.env();
  // Added to the fake's own variables so that one ScopedEnv sets them together; it has to be in
  // place before the call that looks the tool up.
  vars.emplace_back("PATH", testing::fake_bin_dir().string());
  testing::ScopedEnv env(vars);
  auto reply = h.call("get_tailscale_status", "{}");
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.json,
            R"({"installed":true,"running":false,"backendState":"Stopped","selfIp":"100.1.2.3","selfHostName":"pc","peers":[]})");
}

TEST(TailscaleCommands, BridgeCommandsDecodeTheirArgumentsAndAnswerTheLists) {
  if (!kOwnNetwork) GTEST_SKIP() << "no private network namespace here";
  CommandHarness h;
  remote::tailscale::BridgeManagerOptions options;
  // A coroutine that yields no address, so the result does not depend on the addresses of the
  // machine running the test.
  options.bind_host = []() -> boost::asio::awaitable<std::optional<std::string>> { co_return std::nullopt; };
  h.registry.manage(std::make_shared<TailscaleBridgeManager>(options));

  struct Case {
    const char* command;
    const char* payload;
    std::string reply;
  } cases[] = {
      {"start_tailscale_bridge", R"({"listenPort":null})",
       error_json("invalid args `targetIp` for command `start_tailscale_bridge`: command start_tailscale_bridge "
                  "missing required key targetIp")},
      {"start_tailscale_bridge", R"({"targetIp":"10.0.0.5","listenPort":70000})",
       error_json("invalid args `listenPort` for command `start_tailscale_bridge`: invalid value: integer `70000`, "
                  "expected u16")},
      {"start_tailscale_bridge", R"({"targetIp":"  ","listenPort":null})", error_json("Target IP address is required")},
      {"start_tailscale_bridge", R"({"targetIp":"10.0.0.5:5037","listenPort":null})",
       R"({"active":true,"listenPort":5555,"targetIp":"10.0.0.5","targetHost":"10.0.0.5","targetPort":5037,)"
       R"("activeConnections":0,"lastError":null})"},
      {"start_tailscale_bridge", R"({"targetIp":"10.0.0.6"})",
       R"({"active":true,"listenPort":5556,"targetIp":"10.0.0.6","targetHost":"10.0.0.6","targetPort":5555,)"
       R"("activeConnections":0,"lastError":null})"},
      {"get_tailscale_bridge_status", "{}",
       R"({"bridges":[{"active":true,"listenPort":5555,"targetIp":"10.0.0.5","targetHost":"10.0.0.5",)"
       R"("targetPort":5037,"activeConnections":0,"lastError":null},{"active":true,"listenPort":5556,)"
       R"("targetIp":"10.0.0.6","targetHost":"10.0.0.6","targetPort":5555,"activeConnections":0,"lastError":null}]})"},
      {"stop_tailscale_bridge", R"({"listenPort":5555})",
       R"({"bridges":[{"active":true,"listenPort":5556,"targetIp":"10.0.0.6","targetHost":"10.0.0.6",)"
       R"("targetPort":5555,"activeConnections":0,"lastError":null}]})"},
      {"stop_tailscale_bridge", R"({"listenPort":null})", R"({"bridges":[]})"},
  };
  for (const auto& c : cases) {
    auto reply = h.call(c.command, c.payload);
    EXPECT_EQ(reply.json, c.reply) << c.command << " " << c.payload;
  }
}

// This harness is used as built, with no manager registered, so the command must answer with an
// error. Only the word "manager" is checked, which leaves the wording free.
TEST(TailscaleCommands, BridgeCommandsWithoutTheManagerFail) {
  CommandHarness h;
  auto reply = h.call("get_tailscale_bridge_status", "{}");
  EXPECT_FALSE(reply.ok);
  EXPECT_NE(reply.json.find("manager"), std::string::npos) << reply.json;
}

}  // namespace
}  // namespace velmaro
