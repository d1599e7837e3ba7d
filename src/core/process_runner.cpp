#include "core/process_runner.h"

#include <limits>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
// process.hpp rather than process_handle.hpp alone: in 1.81 only it gets the include order right.
#include <boost/process/v2/process.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string_view>
#include <system_error>
#include <tuple>

#include <fmt/format.h>

#include "core/command_line.h"
#include "core/output_lines.h"
#include "core/paths.h"
#include "core/ready_signal.h"
#include "core/unicode.h"

extern char** environ;

namespace velmaro::inline core {
namespace {

using namespace asio::experimental::awaitable_operators;
using asio::posix::stream_descriptor;
using Clock = std::chrono::steady_clock;
using ProcessHandle = boost::process::v2::basic_process_handle<asio::any_io_executor>;

std::error_code last_error() { return {errno, std::system_category()}; }

// Through syscall(): glibc 2.36's <sys/pidfd.h> lacks C linkage for C++.
int pidfd_open(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
int pidfd_send_signal(int pidfd, int signal) { return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0)); }

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  ~UniqueFd() { reset(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

ExitStatus exit_status_from(int native) {
  ExitStatus status;
  if (WIFEXITED(native)) {
    status.code = WEXITSTATUS(native);
  } else if (WIFSIGNALED(native)) {
    status.signal = WTERMSIG(native);
  }
  return status;
}

// To this very child even after its id was reused: the pidfd names the process.
Result<void> signal_child(int pidfd, int signal) {
  if (pidfd < 0) return AppError::io(std::make_error_code(std::errc::bad_file_descriptor));
  if (pidfd_send_signal(pidfd, signal) == 0 || errno == ESRCH) return ok_result();
  return AppError::io(last_error());
}

// To the child's whole process group (it leads one of its own, so the group
// id is its pid): what it started goes with it. The group id stays taken while
// any member lives, so it names no stranger's group; one that is gone is no error.
Result<void> signal_group(pid_t group, int signal) {
  if (group <= 0) return AppError::io(std::make_error_code(std::errc::invalid_argument));
  if (::kill(-group, signal) == 0 || errno == ESRCH) return ok_result();
  return AppError::io(last_error());
}

struct SpawnedChild {
  pid_t pid = 0;
  UniqueFd pidfd;
  UniqueFd out;  // read ends
  UniqueFd err;
};

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// The parent's environment with `pairs` applied in order.
std::vector<std::string> merged_environment(const std::vector<EnvPair>& pairs) {
  std::vector<std::string> entries;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) entries.emplace_back(*e);
  for (const auto& [name, value] : pairs) {
    std::erase_if(entries, [&name = name](const std::string& entry) {
      return entry.size() > name.size() && entry[name.size()] == '=' && entry.compare(0, name.size(), name) == 0;
    });
    entries.push_back(name + "=" + value);
  }
  return entries;
}

// Starts the child with posix_spawn rather than Boost.Process's fork-based
// launcher: a fork in a program with several io threads can leave the child
// stuck on a lock another thread held (the launcher re-initialises the
// io_context's reactor in the child), and it copies the page tables. The
// child is then handed to a Boost.Process handle for waiting.
Result<SpawnedChild> spawn_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                                 const std::vector<EnvPair>& env, const std::filesystem::path* working_dir) {
  bool nul = has_nul(program.native()) || (working_dir && has_nul(working_dir->native()));
  for (const auto& a : args) nul = nul || has_nul(a);
  for (const auto& [name, value] : env) nul = nul || has_nul(name) || has_nul(value) || name.find('=') != std::string::npos;
  if (nul || program.empty()) {
    return AppError::io("invalid program, argument or environment (empty, or holding a NUL byte)",
                        std::make_error_code(std::errc::invalid_argument));
  }

  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return AppError::io(last_error());
  UniqueFd out_read(out_pipe[0]), out_write(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return AppError::io(last_error());
  UniqueFd err_read(err_pipe[0]), err_write(err_pipe[1]);

  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  std::vector<std::string> env_entries;
  std::vector<char*> envp;
  char** child_env = environ;
  if (!env.empty()) {
    env_entries = merged_environment(env);
    envp.reserve(env_entries.size() + 1);
    for (auto& e : env_entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    child_env = envp.data();
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawnattr_init(&attr);
  ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, out_write.get(), STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, err_write.get(), STDERR_FILENO);
  if (working_dir) ::posix_spawn_file_actions_addchdir_np(&actions, working_dir->c_str());
  // Descriptors other libraries opened without close-on-exec stay ours.
  ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  // The child starts with no blocked signals and every signal at its default,
  // so SIGTERM reaches it whatever the spawning thread blocks or ignores.
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  ::posix_spawnattr_setsigmask(&attr, &none);
  ::posix_spawnattr_setsigdefault(&attr, &all);
  // A process group of its own, so that ending the child ends what it started.
  ::posix_spawnattr_setpgroup(&attr, 0);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), child_env);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attr);
  if (rc != 0) return AppError::io(std::error_code(rc, std::system_category()));

