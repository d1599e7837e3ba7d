#pragma once

// Running external programs. Two kinds of child:
//
// - `run_hidden_command`: a short run that is awaited to its end. Input is the
//   null device, both outputs are captured, the time limit terminates the
//   child. A run that is abandoned (its task cancelled) kills its child.
// - `ChildProcess`: a long-lived child (mirroring sessions, on-device
//   recordings) whose output lines are handed to a callback as they come. It
//   is never killed by dropping the handle; only `terminate`, `kill` and
//   `stop` signal it.
//
// Each child leads a process group of its own; ending it on a time limit, an
// abandoned run, `kill` or `stop` ends its group too, so nothing it started
// outlives it (a daemon that made a session of its own, as adb's server does,
// is not in the group).
//
// Both start the program itself (no shell, no PATH search) with the parent's
// environment plus the given pairs, and wait for each child through its own
// Boost.Process handle (a pidfd). No SIGCHLD handler is installed, so the other
// children of the program (the web view's helpers) are left alone.
//
//   auto out = co_await run_hidden_command("/usr/bin/adb", {"devices"}, {}, 10s);
//   if (!out) co_return std::move(out).error();

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/process_output.h"
#include "core/result.h"

namespace velmaro::inline core {

namespace asio = boost::asio;

// One environment variable set for a child, on top of the inherited ones.
// Pairs apply in order: a later pair overrides an earlier one of the same name.
using EnvPair = std::pair<std::string, std::string>;

// How long a run keeps reading after its child ended while a process the child
// started (a daemon, as adb starts its server) still holds the output pipes.
// What was read by then is the output.
inline constexpr std::chrono::milliseconds kOutputGraceAfterExit{300};

// How long a timed-out child has between SIGTERM and SIGKILL.
inline constexpr std::chrono::milliseconds kTerminateGrace{1000};

// Runs `program` with `args` and waits for it, at most `limit` (counted from
// the start of the wait). Completes with the output of the ended run, whatever
// its exit code, or with:
// - AppError::Io when the program cannot be started (the system's error text)
//   or waiting for it fails;
// - AppError::Timeout "Command timed out after {}s: {}" (the limit, the display
//   command line) when the limit passes; the child's group got SIGTERM, then
//   SIGKILL after kTerminateGrace (or once the child ended), and the child is
//   reaped; its output is discarded.
// `program` loses a Windows verbatim prefix first. Outputs are decoded as
// UTF-8 with U+FFFD for invalid sequences, untrimmed. `code` is empty when a
// signal ended the child. A limit too large to form a deadline means no limit.
// Cancelling the awaiting task kills the child (SIGKILL; reaped in the
// background).
asio::awaitable<Result<CommandOutput>> run_hidden_command(std::filesystem::path program,
                                                          std::vector<std::string> args,
                                                          std::vector<EnvPair> env,
                                                          std::chrono::seconds limit);

// The same run with standard output kept as raw bytes (screenshots: PNG data).
// With `stdout_limit`, reading stops once the output passes it: the pipe is
// closed (the child sees EPIPE), the bytes are dropped, `stdout_over_limit`
// is set and `success` is false.
struct RawCommandOutput {
  std::string command;  // display command line
  bool success = false;
  std::optional<int> code;  // empty when a signal ended the child
  std::string stdout_bytes;
  std::string stderr_text;  // decoded like run_hidden_command's
  bool stdout_over_limit = false;
};
asio::awaitable<Result<RawCommandOutput>> run_hidden_command_raw(std::filesystem::path program,
                                                                 std::vector<std::string> args,
                                                                 std::vector<EnvPair> env,
                                                                 std::chrono::seconds limit,
                                                                 std::optional<std::size_t> stdout_limit = std::nullopt);

// How a child ended.
struct ExitStatus {
  std::optional<int> code;    // the exit code; empty when a signal ended it
  std::optional<int> signal;  // the signal that ended it
  bool success() const { return code == 0; }
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

enum class OutputStream : std::uint8_t { Stdout, Stderr };

// Gets every output line of a ChildProcess, cut as OutputLineSplitter cuts
// them (8 KiB reads). Called on the child's own strand, so calls for the two
// streams never overlap; it must not block.
using OutputLineHandler = std::function<void(OutputStream, std::string line)>;

struct ChildLaunch {
  std::filesystem::path program{};  // loses a Windows verbatim prefix first
  std::vector<std::string> args{};
  std::vector<EnvPair> env{};
  std::optional<std::filesystem::path> working_dir{};  // none: the parent's
};

// A long-lived child: input from the null device, each output on its own pipe,
// both read to their end from the start (the child never blocks on a full
// pipe). All members may be called from any thread.
class ChildProcess {
 public:
  // Starts the child; its waits and readers run on `executor`. AppError::Io
  // holds the system's error text when it cannot start.
  static Result<std::unique_ptr<ChildProcess>> start(asio::any_io_executor executor, const ChildLaunch& launch,
                                                     OutputLineHandler on_line = {});

  // Does not signal the child. It is reaped when it ends, so it never stays a
  // zombie, and its output keeps being read (and handed to the callback) to
  // the end. The executor's context must outlive the child for that.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  int pid() const { return pid_; }

  // Waits for the child to end; after that, answers at once with the same
  // status. Any number of waits may be in flight. Cancelling one throws
  // operation_aborted in its caller and leaves the child running and waitable.
  asio::awaitable<ExitStatus> wait();

  // Waits until both output streams reached their end (and their last lines
  // were handed over). A child's own children can keep them open: bound it
  // with a timer where that matters.
  asio::awaitable<void> wait_output_end();

  // SIGTERM to this very child (through its pidfd, so never to a process that
  // reused the id); SIGKILL to it and its group. A child that already ended is
  // no error.
  Result<void> terminate();
  Result<void> kill();

  // SIGTERM to the child, up to `grace` for it to end, then SIGKILL; what is
  // left of its group is killed either way. Completes with how it ended.
  asio::awaitable<ExitStatus> stop(std::chrono::milliseconds grace);

  struct State;

 private:
  ChildProcess(int pid, std::shared_ptr<State> state) : pid_(pid), state_(std::move(state)) {}
  Result<void> send_signal(int signal);

  int pid_ = 0;
  std::shared_ptr<State> state_;
};

}  // namespace velmaro::core
