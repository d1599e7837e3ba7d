/*
 * Starts real shells and small tools and checks what comes back from them: output, exit status,
 * timing and which processes are left. The first part covers run_hidden_command and its raw
 * variant, which collect the output and end with one result; the second covers ChildProcess, a
 * handle that passes lines to a handler while the child runs. Children report pids through a file
 * in the temporary folder or through their first output line, and the tests then look those pids
 * up with kill or in /proc. Deadlines sit well below the children's own run time, so a call that
 * merely waited would fail.
 */
#include "core/process_runner.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/async_runtime.h"
#include "core/command_line.h"
#include "support/paths.h"

namespace velmaro {
namespace {

using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;
using testing::TempDir;

const char* const kSh = "/bin/sh";

// Blocks the calling test thread until the coroutine has finished on the runtime. The 20 s default
// only bounds a run that hangs; tests about the limit pass their own.
Result<CommandOutput> run(AsyncRuntime& rt, std::filesystem::path program, std::vector<std::string> args,
                          std::vector<EnvPair> env = {}, std::chrono::seconds limit = 20s) {
  return rt.block_on(run_hidden_command(std::move(program), std::move(args), std::move(env), limit));
}

Result<CommandOutput> sh(AsyncRuntime& rt, const std::string& script, std::chrono::seconds limit = 20s) {
  return run(rt, kSh, {"-c", script}, {}, limit);
}

// The pid a test child wrote to `file` before it went on.
pid_t read_pid(const std::filesystem::path& file) {
  // Polls for up to 5 s (500 times 10 ms). The trailing newline marks a complete write, so a
  // half-written number is not parsed. Giving up returns 0, which callers must rule out before
  // kill, since kill(0, ...) signals the caller's own process group.
  for (int i = 0; i < 500; ++i) {
    const std::string text = testing::read_file(file);
    if (!text.empty() && text.back() == '\n') return static_cast<pid_t>(std::stol(text));
    std::this_thread::sleep_for(10ms);
  }
  return 0;
}

bool process_exists(pid_t pid) { return ::kill(pid, 0) == 0; }  // a zombie exists too

// A shell that ignores SIGTERM and writes its pid to the file named next.
const std::string kStubbornGrandchild = "sh -c 'trap \"\" TERM; echo $$ > \"$0\"; while :; do sleep 1; done'";

// Running, not ended: an orphan that ended may wait as a zombie for a
// reaper that is not ours.
bool running(pid_t pid) {
  // The state letter stands two characters after the parenthesis that closes the command name. The
  // name may itself contain a parenthesis, hence rfind: in "12 (a) b) S 1" the last one leads to
  // S. Text without one counts as not running.
  const std::string stat = testing::read_file("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Satisfied by a zombie, so it suits grandchildren, which this process cannot reap. The check
// after the loop catches an end during the last sleep.
bool ended_within(pid_t pid, std::chrono::milliseconds limit) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (!running(pid)) return true;
    std::this_thread::sleep_for(10ms);
  }
  return !running(pid);
}

// Stricter than ended_within: a zombie still counts as present, so this turns true only once the
// process was reaped as well.
bool gone_within(pid_t pid, std::chrono::milliseconds limit) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (!process_exists(pid)) return true;
    std::this_thread::sleep_for(10ms);
  }
  return !process_exists(pid);
}

// Each test gets a fresh runtime and folder. Members are destroyed in reverse order, so the folder
// goes before the runtime does.
class ProcessRunner : public ::testing::Test {
 protected:
  AsyncRuntime rt{{.io_threads = 3, .cpu_threads = 1}};
  TempDir dir;
};