  // The child stays unreaped until we wait for it, so its id cannot be reused
  // before the pidfd is taken.
  UniqueFd pidfd(pidfd_open(pid));
  if (pidfd.get() < 0) {
    const auto error = last_error();
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) == -1 && errno == EINTR) {
    }
    return AppError::io(error);
  }
  return SpawnedChild{pid, std::move(pidfd), std::move(out_read), std::move(err_read)};
}

stream_descriptor wrap(const asio::any_io_executor& ex, UniqueFd fd) {
  stream_descriptor d(ex, fd.get());
  fd.release();
  return d;
}

// Waits for the child to end and reaps it, never blocking the thread: the raw
// wait status, or the error. Not the handle's own async_wait: that one reaps
// with a blocking waitpid once the pidfd is reported readable, and under load
// the report can come while the child still runs (boostorg/process#564);
// every io thread then sat in waitpid on a running mirror and nothing else
// moved, neither stops nor reaping.
// `pidfd` belongs to `handle`, which outlives the wait.
asio::awaitable<std::tuple<boost::system::error_code, int>> reap_when_ended(ProcessHandle& handle, int pidfd) {
  for (bool reported = false;;) {
    int status = 0;
    const pid_t reaped = ::waitpid(handle.id(), &status, WNOHANG);
    if (reaped > 0) co_return std::tuple{boost::system::error_code{}, status};
    if (reaped < 0) {
      if (errno == EINTR) continue;
      co_return std::tuple{boost::system::error_code(errno, boost::system::system_category()), 0};
    }
    if (reported) {
      // The pidfd said readable but the child runs on: a short pause before
      // looking again, so a report that keeps coming cannot spin the thread.
      // Only then: an ended child is reaped at once.
      reported = false;
      asio::steady_timer pause(co_await asio::this_coro::executor, std::chrono::milliseconds(20));
      co_await pause.async_wait(asio::use_awaitable);
      continue;
    }
    // A copy of the pidfd: the handle's own descriptor is registered with the reactor already.
    const int copy = ::fcntl(pidfd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) co_return std::tuple{boost::system::error_code(errno, boost::system::system_category()), 0};
    stream_descriptor ended(co_await asio::this_coro::executor, copy);
    auto [ec] = co_await ended.async_wait(stream_descriptor::wait_read, asio::as_tuple(asio::use_awaitable));
    if (ec) co_return std::tuple{ec, 0};
    reported = true;
  }
}

// Moves the handle into its own wait, so that an ended child does not stay a zombie.
void reap_in_background(ProcessHandle handle, int pidfd) {
  auto owned = std::make_shared<ProcessHandle>(std::move(handle));
  asio::co_spawn(
      owned->get_executor(),
      [owned, pidfd]() -> asio::awaitable<void> { (void)co_await reap_when_ended(*owned, pidfd); }, asio::detached);
}

// ---- run_hidden_command ----

struct ExitWait {
  ExitStatus status;
  std::error_code error;
};

// The child of one run. Unless it was waited for, dropping it (the run was
// abandoned) kills it; the reaping goes on without the run.
class RunChild {
 public:
  RunChild(const asio::any_io_executor& ex, SpawnedChild& spawned)
      : pid_(spawned.pid), pidfd_(spawned.pidfd.get()), handle_(ex, spawned.pid, spawned.pidfd.release()) {}
  RunChild(const RunChild&) = delete;
  ~RunChild() {
    if (result_) return;
    (void)signal_group(pid_, SIGKILL);
    (void)signal_child(pidfd_, SIGKILL);
    reap_in_background(std::move(handle_), pidfd_);
  }

