// What the runner costs over a plain posix_spawn + blocking reads + waitpid,
// for /bin/true, a shell that prints nothing and one that prints 1 MiB on each stream.
// Wall-clock time: the calling thread only waits, so its CPU time would
// never reach the minimum and the run would not end.
//   build/bench/process_runner_bench --benchmark_min_time=2
// Goal: bulk output (two_mib) within 1.5x the plain spawn. The ratios are
// printed at the end.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <string>
#include <vector>

#include "core/async_runtime.h"
#include "core/process_runner.h"
#include "ratio_report.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

struct Job {
  const char* program;
  std::vector<std::string> args;
};
const Job kTrue{"/bin/true", {}};
const Job kQuiet{"/bin/sh", {"-c", ":"}};
const Job kLoud{"/bin/sh", {"-c", "head -c 1048576 /dev/zero; head -c 1048576 /dev/zero >&2"}};

// The baseline: one thread, poll on both pipes, then waitpid.
std::size_t plain_spawn(const Job& job) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<char*> argv{const_cast<char*>(job.program)};
  for (const auto& a : job.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  posix_spawn(&pid, job.program, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  std::string sinks[2];
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  char buffer[16384];
  int open = 2;
  while (open > 0) {
    poll(fds, 2, -1);
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i].append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return sinks[0].size() + sinks[1].size();
}

void BM_PlainPosixSpawn(benchmark::State& state, const Job* job) {
  for (auto _ : state) benchmark::DoNotOptimize(plain_spawn(*job));
}

void BM_RunHiddenCommand(benchmark::State& state, const Job* job) {
  velmaro::AsyncRuntime rt({.io_threads = 2, .cpu_threads = 1});
  for (auto _ : state) {
    auto out = rt.block_on(velmaro::run_hidden_command(job->program, job->args, {}, 30s));
    if (!out) {
      state.SkipWithError(out.error().display().c_str());
      break;
    }
    benchmark::DoNotOptimize(out->stdout_text.size());
  }
}

// Sixteen runs in flight at once: what one blocking thread per run would need sixteen threads for.
void BM_RunHiddenCommandSixteenAtOnce(benchmark::State& state) {
  velmaro::AsyncRuntime rt({.io_threads = 2, .cpu_threads = 1});
  constexpr int kRuns = 16;
  for (auto _ : state) {
    std::vector<std::future<velmaro::Result<velmaro::CommandOutput>>> runs;
    for (int i = 0; i < kRuns; ++i) {
      // Each run a task on a strand of its own, as the runtime requires: a run
      // started on the raw io executor races its own timer against its child.
      runs.push_back(rt.spawn(velmaro::run_hidden_command(kTrue.program, kTrue.args, {}, 30s), velmaro::asio::use_future));
    }
    for (auto& r : runs) benchmark::DoNotOptimize(r.get().ok());
  }
  state.SetItemsProcessed(state.iterations() * kRuns);
}

}  // namespace

BENCHMARK_CAPTURE(BM_PlainPosixSpawn, bin_true, &kTrue)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RunHiddenCommand, bin_true, &kTrue)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PlainPosixSpawn, quiet, &kQuiet)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RunHiddenCommand, quiet, &kQuiet)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PlainPosixSpawn, two_mib, &kLoud)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RunHiddenCommand, two_mib, &kLoud)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RunHiddenCommandSixteenAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  std::vector<bench::Ratio> ratios;
  for (const char* job : {"bin_true", "quiet", "two_mib"}) {
    const std::string suffix = std::string("/") + job + "/real_time";
    ratios.push_back({std::string("runner / plain spawn, ") + job, "BM_RunHiddenCommand" + suffix,
                      "BM_PlainPosixSpawn" + suffix});
  }
  return bench::run_with_ratios(argc, argv, std::move(ratios));
}
