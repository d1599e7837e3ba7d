#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "core/shell.h"
#include "core/state/managed_state.h"

namespace velmaro::inline core {

// The one answer of a native file dialog, crossing from the UI thread to the
// task that waits for it.
class DialogAnswerReceiver;
namespace detail {
struct DialogChannel;
}

// The sending end. Copies share one channel; the first `send` counts and the
// rest are ignored. When the last copy goes without having sent, the answer is
// none, as for a cancelled dialog.
class DialogAnswerSender {
 public:
  void send(std::optional<std::string> path) const;

 private:
  friend std::pair<DialogAnswerSender, DialogAnswerReceiver> make_dialog_answer_channel(
      boost::asio::any_io_executor executor);
  struct Guard;
  std::shared_ptr<Guard> guard_;
};

class DialogAnswerReceiver {
 private:
  friend std::pair<DialogAnswerSender, DialogAnswerReceiver> make_dialog_answer_channel(
      boost::asio::any_io_executor executor);
  friend boost::asio::awaitable<std::optional<std::string>> await_dialog_answer(DialogAnswerReceiver receiver);
  std::shared_ptr<detail::DialogChannel> channel_;
};

std::pair<DialogAnswerSender, DialogAnswerReceiver> make_dialog_answer_channel(boost::asio::any_io_executor executor);

// Waits, without blocking a thread, for the dialog's answer: the chosen path,
// or none when the dialog was cancelled or its sender dropped unsent.
boost::asio::awaitable<std::optional<std::string>> await_dialog_answer(DialogAnswerReceiver receiver);

// Lowers the visible side toolbars for a dialog (so it cannot open beneath
// them) and returns how to raise them again. Supplied by the toolbar manager.
using DialogToolbarPins = std::function<std::function<void()>()>;

// The native open-file dialog for one file (no folders, no initial folder),
// parented to `window`, with `title` and an optional filter. Never fails:
// a cancel, or no answer, is none.
boost::asio::awaitable<std::optional<std::string>> pick_file_to_open(AppHandle app, std::string window,
                                                                     std::string title,
                                                                     std::optional<FileFilter> filter,
                                                                     DialogToolbarPins pins = {});

// The native save dialog with `options` (title, filters, starting folder or
// suggested name, parent window). The toolbars are lowered around it when
// `pins` is given. Never fails: a cancel, or no answer, is none.
boost::asio::awaitable<std::optional<std::string>> pick_file_to_save(AppHandle app, FileDialogOptions options,
                                                                     DialogToolbarPins pins = {});

}  // namespace velmaro::core
