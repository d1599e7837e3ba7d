/*
 * Plays the desktop shell in memory: window operations change entries in a map, and requests are
 * kept in lists that a test reads back as copies. One mutex guards the lists, the map and the post
 * queue. Posted functions and dialog answers run outside it, so they may call the shell again,
 * while the predicate of wait_for runs under it. Window operations find their target by label and
 * return a shell error when it is not open.
 */
#include "support/recording_shell.h"

namespace velmaro::testing {

std::vector<RecordingShell::Event> RecordingShell::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<RecordingShell::Event> RecordingShell::events_named(std::string_view name) const {
  std::lock_guard lock(mutex_);
  std::vector<Event> out;
  for (const auto& e : events_)
    if (e.name == name) out.push_back(e);
  return out;
}

std::vector<std::string> RecordingShell::notifications() const {
  std::lock_guard lock(mutex_);
  return notifications_;
}

std::vector<WindowOptions> RecordingShell::opened_windows() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

std::vector<std::string> RecordingShell::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::optional<int> RecordingShell::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

// Open windows, queued posts, dialogs, the clipboard image and the exit code are kept, so a test
// can clear after its setup and go on with the same windows.
void RecordingShell::clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
  notifications_.clear();
  opened_.clear();
  calls_.clear();
}

// The predicate runs with the mutex held, so it must use the list it is given: calling events()
// from it would lock the same mutex twice. It is tested before the first sleep, so events recorded
// earlier count.
bool RecordingShell::wait_for(const std::function<bool(const std::vector<Event>&)>& pred,
                              std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return pred(events_); });
}

// Each function runs unlocked, so it may post again. What it queues runs in the same drain and is
// counted: two queued posts, the first of which queues a third, give 3.
int RecordingShell::drain() {
  int ran = 0;
  for (;;) {
    std::function<void()> fn;
    {
      // Taking and popping under one lock keeps two draining threads from getting the same
      // function.
      std::lock_guard lock(mutex_);
      if (posts_.empty()) return ran;
      fn = std::move(posts_.front());
      posts_.pop_front();
    }
    fn();
    ++ran;
  }
}

void RecordingShell::post(std::function<void()> fn) {
  if (run_posts_inline) {
    fn();
    return;
  }
  std::lock_guard lock(mutex_);
  posts_.push_back(std::move(fn));
}

void RecordingShell::emit_all(std::string_view event, std::string payload_json) {
  {
    std::lock_guard lock(mutex_);
    events_.push_back({std::nullopt, std::string(event), std::move(payload_json)});
  }
  // Signalled after the lock is released, so a woken wait_for can take the mutex at once.
  changed_.notify_all();
}

void RecordingShell::emit_to(std::string_view label, std::string_view event, std::string payload_json) {
  {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(label), std::string(event), std::move(payload_json)});
  }
  changed_.notify_all();
}

void RecordingShell::record_call(std::string call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

// The caller must already hold mutex_, since locking here would deadlock. The pointer leads into
// the map and is good until that window is erased, so it is used only under the caller's lock.
Result<RecordingShell::Window*> RecordingShell::find(std::string_view label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return AppError::shell("window not found: " + std::string(label));
  return &it->second;
}

// A label already in use is refused before anything is recorded, so a failed open shows up in
// neither opened_windows() nor calls().
Result<void> RecordingShell::open_window(const WindowOptions& options) {
  std::lock_guard lock(mutex_);
  if (windows_.count(options.label)) return AppError::shell("a window labelled " + options.label + " already exists");
  opened_.push_back(options);
  Window w;
  w.options = options;
  w.visible = options.visible;
  w.on_top = options.always_on_top;
  w.rect = {options.x.value_or(0), options.y.value_or(0), static_cast<int>(options.width),
            static_cast<int>(options.height)};
  windows_.emplace(options.label, w);
  calls_.push_back("open_window " + options.label);
  return {};
}

bool RecordingShell::window_exists(std::string_view label) {
  std::lock_guard lock(mutex_);
  return windows_.count(label) > 0;
}

// Labels come in the map's sorted order, not in the order of opening.
std::vector<std::string> RecordingShell::window_labels() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [label, _] : windows_) out.push_back(label);
  return out;
}