  // Throws operation_aborted when cancelled, so that it loses a race cleanly.
  // A wait that reaped the child just as it lost a race keeps the status here
  // for the next wait: a second waitpid would find no child.
  asio::awaitable<ExitWait> wait_exit() {
    if (!result_) {
      auto [ec, native] = co_await reap_when_ended(handle_, pidfd_);
      if (ec == asio::error::operation_aborted) throw boost::system::system_error(ec);
      if (ec) {
        result_ = ExitWait{{}, std::error_code(ec.value(), std::system_category())};
      } else {
        result_ = ExitWait{exit_status_from(native), {}};
      }
    }
    co_return *result_;
  }

  // SIGTERM to the child's group, then SIGKILL to what is left of it when the
  // grace passes or the child ended (its own children may ignore SIGTERM, or
  // outlive it); reaps the child.
  asio::awaitable<void> terminate() {
    (void)signal_group(pid_, SIGTERM);
    asio::steady_timer grace(co_await asio::this_coro::executor, kTerminateGrace);
    auto first = co_await (wait_exit() || grace.async_wait(asio::use_awaitable));
    (void)signal_group(pid_, SIGKILL);
    if (first.index() == 0) co_return;
    (void)signal_child(pidfd_, SIGKILL);
    (void)co_await wait_exit();
  }

 private:
  pid_t pid_;
  int pidfd_;  // owned by handle_
  ProcessHandle handle_;
  std::optional<ExitWait> result_;  // set once the child is reaped or no longer waitable
};

// Reads `stream` to its end or a read error. Throws operation_aborted when
// cancelled; what was read stays in `sink` and the rest stays in the pipe.
// Past `limit` bytes the reading stops and the pipe is closed (the child gets
// EPIPE): `sink` then holds more than `limit` bytes, never much more.
asio::awaitable<void> read_to_end(stream_descriptor& stream, std::string& sink,
                                  std::size_t limit = std::numeric_limits<std::size_t>::max()) {
  constexpr std::size_t kChunk = 16 * 1024;
  // Read into a buffer of its own: a cancelled coroutine throws at its next
  // co_await, before the read, so `sink` must hold only what was read.
  auto chunk = std::make_unique<char[]>(kChunk);
  // Room for all that may come at once: growing by doubling would copy a
  // large output and hold twice its size for a moment. Untouched pages cost
  // nothing.
  if (limit != std::numeric_limits<std::size_t>::max() && sink.capacity() < limit + kChunk) {
    sink.reserve(limit + kChunk);
  }
  for (;;) {
    auto [ec, n] = co_await stream.async_read_some(asio::buffer(chunk.get(), kChunk), asio::as_tuple(asio::use_awaitable));
    sink.append(chunk.get(), n);
    if (ec == asio::error::operation_aborted) throw boost::system::system_error(ec);
    if (ec) co_return;
    if (sink.size() > limit) {
      boost::system::error_code ignored;
      stream.close(ignored);
      co_return;
    }
  }
}

struct Captured {
  std::string command;
  ExitStatus status;
  std::string out;
  std::string err;
};

std::optional<Clock::time_point> deadline_after(std::chrono::seconds limit) {
  const auto now = Clock::now();
  if (limit.count() <= 0) return now;
  if (limit >= std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - now)) return std::nullopt;
  return now + limit;
}

