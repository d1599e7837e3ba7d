#include "remote/relay/relay_stream.h"

#include <deque>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>
#include <openssl/evp.h>

#include "core/async_runtime.h"
#include "core/json/writer.h"
#include "remote/remote_log.h"
#include "remote/relay/relay_model.h"

namespace velmaro::remote::relay {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

namespace {
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
}

// The receiving side of a stream's two channels, and the task's wake-up.
// The flags and the queue are guarded by `mutex_` (any thread); `wake_` is
// touched only on the task's strand.
class StreamMailbox : public std::enable_shared_from_this<StreamMailbox> {
 public:
  explicit StreamMailbox(asio::any_io_executor strand) : strand_(strand), wake_(strand, 1) {}

  bool signal_stop() {
    {
      std::lock_guard lock(mutex_);
      if (ended_) return false;
      stop_ = true;
    }
    notify();
    return true;
  }

  bool queue_input(std::string text) {
    {
      std::lock_guard lock(mutex_);
      if (ended_) return false;
      inputs_.push_back(std::move(text));
    }
    notify();
    return true;
  }

  void close_senders() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    notify();
  }

  // The task has ended: later input is refused, queued input discarded.
  void mark_ended() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    inputs_.clear();
  }

  struct Flags {
    bool stop = false;
    bool closed = false;
  };
  Flags flags() {
    std::lock_guard lock(mutex_);
    return {stop_, closed_};
  }

  std::optional<std::string> pop_input() {
    std::lock_guard lock(mutex_);
    if (inputs_.empty()) return std::nullopt;
    std::string text = std::move(inputs_.front());
    inputs_.pop_front();
    return text;
  }

  // On the strand.
  void notify_here() { wake_.try_send(boost::system::error_code{}); }
  asio::awaitable<void> wait() { (void)co_await wake_.async_receive(use_tuple); }

 private:
  void notify() {
    asio::post(strand_, [self = shared_from_this()] { self->notify_here(); });
  }

  asio::any_io_executor strand_;
  asio::experimental::channel<void(boost::system::error_code)> wake_;
  std::mutex mutex_;
  bool stop_ = false;
  bool closed_ = false;
  bool ended_ = false;
  std::deque<std::string> inputs_;
};

StreamSender::StreamSender(std::shared_ptr<StreamMailbox> box) : box_(std::move(box)) {}
StreamSender::~StreamSender() { box_->close_senders(); }
bool StreamSender::signal_stop() const { return box_->signal_stop(); }
bool StreamSender::queue_input(std::string text) const { return box_->queue_input(std::move(text)); }

// ---------------------------------------------------------------------------
// Texts

std::string start_stream_message(const std::optional<std::string>& session_id) {
  json::Writer w;
  w.begin_object();
  w.key("sessionId");
  if (session_id) w.string(*session_id);
  else w.null();
  w.key("type");
  w.string("start_stream");
  w.end_object();
  return w.take();
}

namespace {

std::optional<nlohmann::json> parse_server_text(std::string_view text) {
  auto parsed = json::from_text<nlohmann::json>(text);
  if (!parsed) return std::nullopt;
  return std::move(parsed).value();
}

std::string event_payload(const std::string& device_id, const nlohmann::json& payload) {
  json::Writer w;
  w.begin_object();
  w.key("deviceId");
  w.string(device_id);
  w.key("payload");
  w.dom(payload);  // members come out sorted by name
  w.end_object();
  return w.take();
}

}  // namespace

std::string relay_event_payload(const std::string& device_id, std::string_view server_text) {
  auto value = parse_server_text(server_text);
  return event_payload(device_id, value ? *value : nlohmann::json(nullptr));
}

std::string relay_frame_payload(const std::string& device_id, std::string_view bytes) {
  // The writer's text byte for byte, with the frame encoded once, straight into
  // its place: Base64's alphabet has nothing JSON escapes, so the encoded text
  // needs no second pass and no copy of its own.
  std::string out = "{\"deviceId\":";
  json::append_quoted(out, device_id);
  out += ",\"jpeg\":\"";
  const std::size_t at = out.size();
  const std::size_t encoded = 4 * ((bytes.size() + 2) / 3);
  // Room for the closing quote and brace; the encoder's terminating NUL lands
  // where the quote goes.
  out.resize(at + encoded + 2);
  if (!bytes.empty()) {
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + at), reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<int>(bytes.size()));
  }
  out[at + encoded] = '"';
  out[at + encoded + 1] = '}';
  return out;
}