TEST_F(ProcessRunner, CapturesWhatTheChildWroteAndHowItEnded) {
  struct Case {
    const char* name;
    std::string script;
    std::optional<int> code;
    std::string out;
    std::string err;
  };
  // Octal 377 is the byte 0xFF, which is never valid in UTF-8 and comes back as EF BF BD. The
  // expected literal is split before "b" because b is a hex digit and would otherwise be read as
  // part of the \xBD escape.
  const Case cases[] = {
      {"plain success", "printf 'hello\\n'", 0, "hello\n", ""},
      {"non-zero exit is no runner error", "echo partial; exit 3", 3, "partial\n", ""},
      {"stderr kept untrimmed with its line ends", "printf ' warn \\r\\n' >&2", 0, "", " warn \r\n"},
      {"input is the null device, not a hang", "cat; echo eof", 0, "eof\n", ""},
      {"invalid UTF-8 becomes U+FFFD", "printf 'a\\377b'; printf '\\300' >&2", 0, "a\xEF\xBF\xBD" "b", "\xEF\xBF\xBD"},
      {"killed by a signal has no code", "echo before; kill -KILL $$", std::nullopt, "before\n", ""},
  };
  for (const auto& c : cases) {
    auto out = sh(rt, c.script);
    ASSERT_TRUE(out.ok()) << c.name << ": " << out.error().display();
    EXPECT_EQ(out->code, c.code) << c.name;
    // An empty optional never equals 0, so the case killed by a signal expects success to be
    // false.
    EXPECT_EQ(out->success, c.code == 0) << c.name;
    EXPECT_EQ(out->stdout_text, c.out) << c.name;
    EXPECT_EQ(out->stderr_text, c.err) << c.name;
  }
}

TEST_F(ProcessRunner, ArgumentsArriveUnchangedAndAreShownQuoted) {
  // printf repeats its format for each remaining argument, so every argument shows up in its own
  // brackets and the empty one as []. The backslash and n are passed as two characters and turned
  // into a line end by printf, which is why the shown command still has them.
  auto out = run(rt, "/usr/bin/printf", {"[%s]\\n", "a b", "c\"d", "", "it's"});
  ASSERT_TRUE(out.ok()) << out.error().display();
  EXPECT_EQ(out->stdout_text, "[a b]\n[c\"d]\n[]\n[it's]\n");
  EXPECT_EQ(out->command, R"(/usr/bin/printf [%s]\n "a b" "c\"d" "" "it's")");
}

TEST_F(ProcessRunner, EnvironmentPairsApplyInOrderOverTheInheritedOnes) {
  ::setenv("VELMARO_INHERITED", "kept", 1);
  // The grep count tells replacing from appending: 1 means the second pair took the place of the
  // first instead of leaving two entries with the same name.
  auto out = run(rt, kSh, {"-c", "env | grep -c '^VELMARO_T='; printf '%s %s' \"$VELMARO_T\" \"$VELMARO_INHERITED\""},
                 {{"VELMARO_T", "first"}, {"VELMARO_T", "second"}});
  ::unsetenv("VELMARO_INHERITED");
  ASSERT_TRUE(out.ok()) << out.error().display();
  EXPECT_EQ(out->stdout_text, "1\nsecond kept");
}

TEST_F(ProcessRunner, ProgramThatCannotStartIsAnIoErrorWithTheSystemText) {
  testing::write_file(dir / "not-executable", "#!/bin/sh\necho no\n");
  struct Case {
    std::filesystem::path program;
    std::string display;
  };
  // Linux refuses to execute a directory with the same error as a file without execute permission,
  // so the last two cases share their text.
  const Case cases[] = {
      {"/nonexistent/velmaro-tool", "I/O error: No such file or directory"},
      {dir / "not-executable", "I/O error: Permission denied"},
      {dir.path(), "I/O error: Permission denied"},
  };
  for (const auto& c : cases) {
    auto out = run(rt, c.program, {"x"});
    ASSERT_FALSE(out.ok()) << c.program;
    EXPECT_EQ(out.error().kind(), AppError::Kind::Io) << c.program;
    EXPECT_EQ(out.error().display(), c.display) << c.program;
  }
}