// The racing branches below share one frame: the task's strand keeps them apart.
asio::awaitable<Result<Captured>> run_captured(std::filesystem::path program, std::vector<std::string> args,
                                               std::vector<EnvPair> env, std::chrono::seconds limit,
                                               std::size_t out_limit = std::numeric_limits<std::size_t>::max()) {
  const std::filesystem::path path = strip_verbatim_prefix(program);
  std::string command = display_command_line(decode_utf8_lossy(path.native()), args);
  Result<SpawnedChild> spawned = spawn_child(path, args, env, nullptr);
  if (!spawned) co_return std::move(spawned).error();

  auto ex = co_await asio::this_coro::executor;
  stream_descriptor out = wrap(ex, std::move(spawned->out));
  stream_descriptor err = wrap(ex, std::move(spawned->err));
  RunChild child(ex, *spawned);
  std::string out_bytes;
  std::string err_bytes;
  auto read_both = [&]() { return read_to_end(out, out_bytes, out_limit) && read_to_end(err, err_bytes); };

  asio::steady_timer limit_timer(ex, deadline_after(limit).value_or(Clock::time_point::max()));
  auto timed_out = [&]() -> asio::awaitable<Result<Captured>> {
    out.close();
    err.close();
    co_await child.terminate();
    co_return AppError::timeout(fmt::format("Command timed out after {}s: {}", limit.count(), command));
  };

  ExitWait exit;
  auto first = co_await (read_both() || child.wait_exit() || limit_timer.async_wait(asio::use_awaitable));
  if (first.index() == 0) {
    // Both outputs ended; the child may still be running.
    auto second = co_await (child.wait_exit() || limit_timer.async_wait(asio::use_awaitable));
    if (second.index() == 1) co_return co_await timed_out();
    exit = std::get<0>(std::move(second));
  } else if (first.index() == 1) {
    exit = std::get<1>(std::move(first));
    // Whatever is still in the pipes; a process the child left running may
    // hold them open, so this is bounded.
    asio::steady_timer grace(ex, kOutputGraceAfterExit);
    (void)co_await (read_both() || grace.async_wait(asio::use_awaitable));
  } else {
    co_return co_await timed_out();
  }
  if (exit.error) co_return AppError::io(exit.error);
  co_return Captured{std::move(command), exit.status, std::move(out_bytes), std::move(err_bytes)};
}

}  // namespace

asio::awaitable<Result<CommandOutput>> run_hidden_command(std::filesystem::path program,
                                                          std::vector<std::string> args,
                                                          std::vector<EnvPair> env, std::chrono::seconds limit) {
  Result<Captured> run = co_await run_captured(std::move(program), std::move(args), std::move(env), limit);
  if (!run) co_return std::move(run).error();
  Captured& c = *run;
  co_return CommandOutput{std::move(c.command), c.status.success(), c.status.code, decode_utf8_lossy(c.out),
                          decode_utf8_lossy(c.err)};
}

asio::awaitable<Result<RawCommandOutput>> run_hidden_command_raw(std::filesystem::path program,
                                                                 std::vector<std::string> args,
                                                                 std::vector<EnvPair> env,
                                                                 std::chrono::seconds limit,
                                                                 std::optional<std::size_t> stdout_limit) {
  const std::size_t out_limit = stdout_limit.value_or(std::numeric_limits<std::size_t>::max());
  Result<Captured> run =
      co_await run_captured(std::move(program), std::move(args), std::move(env), limit, out_limit);
  if (!run) co_return std::move(run).error();
  Captured& c = *run;
  const bool over = c.out.size() > out_limit;
  if (over) std::string().swap(c.out);
  if (c.out.capacity() > 2 * c.out.size() + 4096) c.out.shrink_to_fit();
  co_return RawCommandOutput{std::move(c.command), c.status.success() && !over, c.status.code, std::move(c.out),
                             decode_utf8_lossy(c.err), over};
}

// ---- ChildProcess ----

// Everything of one child that its waits and readers share. The exit watch
// and the readers run on `strand`; waiters run on their own tasks' strands and
// see only the events and `status`, which is set before `exited`.
struct ChildProcess::State {
  State(asio::any_io_executor ex, SpawnedChild& spawned, OutputLineHandler handler)
      : strand(asio::make_strand(ex)),
        pidfd(spawned.pidfd.get()),
        handle(strand, spawned.pid, spawned.pidfd.release()),
        on_line(std::move(handler)) {}

  asio::strand<asio::any_io_executor> strand;
  const int pidfd;  // owned by handle
  ProcessHandle handle;
  int open_streams = 2;  // on `strand` only
  OutputLineHandler on_line;
  std::mutex status_mutex;
  std::optional<ExitStatus> status;
  ReadySignal exited;
  ReadySignal output_ended;
};

