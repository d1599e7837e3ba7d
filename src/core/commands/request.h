#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace velmaro::inline core {

// Where a command's answer goes. Answered exactly once: later answers are
// dropped, and a channel released unanswered says so to the page.
class ReplyChannel {
 public:
  // ok=true: `json` is the success body; ok=false: `json` is the error value (a JSON value).
  using Sink = std::function<void(bool ok, std::string json)>;

  explicit ReplyChannel(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

  void succeed(std::string body_json) const { answer(true, std::move(body_json)); }
  void fail(std::string error_json) const { answer(false, std::move(error_json)); }
  bool answered() const { return state_->done.load(); }

 private:
  struct State {
    explicit State(Sink s) : sink(std::move(s)) {}
    Sink sink;
    std::atomic<bool> done{false};
  };

  void answer(bool ok, std::string json) const {
    if (state_->done.exchange(true)) return;
    if (state_->sink) state_->sink(ok, std::move(json));
  }

  std::shared_ptr<State> state_;
};

// One call of the page's `invoke`.
struct CommandRequest {
  std::string window;   // label of the calling window
  std::string command;  // snake_case name, matched exactly
  std::string payload;  // JSON text of the arguments object
  ReplyChannel reply;
};

}  // namespace velmaro::core
