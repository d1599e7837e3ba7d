#pragma once

// The registry of live relay screen streams (at most one per device id) and
// the last stream error of each device; each stream is one task on the async
// runtime, on a strand of its own.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

#include "core/json/codec.h"
#include "core/state/managed_state.h"
#include "remote/relay/relay_socket.h"

namespace velmaro::remote::relay {

struct RelayStreamStatus {
  std::string device_id;
  bool active = false;
  std::uint64_t frames_received = 0;
  std::uint64_t bytes_received = 0;
  std::optional<std::string> last_error;
};

class StreamMailbox;

// The sending ends of a stream's stop and input channels: dropping it closes both.
class StreamSender {
 public:
  explicit StreamSender(std::shared_ptr<StreamMailbox> box);
  ~StreamSender();
  StreamSender(const StreamSender&) = delete;
  StreamSender& operator=(const StreamSender&) = delete;

  // False when the task has ended.
  bool signal_stop() const;
  bool queue_input(std::string text) const;
  const StreamMailbox* identity() const { return box_.get(); }

 private:
  std::shared_ptr<StreamMailbox> box_;
};

struct RelayStreamEntry {
  std::shared_ptr<StreamSender> channels;
  std::shared_ptr<std::atomic<std::uint64_t>> frames_received;
  std::shared_ptr<std::atomic<std::uint64_t>> bytes_received;
};

struct StreamRegistry {
  std::mutex mutex;
  std::unordered_map<std::string, RelayStreamEntry> entries;
};

struct StreamErrors {
  std::mutex mutex;
  std::unordered_map<std::string, std::string> texts;
};

struct StreamOptions {
  // Where the tasks run; each stream gets a strand of its own on it.
  boost::asio::any_io_executor executor;
  SocketOptions socket;
  // The limit on connecting (name lookup, TCP, TLS, websocket handshake).
  std::chrono::milliseconds connect_limit{15'000};
};

class RelayStreamManager {
 public:
  explicit RelayStreamManager(StreamOptions options);

  RelayStreamStatus stream_status_for(const std::string& device_id) const;
  std::optional<std::string> last_stream_error(const std::string& device_id) const;
  // One device, or every device when none is given.
  void stop_streams(const std::optional<std::string>& device_id);
  RelayStreamStatus spawn_stream(AppHandle app, std::string base_url, const std::string& device_id,
                                 std::optional<std::string> session_id, std::optional<std::string> device_serial);
  bool send_input(const std::string& device_id, const std::string& payload);
  bool send_input_or_restart(AppHandle app, std::string base_url, const std::string& device_id,
                             const std::string& payload);
  // The registered device ids, in table order.
  std::vector<std::string> device_ids() const;

 private:
  StreamOptions options_;
  std::shared_ptr<StreamRegistry> registry_;
  std::shared_ptr<StreamErrors> errors_;
};

// A manager whose streams run on the program's async runtime.
std::shared_ptr<RelayStreamManager> create_relay_stream_manager();

// The events' payload texts.
std::string relay_event_payload(const std::string& device_id, std::string_view server_text);
std::string relay_frame_payload(const std::string& device_id, std::string_view bytes);
// The first message of a stream.
std::string start_stream_message(const std::optional<std::string>& session_id);

}  // namespace velmaro::remote::relay

namespace velmaro::json {

template <>
struct Record<remote::relay::RelayStreamStatus> {
  using S = remote::relay::RelayStreamStatus;
  static constexpr std::string_view name = "RelayStreamStatus";
  static constexpr auto fields =
      std::tuple{field("deviceId", &S::device_id), field("active", &S::active),
                 field("framesReceived", &S::frames_received), field("bytesReceived", &S::bytes_received),
                 field("lastError", &S::last_error)};
};

}  // namespace velmaro::json