namespace {

using State = ChildProcess::State;

asio::awaitable<void> watch_exit(std::shared_ptr<State> s) {
  auto [ec, native] = co_await reap_when_ended(s->handle, s->pidfd);
  {
    // A failed wait leaves the status unknown (neither code nor signal).
    std::lock_guard lock(s->status_mutex);
    s->status = ec ? ExitStatus{} : exit_status_from(native);
  }
  s->exited.set();
}

asio::awaitable<void> pump_lines(std::shared_ptr<State> s, stream_descriptor stream, OutputStream which) {
  constexpr std::size_t kChunk = 8192;
  auto buffer = std::make_unique<char[]>(kChunk);
  OutputLineSplitter splitter;
  auto deliver = [&](std::string line) {
    if (!s->on_line) return;
    try {
      s->on_line(which, std::move(line));
    } catch (...) {
      // A failing consumer must not stop the draining: the child would block on a full pipe.
    }
  };
  for (;;) {
    auto [ec, n] = co_await stream.async_read_some(asio::buffer(buffer.get(), kChunk), asio::as_tuple(asio::use_awaitable));
    splitter.append(std::string_view(buffer.get(), n));
    while (auto line = splitter.next_line()) deliver(std::move(*line));
    if (ec) break;  // end of file or a read error
  }
  if (auto last = splitter.finish()) deliver(std::move(*last));
  if (--s->open_streams == 0) s->output_ended.set();
}

// Both wait on the caller's own strand: a wait co_spawned onto the child's
// strand would carry the caller's cancellation across strands.
asio::awaitable<ExitStatus> wait_for_exit(std::shared_ptr<State> s) {
  co_await s->exited.wait();
  std::lock_guard lock(s->status_mutex);
  ExitStatus status = *s->status;
  co_return status;
}

asio::awaitable<void> wait_for_output_end(std::shared_ptr<State> s) { co_await s->output_ended.wait(); }

}  // namespace

Result<std::unique_ptr<ChildProcess>> ChildProcess::start(asio::any_io_executor executor, const ChildLaunch& launch,
                                                          OutputLineHandler on_line) {
  const std::filesystem::path program = strip_verbatim_prefix(launch.program);
  Result<SpawnedChild> spawned =
      spawn_child(program, launch.args, launch.env, launch.working_dir ? &*launch.working_dir : nullptr);
  if (!spawned) return std::move(spawned).error();
  const pid_t pid = spawned->pid;
  auto state = std::make_shared<State>(executor, *spawned, std::move(on_line));
  asio::co_spawn(state->strand, watch_exit(state), asio::detached);
  asio::co_spawn(state->strand, pump_lines(state, wrap(state->strand, std::move(spawned->out)), OutputStream::Stdout),
                 asio::detached);
  asio::co_spawn(state->strand, pump_lines(state, wrap(state->strand, std::move(spawned->err)), OutputStream::Stderr),
                 asio::detached);
  return std::unique_ptr<ChildProcess>(new ChildProcess(pid, std::move(state)));
}

// The watcher and the readers hold the state until the child ended and its
// pipes closed.
ChildProcess::~ChildProcess() = default;

asio::awaitable<ExitStatus> ChildProcess::wait() { return wait_for_exit(state_); }

asio::awaitable<void> ChildProcess::wait_output_end() { return wait_for_output_end(state_); }

Result<void> ChildProcess::send_signal(int signal) { return signal_child(state_->pidfd, signal); }
Result<void> ChildProcess::terminate() { return send_signal(SIGTERM); }
Result<void> ChildProcess::kill() {
  (void)signal_group(pid_, SIGKILL);
  return send_signal(SIGKILL);
}

asio::awaitable<ExitStatus> ChildProcess::stop(std::chrono::milliseconds grace) {
  // SIGTERM to the child alone: it ends its own helpers as it finishes (scrcpy
  // finalises a recording). What is left of its group when it ended, or when
  // the grace passed, is killed.
  (void)terminate();
  asio::steady_timer timer(co_await asio::this_coro::executor, grace);
  auto first = co_await (wait() || timer.async_wait(asio::use_awaitable));
  if (first.index() == 0) {
    (void)signal_group(pid_, SIGKILL);
    co_return std::get<0>(first);
  }
  (void)kill();
  co_return co_await wait();
}

}  // namespace velmaro::core