// Defines one window method per use; BODY reaches the window through w. The call is logged before
// the lookup, so an attempt on an unknown label is in calls() even though it returns an error.
// hide_window on "main" logs "hide_window main".
#define VELMARO_WINDOW_OP(NAME, BODY)                              \
  Result<void> RecordingShell::NAME(std::string_view label) {      \
    std::lock_guard lock(mutex_);                                  \
    calls_.push_back(std::string(#NAME " ") + std::string(label)); \
    auto w = find(label);                                          \
    if (!w) return std::move(w).error();                           \
    BODY;                                                          \
    return {};                                                     \
  }

// Focusing and minimizing are only logged: a minimized window keeps the visible flag it had.
VELMARO_WINDOW_OP(show_window, (*w)->visible = true)
VELMARO_WINDOW_OP(hide_window, (*w)->visible = false)
VELMARO_WINDOW_OP(focus_window, (void)0)
VELMARO_WINDOW_OP(unminimize_window, (*w)->visible = true)
VELMARO_WINDOW_OP(minimize_window, (void)0)
#undef VELMARO_WINDOW_OP

Result<void> RecordingShell::close_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  calls_.push_back("close_window " + std::string(label));
  auto it = windows_.find(label);
  if (it == windows_.end()) return AppError::shell("window not found: " + std::string(label));
  // The label is free to be opened again after this, while opened_ keeps the old options.
  windows_.erase(it);
  return {};
}

Result<bool> RecordingShell::is_window_visible(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto w = find(label);
  if (!w) return std::move(w).error();
  return (*w)->visible;
}

Result<void> RecordingShell::set_always_on_top(std::string_view label, bool on_top) {
  std::lock_guard lock(mutex_);
  calls_.push_back("set_always_on_top " + std::string(label) + (on_top ? " true" : " false"));
  auto w = find(label);
  if (!w) return std::move(w).error();
  (*w)->on_top = on_top;
  return {};
}

Result<bool> RecordingShell::is_always_on_top(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto w = find(label);
  if (!w) return std::move(w).error();
  return (*w)->on_top;
}

// Sizes are cut, not rounded: 800.9 by 600.5 is kept as 800 by 600. The log line has only the
// label, so the new size is read through window_rect.
Result<void> RecordingShell::set_window_size(std::string_view label, double width, double height) {
  std::lock_guard lock(mutex_);
  calls_.push_back("set_window_size " + std::string(label));
  auto w = find(label);
  if (!w) return std::move(w).error();
  (*w)->rect.width = static_cast<int>(width);
  (*w)->rect.height = static_cast<int>(height);
  return {};
}

Result<void> RecordingShell::set_window_position(std::string_view label, int x, int y) {
  std::lock_guard lock(mutex_);
  calls_.push_back("set_window_position " + std::string(label));
  auto w = find(label);
  if (!w) return std::move(w).error();
  (*w)->rect.x = x;
  (*w)->rect.y = y;
  return {};
}

Result<WindowRect> RecordingShell::window_rect(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto w = find(label);
  if (!w) return std::move(w).error();
  return (*w)->rect;
}

Result<double> RecordingShell::scale_factor(std::string_view label) {
  std::lock_guard lock(mutex_);
  // The lookup serves only to fail for an unknown label.
  auto w = find(label);
  if (!w) return std::move(w).error();
  return 1.0;
}

Result<std::uint64_t> RecordingShell::native_handle(std::string_view label) {
  return AppError::shell("the recording shell has no native windows");
}

// The answer is copied under the lock and given to done after it, on the caller's thread and
// before this method returns. The script is not used up: a second dialog gets the same paths.
void RecordingShell::pick_files(const FileDialogOptions& options,
                                std::function<void(std::vector<std::string>)> done) {
  std::vector<std::string> paths;
  {
    std::lock_guard lock(mutex_);
    calls_.push_back("pick_files " + options.title);
    dialogs_.push_back(options);
    paths = next_open_paths;
  }
  done(std::move(paths));
}

void RecordingShell::pick_save_path(const FileDialogOptions& options,
                                    std::function<void(std::optional<std::string>)> done) {
  std::optional<std::string> path;
  {
    std::lock_guard lock(mutex_);
    calls_.push_back("pick_save_path " + options.title);
    dialogs_.push_back(options);
    path = next_save_path;
  }
  // An unset next_save_path reaches done as an empty optional.
  done(std::move(path));
}

Result<void> RecordingShell::open_url(std::string_view url) {
  // record_call locks the mutex itself, and std::mutex is not recursive, so it must come before
  // the guard below. The call is logged even when the scripted error follows.
  record_call("open_url " + std::string(url));
  std::lock_guard lock(mutex_);
  if (open_url_error) return AppError::shell(*open_url_error);
  return {};
}

Result<void> RecordingShell::reveal_path(std::string_view path) {
  record_call("reveal_path " + std::string(path));
  return {};
}

Result<std::optional<std::string>> RecordingShell::clipboard_text() {
  std::lock_guard lock(mutex_);
  return clipboard;
}

Result<void> RecordingShell::set_clipboard_text(std::string_view text) {
  std::lock_guard lock(mutex_);
  clipboard = std::string(text);
  calls_.push_back("set_clipboard_text");
  return {};
}

Result<void> RecordingShell::set_clipboard_image(const RgbaImage& image) {
  record_call("set_clipboard_image " + std::to_string(image.width) + "x" + std::to_string(image.height));
  std::lock_guard lock(mutex_);
  // A scripted failure returns before the image is stored, so the previous one stays.
  if (clipboard_image_error) return AppError::clipboard(*clipboard_image_error);
  clipboard_image_ = image;
  return {};
}

std::vector<FileDialogOptions> RecordingShell::dialogs() const {
  std::lock_guard lock(mutex_);
  return dialogs_;
}

std::optional<RgbaImage> RecordingShell::clipboard_image() const {
  std::lock_guard lock(mutex_);
  return clipboard_image_;
}

void RecordingShell::notify(std::string_view title, std::string_view body) {
  {
    std::lock_guard lock(mutex_);
    notifications_.push_back(std::string(title) + ": " + std::string(body));
  }
  changed_.notify_all();
}

bool RecordingShell::tray_available() {
  std::lock_guard lock(mutex_);
  return tray;
}

// Nothing exits here; a later request replaces the code, while calls_ keeps them all.
void RecordingShell::request_exit(int code) {
  std::lock_guard lock(mutex_);
  exit_code_ = code;
  calls_.push_back("request_exit " + std::to_string(code));
}

}  // namespace velmaro::testing
