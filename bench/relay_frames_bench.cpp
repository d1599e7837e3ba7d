// Frames per second from the fake relay service through the native side: the
// websocket read, the counters, Base64 and the "relay-frame" event JSON up to
// the shell's emit, for 20 KB frames over ws and wss (loopback). The floor is
// a bare websocket (the relay's own socket, nothing after the read) reading
// the same burst from the same service; the ratios of the two are printed at
// the end (1.0: the frame path costs nothing beyond the socket).
//
//   build/bench/relay_frames_bench   (run inside a loopback-only namespace)

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/async_runtime.h"
#include "ratio_report.h"
#include "remote/relay/relay_model.h"
#include "remote/relay/relay_socket.h"
#include "remote/relay/relay_stream.h"
#include "support/fake_relay.h"
#include "support/fixtures.h"
#include "support/paths.h"
#include "support/recording_shell.h"

namespace {

using namespace velmaro;
using namespace velmaro::remote::relay;

// Counts the frame events and keeps none of them.
class CountingShell : public testing::RecordingShell {
 public:
  void emit_to(std::string_view label, std::string_view event, std::string payload) override {
    if (event == "relay-frame") frames.fetch_add(1);
  }
  std::vector<std::string> window_labels() override { return {"main"}; }
  std::atomic<std::uint64_t> frames{0};
};

void frames_through(benchmark::State& state, testing::FakeRelay::Tls tls) {
  testing::TempDir dir;
  testing::FakeRelay relay(dir, tls);
  std::optional<testing::ScopedEnv> roots;
  if (tls != testing::FakeRelay::Tls::Plain) roots.emplace(testing::EnvVars{{"SSL_CERT_FILE", relay.ca_file().string()}});
  AsyncRuntime runtime;
  StreamOptions options;
  options.executor = runtime.executor();
  RelayStreamManager manager(options);
  auto shell = std::make_shared<CountingShell>();
  manager.spawn_stream(shell, relay.base_url(), "bench", std::nullopt, std::nullopt);
  if (!relay.wait_for("ws-text", 1)) {
    state.SkipWithError("the stream did not connect");
    return;
  }
  constexpr int kBurst = 2000;
  std::uint64_t total = 0;
  for (auto _ : state) {
    const auto start = shell->frames.load();
    relay.command({{"op", "binary_burst"}, {"size", 20'000}, {"count", kBurst}});
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (shell->frames.load() < start + kBurst && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    total += shell->frames.load() - start;
  }
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
  manager.stop_streams(std::nullopt);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// The same burst read by a bare socket: each message counted, then the next read.
void frames_read_bare(benchmark::State& state, testing::FakeRelay::Tls tls) {
  testing::TempDir dir;
  testing::FakeRelay relay(dir, tls);
  AsyncRuntime runtime;
  SocketOptions options;
  if (tls != testing::FakeRelay::Tls::Plain) options.roots_pem = relay.ca_pem();
  auto frames = std::make_shared<std::atomic<std::uint64_t>>(0);
  auto connected = runtime.block_on([](std::string url, SocketOptions options)
                                        -> asio::awaitable<Result<std::shared_ptr<RelaySocket>>> {
    co_return co_await RelaySocket::connect(std::move(url), std::move(options));
  }(stream_url(relay.base_url(), "bench"), options));
  if (!connected) {
    state.SkipWithError(connected.error().display().c_str());
    return;
  }
  std::shared_ptr<RelaySocket> socket = *connected;
  auto read_next = std::make_shared<std::function<void()>>();
  std::weak_ptr<std::function<void()>> weak_next = read_next;
  *read_next = [socket, frames, weak_next] {
    socket->start_read([frames, weak_next](SocketMessage message) {
      if (message.kind != SocketMessage::Kind::Binary && message.kind != SocketMessage::Kind::Text) return;
      frames->fetch_add(1);
      if (auto next = weak_next.lock()) (*next)();
    });
  };
  // The first read starts on the socket's own strand, like every later one.
  runtime.block_on([](std::shared_ptr<std::function<void()>> next) -> asio::awaitable<void> {
    (*next)();
    co_return;
  }(read_next));
  if (!relay.wait_for("ws-open", 1)) {
    state.SkipWithError("the socket did not connect");
    return;
  }
  constexpr int kBurst = 2000;
  std::uint64_t total = 0;
  for (auto _ : state) {
    const auto start = frames->load();
    relay.command({{"op", "binary_burst"}, {"size", 20'000}, {"count", kBurst}});
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (frames->load() < start + kBurst && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    total += frames->load() - start;
  }
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
  read_next.reset();
  socket->drop();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// The native work of one frame after its read, alone: its event text.
void BM_FrameEventText(benchmark::State& state) {
  std::string frame(static_cast<std::size_t>(state.range(0)), '\0');
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<char>(i % 251);
  const std::string device_id = "bench";
  for (auto _ : state) {
    auto text = relay_frame_payload(device_id, frame);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(BM_FrameEventText)->Arg(20'000)->Unit(benchmark::kMicrosecond);

void BM_RelayFramesWs(benchmark::State& state) { frames_through(state, testing::FakeRelay::Tls::Plain); }
void BM_RelayFramesWss(benchmark::State& state) { frames_through(state, testing::FakeRelay::Tls::Trusted); }
void BM_BareSocketWs(benchmark::State& state) { frames_read_bare(state, testing::FakeRelay::Tls::Plain); }
void BM_BareSocketWss(benchmark::State& state) { frames_read_bare(state, testing::FakeRelay::Tls::Trusted); }

BENCHMARK(BM_BareSocketWs)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RelayFramesWs)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareSocketWss)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RelayFramesWss)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench::run_with_ratios(
      argc, argv,
      {{"frame path / bare socket, ws (time per burst)", "BM_RelayFramesWs/iterations:3/real_time",
        "BM_BareSocketWs/iterations:3/real_time"},
       {"frame path / bare socket, wss (time per burst)", "BM_RelayFramesWss/iterations:3/real_time",
        "BM_BareSocketWss/iterations:3/real_time"}});
}