TEST_F(ProcessRunner, TimeLimitTerminatesAndReapsTheChild) {
  struct Case {
    const char* name;
    std::string script;  // writes its pid, then never ends by itself
  };
  // With sh -c, the first argument after the script becomes $0, here the pid file. The exec keeps
  // the pid that $$ wrote, so the pid in the file is that of the sleep itself.
  const Case cases[] = {
      {"ends on SIGTERM", "echo $$ > \"$0\"; exec sleep 30"},
      {"ignores SIGTERM, needs SIGKILL", "trap '' TERM; echo $$ > \"$0\"; while :; do sleep 1; done"},
  };
  for (const auto& c : cases) {
    const auto pid_file = dir / "pid";
    // Without this, read_pid could return the pid left by the previous case.
    std::filesystem::remove(pid_file);
    const auto started = std::chrono::steady_clock::now();
    auto out = run(rt, kSh, {"-c", c.script, pid_file.string()}, {}, 1s);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(out.ok()) << c.name;
    EXPECT_LT(took, 10s) << c.name << ": the call waited for the child instead of its limit";
    EXPECT_EQ(out.error().kind(), AppError::Kind::Timeout) << c.name;
    const std::vector<std::string> args{"-c", c.script, pid_file.string()};
    EXPECT_EQ(out.error().text(), "Command timed out after 1s: " + display_command_line(kSh, args)) << c.name;
    const pid_t pid = read_pid(pid_file);
    ASSERT_GT(pid, 0) << c.name;
    // Checked once, without polling: the child must already be reaped when the timed-out call
    // returns.
    EXPECT_FALSE(process_exists(pid)) << c.name << ": still running or left a zombie";
  }
}

TEST_F(ProcessRunner, LargeOutputOnBothStreamsDoesNotStall) {
  // Each stream gets far more than a pipe buffer, stderr first: a runner that
  // read stdout to its end before stderr would stall here.
  auto out = sh(rt, "head -c 4194304 /dev/zero | tr '\\0' e >&2; head -c 4194304 /dev/zero | tr '\\0' o", 30s);
  ASSERT_TRUE(out.ok()) << out.error().display();
  // 4194304 bytes are 4 MiB, 64 times the usual 64 KiB capacity of a Linux pipe. The two letter
  // checks below would find a byte that strayed in from the other stream.
  EXPECT_EQ(out->stderr_text.size(), 4194304u);
  EXPECT_EQ(out->stdout_text.size(), 4194304u);
  EXPECT_EQ(out->stdout_text.find_first_not_of('o'), std::string::npos);
  EXPECT_EQ(out->stderr_text.find_first_not_of('e'), std::string::npos);
}

TEST_F(ProcessRunner, ChildThatLeavesABackgroundProcessReturnsNormally) {
  // Like adb starting its server: the background process keeps the pipes open.
  const auto pid_file = dir / "daemon";
  const auto started = std::chrono::steady_clock::now();
  // The background sleep inherits both output pipes, so they do not reach their end when the shell
  // exits. The run has to finish on the child's exit; waiting for the end of the output would take
  // 30 s or run into the 20 s limit.
  auto out = run(rt, kSh, {"-c", "sleep 30 & echo $! > \"$0\"; echo started", pid_file.string()}, {}, 20s);
  const auto took = std::chrono::steady_clock::now() - started;
  const pid_t daemon = read_pid(pid_file);
  ASSERT_TRUE(out.ok()) << out.error().display();
  EXPECT_EQ(out->stdout_text, "started\n");
  EXPECT_EQ(out->code, 0);
  EXPECT_LT(took, 10s);
  ASSERT_GT(daemon, 0);
  // Ending the whole group belongs to the time limit only; after a normal exit the background
  // process must live on.
  EXPECT_TRUE(process_exists(daemon));
  ::kill(daemon, SIGKILL);
}