// ---------------------------------------------------------------------------
// The stream task

namespace {

// Sends an event to "main" and every relay device window; the window list is
// read on the UI thread.
void emit_to_relay_windows(const AppHandle& app, std::string_view event, std::string payload) {
  if (!app) return;
  app->post([app, event = std::string(event), payload = std::move(payload)]() mutable {
    std::vector<std::string> labels;
    for (auto& label : app->window_labels()) {
      if (label == "main" || label.starts_with("relay-device-")) labels.push_back(std::move(label));
    }
    // A frame is tens of kilobytes: the last window takes the text itself.
    for (std::size_t i = 0; i < labels.size(); ++i) {
      app->emit_to(labels[i], event, i + 1 == labels.size() ? std::move(payload) : payload);
    }
  });
}

struct StreamTask {
  AppHandle app;
  std::string url;
  std::string device_id;
  std::string label;
  std::optional<std::string> session_id;
  std::shared_ptr<StreamRegistry> registry;
  std::shared_ptr<StreamErrors> errors;
  std::shared_ptr<StreamMailbox> box;
  std::shared_ptr<std::atomic<std::uint64_t>> frames;
  std::shared_ptr<std::atomic<std::uint64_t>> bytes;
  SocketOptions socket_options;
  std::chrono::milliseconds connect_limit;
};

void record_error(StreamErrors& errors, const std::string& device_id, std::string text) {
  std::lock_guard lock(errors.mutex);
  errors.texts[device_id] = std::move(text);
}

enum class StopWait { Stop, Closed };

// Until a stop signal arrives or the channels close; ends when cancelled.
asio::awaitable<StopWait> wait_for_stop(std::shared_ptr<StreamMailbox> box) {
  for (;;) {
    auto flags = box->flags();
    if (flags.stop) co_return StopWait::Stop;
    if (flags.closed) co_return StopWait::Closed;
    co_await box->wait();
    if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none) {
      co_return StopWait::Closed;
    }
  }
}

struct ReadSlot {
  std::optional<SocketMessage> message;
  bool pending = false;
};

