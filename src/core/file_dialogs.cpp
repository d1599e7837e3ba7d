#include "core/file_dialogs.h"

#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

#include <atomic>

namespace velmaro::inline core {

namespace asio = boost::asio;

struct detail::DialogChannel {
  explicit DialogChannel(asio::any_io_executor executor) : channel(std::move(executor), 1) {}
  asio::experimental::concurrent_channel<void(boost::system::error_code, std::optional<std::string>)> channel;
};

struct DialogAnswerSender::Guard {
  std::shared_ptr<detail::DialogChannel> channel;
  std::atomic<bool> sent{false};

  void send(std::optional<std::string> path) {
    if (sent.exchange(true)) return;
    // Room for one answer, so this never waits.
    channel->channel.try_send(boost::system::error_code{}, std::move(path));
  }
  ~Guard() { send(std::nullopt); }
};

void DialogAnswerSender::send(std::optional<std::string> path) const {
  if (guard_) guard_->send(std::move(path));
}

std::pair<DialogAnswerSender, DialogAnswerReceiver> make_dialog_answer_channel(asio::any_io_executor executor) {
  auto channel = std::make_shared<detail::DialogChannel>(std::move(executor));
  DialogAnswerSender sender;
  sender.guard_ = std::make_shared<DialogAnswerSender::Guard>();
  sender.guard_->channel = channel;
  DialogAnswerReceiver receiver;
  receiver.channel_ = channel;
  return {std::move(sender), std::move(receiver)};
}

asio::awaitable<std::optional<std::string>> await_dialog_answer(DialogAnswerReceiver receiver) {
  if (!receiver.channel_) co_return std::nullopt;
  try {
    auto answer = co_await receiver.channel_->channel.async_receive(asio::use_awaitable);
    co_return answer;
  } catch (const boost::system::system_error&) {
    co_return std::nullopt;
  }
}

asio::awaitable<std::optional<std::string>> pick_file_to_open(AppHandle app, std::string window, std::string title,
                                                              std::optional<FileFilter> filter, DialogToolbarPins pins) {
  auto executor = co_await asio::this_coro::executor;
  std::pair<DialogAnswerSender, DialogAnswerReceiver> ends = make_dialog_answer_channel(executor);
  DialogAnswerSender sender = std::move(ends.first);
  DialogAnswerReceiver receiver = std::move(ends.second);
  FileDialogOptions options;
  options.title = std::move(title);
  options.parent_label = std::move(window);
  options.lower_toolbars = true;
  if (filter) options.filters.push_back(std::move(*filter));
  // The dialog runs on the UI thread; its callback is the only sender.
  app->post([app, options = std::move(options), sender = sender]() {
    app->pick_files(options, [sender](std::vector<std::string> paths) {
      sender.send(paths.empty() ? std::nullopt : std::optional<std::string>(std::move(paths.front())));
    });
  });
  sender = DialogAnswerSender{};
  std::function<void()> repin = pins ? pins() : std::function<void()>{};
  auto path = co_await await_dialog_answer(std::move(receiver));
  if (repin) repin();
  co_return path;
}

asio::awaitable<std::optional<std::string>> pick_file_to_save(AppHandle app, FileDialogOptions options,
                                                              DialogToolbarPins pins) {
  auto executor = co_await asio::this_coro::executor;
  std::pair<DialogAnswerSender, DialogAnswerReceiver> ends = make_dialog_answer_channel(executor);
  DialogAnswerSender sender = std::move(ends.first);
  DialogAnswerReceiver receiver = std::move(ends.second);
  app->post([app, options = std::move(options), sender = sender]() {
    app->pick_save_path(options, [sender](std::optional<std::string> path) { sender.send(std::move(path)); });
  });
  sender = DialogAnswerSender{};
  std::function<void()> repin = pins ? pins() : std::function<void()>{};
  auto path = co_await await_dialog_answer(std::move(receiver));
  if (repin) repin();
  co_return path;
}

}  // namespace velmaro::core