// Once only the direct child was ended: what it started ran on, holding the
// pipes and its work.
TEST_F(ProcessRunner, TimeLimitEndsTheChildsWholeGroup) {
  struct Case {
    const char* name;
    std::string script;  // starts a grandchild that writes its pid, then never ends by itself
  };
  // The outer $0 is the pid file and is handed on as the inner shell's $0, so the grandchild
  // writes its own pid there. In the second case the direct child is gone after SIGTERM, and
  // SIGKILL still has to reach the rest of the group.
  const Case cases[] = {
      {"child ends on SIGTERM, grandchild too", "sleep 30 & echo $! > \"$0\"; sleep 30"},
      {"child ends on SIGTERM, grandchild ignores it", kStubbornGrandchild + " \"$0\" & sleep 30"},
      {"both ignore SIGTERM", "trap '' TERM; " + kStubbornGrandchild + " \"$0\" & while :; do sleep 1; done"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pid_file = dir / "grandchild";
    std::filesystem::remove(pid_file);
    const auto started = std::chrono::steady_clock::now();
    auto out = run(rt, kSh, {"-c", c.script, pid_file.string()}, {}, 1s);
    const auto took = std::chrono::steady_clock::now() - started;
    const pid_t grandchild = read_pid(pid_file);
    ASSERT_FALSE(out.ok());
    EXPECT_LT(took, 10s) << "the grandchild holding the pipes kept the call past its limit";
    EXPECT_EQ(out.error().kind(), AppError::Kind::Timeout);
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(ended_within(grandchild, 5s)) << "the grandchild outlived the run";
    ::kill(grandchild, SIGKILL);
  }
}

TEST_F(ProcessRunner, CancelledRunKillsItsChild) {
  const auto pid_file = dir / "pid";
  auto winner = rt.block_on([&]() -> asio::awaitable<std::size_t> {
    asio::steady_timer t(co_await asio::this_coro::executor, 300ms);
    std::vector<std::string> args{"-c", "echo $$ > \"$0\"; exec sleep 30", pid_file.string()};
    // The || operator cancels whichever side loses. The run's own limit is 60 s, so a child that
    // is gone within 5 s can only have been ended by the cancellation when the 300 ms timer fired.
    auto r = co_await (run_hidden_command(kSh, std::move(args), {}, 60s) || t.async_wait(asio::use_awaitable));
    co_return r.index();
  }());
  EXPECT_EQ(winner, 1u);
  const pid_t pid = read_pid(pid_file);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(gone_within(pid, 5s)) << "the abandoned child was not killed and reaped";
}

TEST_F(ProcessRunner, ManyRunsAtOnceKeepTheirOwnOutputs) {
  constexpr int kRuns = 24;
  auto results = rt.block_on([&]() -> asio::awaitable<std::vector<std::string>> {
    std::vector<std::string> seen(kRuns);
    // Each run writes only its own slot of a vector that is never resized, so no lock is needed.
    // The lambdas live in the outer coroutine's frame and so outlast the coroutines that use their
    // captures.
    auto one = [&](int i) -> asio::awaitable<void> {
      std::vector<std::string> args{"-c", "printf %s \"$0\"; printf e%s \"$0\" >&2", std::to_string(i)};
      auto out = co_await run_hidden_command(kSh, std::move(args), {}, 20s);
      seen[i] = out ? out->stdout_text + "/" + out->stderr_text : out.error().display();
    };
    // Two groups of twelve in parallel, run together.
    auto group = [&](int from) -> asio::awaitable<void> {
      // Three runs are awaited before the next three start: group(0) takes 0-2, 3-5, 6-8 and 9-11,
      // so both groups together have at most six going. Half of kRuns must be divisible by 3, or i
      // + 2 would pass the group's end.
      for (int i = from; i < from + kRuns / 2; i += 3) {
        co_await (one(i) && one(i + 1) && one(i + 2));
      }
    };
    co_await (group(0) && group(kRuns / 2));
    co_return seen;
  }());
  for (int i = 0; i < kRuns; ++i) EXPECT_EQ(results[i], std::to_string(i) + "/e" + std::to_string(i));
}

std::size_t open_descriptors() {
  std::size_t n = 0;
  // The iterator's own descriptor is listed too, but equally in both counts, so it cancels out in
  // the comparison.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST_F(ProcessRunner, ManyConcurrentRunsLeaveNoDescriptorBehind) {
  (void)sh(rt, "true");  // the runtime's own descriptors exist from here on
  const std::size_t before = open_descriptors();
  std::vector<std::future<Result<CommandOutput>>> runs;
  for (int i = 0; i < 200; ++i) {
    runs.push_back(rt.spawn(run_hidden_command("/bin/true", {}, {}, 60s), asio::use_future));
  }
  // Collecting every result first makes sure that no run is still holding pipes when the
  // descriptors are counted again.
  for (auto& r : runs) {
    auto out = r.get();
    ASSERT_TRUE(out.ok()) << out.error().display();
    EXPECT_EQ(out->code, 0);
  }
  EXPECT_EQ(open_descriptors(), before);
}

TEST_F(ProcessRunner, RawRunKeepsStdoutBytes) {
  auto out = rt.block_on(run_hidden_command_raw(kSh, {"-c", "printf '\\211PNG\\000\\377'; printf '\\377' >&2"}, {}, 20s));
  ASSERT_TRUE(out.ok()) << out.error().display();
  // The length is given because the bytes contain a zero, at which construction from the pointer
  // alone would stop. 89 50 4E 47 00 FF are six bytes; stderr, in contrast, is still repaired to
  // valid UTF-8.
  EXPECT_EQ(out->stdout_bytes, std::string("\x89PNG\0\xFF", 6));
  EXPECT_EQ(out->stderr_text, "\xEF\xBF\xBD");
  EXPECT_TRUE(out->success);
}

// An output limit stops the reading and the child (EPIPE) long before the
// time limit, keeps nothing, and leaves a run within the limit whole.
TEST_F(ProcessRunner, RawRunStopsReadingPastItsOutputLimit) {
  const auto started = std::chrono::steady_clock::now();
  // yes never ends by itself, so returning within 30 s of a 60 s limit shows that the 1 MiB cap
  // ended the run. Passing the cap is no error: the result is ok but carries the flag and no
  // success.
  auto endless = rt.block_on(run_hidden_command_raw(kSh, {"-c", "yes 0123456789abcdef"}, {}, 60s, 1024 * 1024));
  ASSERT_TRUE(endless.ok()) << endless.error().display();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
  EXPECT_TRUE(endless->stdout_over_limit);
  EXPECT_FALSE(endless->success);
  EXPECT_TRUE(endless->stdout_bytes.empty());

  // Five bytes against a limit of five: output that just reaches the limit is not over it.
  auto within = rt.block_on(run_hidden_command_raw(kSh, {"-c", "printf 12345"}, {}, 20s, 5));
  ASSERT_TRUE(within.ok()) << within.error().display();
  EXPECT_FALSE(within->stdout_over_limit);
  EXPECT_TRUE(within->success);
  EXPECT_EQ(within->stdout_bytes, "12345");
}

// ---- ChildProcess ----

struct Lines {
  std::mutex mutex;
  std::vector<std::string> out;
  std::vector<std::string> err;
  OutputLineHandler handler() {
    return [this](OutputStream s, std::string line) {
      std::lock_guard lock(mutex);
      (s == OutputStream::Stdout ? out : err).push_back(std::move(line));
    };
  }
};

std::unique_ptr<ChildProcess> start_child(AsyncRuntime& rt, ChildLaunch launch, OutputLineHandler handler = {}) {
  auto child = ChildProcess::start(rt.executor(), launch, std::move(handler));
  EXPECT_TRUE(child.ok()) << child.error().display();
  // A failed start is reported by the expectation above and yields null, so callers must check the
  // pointer before using it.
  return child ? std::move(*child) : nullptr;
}

TEST_F(ProcessRunner, ChildStreamsLinesOfBothOutputsAndReportsItsExit) {
  Lines lines;
  // Only a carriage return directly before the line end is dropped: "b\r\n" gives "b", while
  // "c\rd" stays whole. The empty line is delivered, and so is "last", although no newline ends
  // it.
  auto child = start_child(rt, {kSh, {"-c", "printf 'a\\nb\\r\\nc\\rd\\n\\nlast'; printf 'e1\\n' >&2; exit 4"}},
                           lines.handler());
  ASSERT_TRUE(child);
  EXPECT_GT(child->pid(), 0);
  ExitStatus status = rt.block_on(child->wait());
  // The exit alone does not mean that all lines have been handed over, so the vectors are read
  // only after this second wait.
  rt.block_on(child->wait_output_end());
  EXPECT_EQ(status, (ExitStatus{4, std::nullopt}));
  EXPECT_EQ(lines.out, (std::vector<std::string>{"a", "b", "c\rd", "", "last"}));
  EXPECT_EQ(lines.err, (std::vector<std::string>{"e1"}));
  // Waiting again answers with the same status at once.
  EXPECT_EQ(rt.block_on(child->wait()), status);
}

TEST_F(ProcessRunner, ChildGetsItsWorkingFolderAndEnvironment) {
  Lines lines;
  auto child = start_child(rt, {kSh, {"-c", "pwd; printf '%s\\n' \"$SCRCPY_SERVER_PATH\""}, {{"SCRCPY_SERVER_PATH", "/srv/x y"}},
                                dir.path()},
                           lines.handler());
  ASSERT_TRUE(child);
  rt.block_on(child->wait());
  rt.block_on(child->wait_output_end());
  // The folder is canonicalised because the temporary path may lead through a symlink, which pwd
  // would show resolved.
  EXPECT_EQ(lines.out, (std::vector<std::string>{std::filesystem::canonical(dir.path()).string(), "/srv/x y"}));
}

TEST_F(ProcessRunner, ChildStopSendsSigtermThenSigkillAfterTheGrace) {
  struct Case {
    const char* name;
    std::string script;
    ExitStatus expected;
  };
  // A shell runs a trap only once its foreground command is over; the 0.05 s sleeps keep that
  // delay well under the 500 ms grace.
  const Case cases[] = {
      {"default SIGTERM ends it: no code", "exec sleep 30", {std::nullopt, SIGTERM}},
      {"handles SIGTERM with its own code", "trap 'exit 7' TERM; echo ready; while :; do sleep 0.05; done", {7, std::nullopt}},
      {"ignores SIGTERM: killed", "trap '' TERM; echo ready; while :; do sleep 0.05; done", {std::nullopt, SIGKILL}},
  };
  for (const auto& c : cases) {
    Lines lines;
    auto child = start_child(rt, {kSh, {"-c", c.script}}, lines.handler());
    ASSERT_TRUE(child) << c.name;
    // Let the shell install its trap before it is signalled.
    for (int i = 0; i < 300; ++i) {
      {
        std::lock_guard lock(lines.mutex);
        // The exec case prints nothing and sets no trap, so there is nothing to wait for.
        if (!lines.out.empty() || c.script.starts_with("exec")) break;
      }
      // Sleeps outside the locked block, so that the handler can add the awaited line meanwhile.
      std::this_thread::sleep_for(10ms);
    }
    ExitStatus status = rt.block_on(child->stop(500ms));
    EXPECT_EQ(status, c.expected) << c.name;
    EXPECT_FALSE(status.success()) << c.name;
  }
}

TEST_F(ProcessRunner, ChildStopEndsWhatTheChildStarted) {
  struct Case {
    const char* name;
    std::string script;
  };
  // Passing /dev/stdout as the file makes the grandchild's pid arrive as the first output line.
  const Case cases[] = {
      {"child ends on SIGTERM, leaves a grandchild that ignores it", kStubbornGrandchild + " /dev/stdout & sleep 30"},
      {"both ignore SIGTERM", "trap '' TERM; " + kStubbornGrandchild + " /dev/stdout & while :; do sleep 1; done"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Lines lines;
    auto child = start_child(rt, {kSh, {"-c", c.script}}, lines.handler());
    ASSERT_TRUE(child);
    pid_t grandchild = 0;
    for (int i = 0; i < 300 && grandchild == 0; ++i) {
      {
        std::lock_guard lock(lines.mutex);
        if (!lines.out.empty()) grandchild = static_cast<pid_t>(std::stol(lines.out.front()));
      }
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_GT(grandchild, 0);
    (void)rt.block_on(child->stop(500ms));
    EXPECT_TRUE(ended_within(grandchild, 5s)) << "the grandchild outlived the stop";
    ::kill(grandchild, SIGKILL);
  }
}

TEST_F(ProcessRunner, ChildHandleDroppedLeavesItRunningAndItIsReapedLater) {
  auto child = start_child(rt, {"/bin/sleep", {"30"}});
  ASSERT_TRUE(child);
  const pid_t pid = child->pid();
  child.reset();
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(process_exists(pid));
  ::kill(pid, SIGKILL);
  // Without a reaper the killed child would stay a zombie (which kill(pid, 0) still finds).
  EXPECT_TRUE(gone_within(pid, 5s));
}

TEST_F(ProcessRunner, ChildWaitsCanBeManyAndCancelledWithoutLosingTheExit) {
  auto child = start_child(rt, {"/bin/sleep", {"30"}});
  ASSERT_TRUE(child);
  auto result = rt.block_on([&]() -> asio::awaitable<std::pair<std::size_t, ExitStatus>> {
    asio::steady_timer t(co_await asio::this_coro::executor, 100ms);
    // The timer wins and cancels this wait while the child is still asleep. The two waits below
    // must nevertheless both get the SIGTERM status.
    auto first = co_await (child->wait() || t.async_wait(asio::use_awaitable));
    (void)child->terminate();
    auto [a, b] = co_await (child->wait() && child->wait());
    EXPECT_EQ(a, b);
    co_return std::pair{first.index(), a};
  }());
  EXPECT_EQ(result.first, 1u);
  EXPECT_EQ(result.second, (ExitStatus{std::nullopt, SIGTERM}));
}

// Exits that land just as a timer ends the wait, from many tasks on several
// io threads at once: a lost race must leave the exit for the next wait.
TEST_F(ProcessRunner, ChildWaitsRacingItsExitFromManyTasksNeverLoseIt) {
  constexpr int kChildren = 24;
  constexpr int kWaitersEach = 3;
  for (int round = 0; round < 8; ++round) {
    std::vector<std::shared_ptr<ChildProcess>> children;
    for (int i = 0; i < kChildren; ++i) children.push_back(start_child(rt, {kSh, {"-c", "sleep 0.1; echo done; exit 5"}}));
    std::vector<std::future<ExitStatus>> waits;
    for (int i = 0; i < kChildren * kWaitersEach; ++i) {
      // The 72 waits spread over 24 children, three each. Child 0 gets i = 0, 24 and 48 with
      // limits of 90, 94 and 98 ms; over all waits the limits run from 90 to 109 ms, around the
      // end of the 0.1 s sleep.
      auto child = children[i % kChildren];
      ASSERT_TRUE(child);
      auto limit = 90ms + std::chrono::milliseconds(i % 20);
      // The coroutine takes its data as parameters, which are copied into its frame. Captures
      // would be lost with the temporary lambda at the end of the statement.
      waits.push_back(rt.spawn(
          [](std::shared_ptr<ChildProcess> c, std::chrono::milliseconds limit) -> asio::awaitable<ExitStatus> {
            asio::steady_timer t(co_await asio::this_coro::executor, limit);
            (void)co_await (c->wait() || t.async_wait(asio::use_awaitable));
            asio::steady_timer bound(co_await asio::this_coro::executor, 300ms);
            (void)co_await (c->wait_output_end() || bound.async_wait(asio::use_awaitable));
            co_return co_await c->wait();
          }(child, limit),
          asio::use_future));
    }
    for (auto& w : waits) EXPECT_EQ(w.get(), (ExitStatus{5, std::nullopt})) << "round " << round;
  }
}

TEST_F(ProcessRunner, RunsEndingAtTheirTimeLimitEitherFinishOrTimeOut) {
  std::vector<std::future<Result<CommandOutput>>> runs;
  for (int i = 0; i < 16; ++i) runs.push_back(rt.spawn(run_hidden_command(kSh, {"-c", "sleep 1"}, {}, 1s), asio::use_future));
  for (auto& r : runs) {
    auto out = r.get();
    // The sleep and the limit both last one second, so either outcome is right; anything else,
    // such as another error kind, is not.
    if (out.ok()) {
      EXPECT_EQ(out->code, 0);
    } else {
      EXPECT_EQ(out.error().kind(), AppError::Kind::Timeout) << out.error().display();
    }
  }
}

TEST_F(ProcessRunner, ChildWithoutAConsumerIsStillDrained) {
  // Two million bytes per stream exceed a pipe's capacity. If nobody read them, head would block
  // and the wait below would not return.
  auto child = start_child(rt, {kSh, {"-c", "head -c 2000000 /dev/zero; head -c 2000000 /dev/zero >&2; exit 0"}});
  ASSERT_TRUE(child);
  EXPECT_EQ(rt.block_on(child->wait()), (ExitStatus{0, std::nullopt}));
}

TEST_F(ProcessRunner, ChildThatCannotStartIsAnIoError) {
  auto child = ChildProcess::start(rt.executor(), {"/nonexistent/scrcpy", {"--version"}});
  ASSERT_FALSE(child.ok());
  EXPECT_EQ(child.error().display(), "I/O error: No such file or directory");
}

}  // namespace
}  // namespace velmaro