asio::awaitable<void> run_relay_stream(StreamTask t) {
  auto executor = co_await asio::this_coro::executor;
  bool remove_entry_on_exit = false;
  std::shared_ptr<RelaySocket> socket;

  // 1. Connect, raced against a stop and the limit.
  {
    asio::steady_timer limit(executor, t.connect_limit);
    auto outcome = co_await (RelaySocket::connect(t.url, t.socket_options) || wait_for_stop(t.box) ||
                             limit.async_wait(use_tuple));
    if (outcome.index() == 1) {
      if (std::get<1>(outcome) == StopWait::Stop) write_relay_log("stream: shutdown requested for " + t.label);
      t.box->mark_ended();
      co_return;
    }
    std::optional<std::string> failure;
    if (outcome.index() == 2) {
      failure = fmt::format("timed out after {} ms", t.connect_limit.count());
    } else if (auto& connected = std::get<0>(outcome); !connected) {
      failure = connected.error().text();
    } else {
      socket = connected.value();
    }
    if (failure) {
      std::string text = "WebSocket connect failed: " + *failure;
      write_relay_log("stream: " + text);
      record_error(*t.errors, t.device_id, std::move(text));
      remove_entry_on_exit = true;
    }
  }

  if (socket) {
    write_relay_log("stream: connected for " + t.label);
    // 2. The first message; a failure is logged and the stream goes on.
    if (auto failed = co_await socket->send_text(start_stream_message(t.session_id))) {
      write_relay_log("stream: failed to send start_stream: " + *failed);
    } else {
      write_relay_log("stream: sent start_stream for " + t.label);
    }

    // 3 and 4. One read outstanding at a time; socket and input take turns.
    auto slot = std::make_shared<ReadSlot>();
    bool first_frame_seen = false;
    bool prefer_socket = true;
    for (;;) {
      auto flags = t.box->flags();
      if (flags.stop) {
        write_relay_log("stream: shutdown requested for " + t.label);
        remove_entry_on_exit = false;
        break;
      }
      if (flags.closed) break;  // the entry was dropped

      std::optional<std::string> input;
      if (!(slot->message && prefer_socket)) input = t.box->pop_input();
      if (input) {
        prefer_socket = true;
        if (auto failed = co_await socket->send_text(std::move(*input))) {
          write_relay_log(fmt::format("stream: failed to send input for {}: {}", t.label, *failed));
          remove_entry_on_exit = true;
          break;
        }
        continue;
      }
      if (!slot->message) {
        if (!slot->pending) {
          slot->pending = true;
          socket->start_read([slot, box = t.box](SocketMessage message) {
            slot->pending = false;
            slot->message = std::move(message);
            box->notify_here();
          });
        }
        co_await t.box->wait();
        continue;
      }

      prefer_socket = false;
      SocketMessage message = std::move(*slot->message);
      slot->message.reset();
      bool end = false;
      switch (message.kind) {
        case SocketMessage::Kind::Text: {
          auto value = parse_server_text(message.data);
          nlohmann::json payload = value ? std::move(*value) : nlohmann::json(nullptr);
          if (payload.is_object()) {
            auto type = payload.find("type");
            if (type != payload.end() && type->is_string() && *type == "stream_started") {
              write_relay_log("stream: agent confirmed stream_started for " + t.label);
            }
          }
          emit_to_relay_windows(t.app, "relay-event", event_payload(t.device_id, payload));
          break;
        }
        case SocketMessage::Kind::Binary: {
          t.frames->fetch_add(1);
          t.bytes->fetch_add(message.data.size());
          if (!first_frame_seen) {
            first_frame_seen = true;
            write_relay_log(fmt::format("stream: FIRST FRAME for {} ({} bytes)", t.label, message.data.size()));
          }
          emit_to_relay_windows(t.app, "relay-frame", relay_frame_payload(t.device_id, message.data));
          break;
        }
        case SocketMessage::Kind::Close:
          write_relay_log(fmt::format("stream: server sent Close for {}: {}", t.label,
                                      close_frame_text(message.close_code, message.close_reason)));
          end = true;
          break;
        case SocketMessage::Kind::End:
          write_relay_log("stream: closed for " + t.label);
          end = true;
          break;
        case SocketMessage::Kind::Error: {
          std::string text = "WebSocket error: " + message.data;
          write_relay_log("stream: " + text);
          record_error(*t.errors, t.device_id, std::move(text));
          end = true;
          break;
        }
      }
      if (end) {
        remove_entry_on_exit = true;
        break;
      }
    }
    socket->drop();
  }

  // 5. The end.
  t.box->mark_ended();
  if (remove_entry_on_exit) {
    std::optional<RelayStreamEntry> removed;
    {
      std::lock_guard lock(t.registry->mutex);
      auto it = t.registry->entries.find(t.device_id);
      if (it != t.registry->entries.end() && it->second.channels->identity() == t.box.get()) {
        removed = std::move(it->second);
        t.registry->entries.erase(it);
      }
    }
    removed.reset();
    write_relay_log(fmt::format("stream: entry dropped for {} (task exited)", t.label));
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The manager

RelayStreamManager::RelayStreamManager(StreamOptions options)
    : options_(std::move(options)),
      registry_(std::make_shared<StreamRegistry>()),
      errors_(std::make_shared<StreamErrors>()) {}

std::shared_ptr<RelayStreamManager> create_relay_stream_manager() {
  StreamOptions options;
  options.executor = async_runtime().executor();
  return std::make_shared<RelayStreamManager>(std::move(options));
}

std::optional<std::string> RelayStreamManager::last_stream_error(const std::string& device_id) const {
  std::lock_guard lock(errors_->mutex);
  auto it = errors_->texts.find(device_id);
  if (it == errors_->texts.end()) return std::nullopt;
  return it->second;
}

RelayStreamStatus RelayStreamManager::stream_status_for(const std::string& device_id) const {
  RelayStreamStatus status;
  status.device_id = device_id;
  {
    std::lock_guard lock(registry_->mutex);
    auto it = registry_->entries.find(device_id);
    if (it != registry_->entries.end()) {
      status.active = true;
      status.frames_received = it->second.frames_received->load();
      status.bytes_received = it->second.bytes_received->load();
    }
  }
  status.last_error = last_stream_error(device_id);
  return status;
}

std::vector<std::string> RelayStreamManager::device_ids() const {
  std::lock_guard lock(registry_->mutex);
  std::vector<std::string> ids;
  for (const auto& [id, entry] : registry_->entries) ids.push_back(id);
  return ids;
}

void RelayStreamManager::stop_streams(const std::optional<std::string>& device_id) {
  std::vector<RelayStreamEntry> dropped;  // released after the lock
  std::lock_guard lock(registry_->mutex);
  if (device_id) {
    auto it = registry_->entries.find(*device_id);
    if (it == registry_->entries.end()) return;
    it->second.channels->signal_stop();
    write_relay_log("stream: stopped for " + *device_id);
    dropped.push_back(std::move(it->second));
    registry_->entries.erase(it);
    return;
  }
  for (auto& [id, entry] : registry_->entries) {
    entry.channels->signal_stop();
    write_relay_log("stream: stopped for " + id);
    dropped.push_back(std::move(entry));
  }
  registry_->entries.clear();
}

RelayStreamStatus RelayStreamManager::spawn_stream(AppHandle app, std::string base_url, const std::string& device_id,
                                                   std::optional<std::string> session_id,
                                                   std::optional<std::string> device_serial) {
  stop_streams(device_id);
  std::string url = stream_url(base_url, device_id);
  std::string label = stream_label(device_id, device_serial);
  write_relay_log(fmt::format("stream: connecting {} ({})", url, label));

  asio::any_io_executor strand = asio::make_strand(options_.executor);
  auto box = std::make_shared<StreamMailbox>(strand);
  RelayStreamEntry entry{std::make_shared<StreamSender>(box), std::make_shared<std::atomic<std::uint64_t>>(0),
                         std::make_shared<std::atomic<std::uint64_t>>(0)};
  StreamTask task{std::move(app), std::move(url), device_id, std::move(label), std::move(session_id), registry_,
                  errors_, box, entry.frames_received, entry.bytes_received, options_.socket,
                  options_.connect_limit};
  {
    std::optional<RelayStreamEntry> replaced;
    std::unique_lock lock(registry_->mutex);
    auto [it, inserted] = registry_->entries.try_emplace(device_id, entry);
    if (!inserted) {
      replaced = std::move(it->second);  // a concurrent spawn's; its task finds its channels closed
      it->second = entry;
    }
    lock.unlock();
  }
  {
    std::lock_guard lock(errors_->mutex);
    errors_->texts.erase(device_id);
  }
  spawn_detached(strand, run_relay_stream(std::move(task)));
  return stream_status_for(device_id);
}

bool RelayStreamManager::send_input(const std::string& device_id, const std::string& payload) {
  std::lock_guard lock(registry_->mutex);
  auto it = registry_->entries.find(device_id);
  if (it == registry_->entries.end()) {
    write_relay_log(fmt::format("rust: send_input device={} live=false (no registry entry)", device_id));
    return false;
  }
  bool queued = it->second.channels->queue_input(payload);
  write_relay_log(fmt::format("rust: send_input device={} live=true queued={}", device_id, queued));
  return queued;
}

bool RelayStreamManager::send_input_or_restart(AppHandle app, std::string base_url, const std::string& device_id,
                                               const std::string& payload) {
  if (send_input(device_id, payload)) return true;
  write_relay_log(fmt::format("input: no live stream for {}; restarting", device_id));
  spawn_stream(std::move(app), std::move(base_url), device_id, std::nullopt, std::nullopt);
  return send_input(device_id, payload);
}

}  // namespace velmaro::remote::relay
