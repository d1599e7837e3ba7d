/*
 * Starts a Python relay service as a child process and talks to it through files and a pipe.
 * Routes go out in a JSON file, commands go out as lines on the child's standard input, and what
 * the service saw comes back from a journal file. The constructor waits for the port file before
 * it returns, so the address can be used right away. Closing the pipe is also how the destructor
 * asks the child to end.
 */
#include "support/fake_relay.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/fixtures.h"

extern char** environ;

namespace velmaro::testing {

namespace fs = std::filesystem;

namespace {

fs::path fixture_dir() { return fs::path(VELMARO_FIXTURES_DIR) / "fake-relay"; }

}  // namespace

FakeRelay::FakeRelay(const TempDir& dir, Tls tls) : dir_(dir.path() / "fake-relay"), tls_(tls != Tls::Plain) {
  fs::create_directories(dir_);
  // An empty routes file is in place before the child starts, so it never meets a missing one.
  set_routes(nlohmann::json::object());
  std::vector<std::string> argv = {"python3", (fixture_dir() / "fake_relay.py").string(),
                                   "--port-file", (dir_ / "port").string(),
                                   "--journal", (dir_ / "journal.jsonl").string(),
                                   "--routes", (dir_ / "routes.json").string()};
  if (tls_) {
    // Certificates already in the folder are used again, so a second relay on the same TempDir
    // keeps the same CA.
    if (!fs::exists(dir_ / "certs" / "ca.pem")) {
      std::string cmd = (fixture_dir() / "make_certs.sh").string() + " " + (dir_ / "certs").string();
      if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "make_certs.sh failed";
    }
    const char* name = tls == Tls::Trusted ? "server" : tls == Tls::WrongName ? "wrong" : "stranger";
    argv.push_back("--cert");
    argv.push_back((dir_ / "certs" / (std::string(name) + ".pem")).string());
    argv.push_back("--key");
    argv.push_back((dir_ / "certs" / (std::string(name) + ".key")).string());
  }
  int fds[2];
  // Close-on-exec keeps the child from inheriting the write end. If it held a copy, closing ours
  // would not give it an end of input. The `dup2` action below makes descriptor 0 without that
  // flag, so the read end survives the exec.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed";
    // `ADD_FAILURE` records the failure without throwing, so the object still exists here, with
    // port 0 and no child, and the destructor has nothing to do.
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  // These pointers go into the strings of `argv`, which must not change or grow until the spawn is
  // done. The null pointer marks the end of the list.
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  if (posix_spawnp(&pid_, "python3", &actions, nullptr, cargv.data(), environ) != 0) {
    ADD_FAILURE() << "could not start the fake relay";
    pid_ = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  close(fds[0]);
  stdin_fd_ = fds[1];
  // Waits up to about 10 s (1000 times 10 ms) for the port file.
  for (int i = 0; i < 1000 && !fs::exists(dir_ / "port"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!fs::exists(dir_ / "port")) {
    ADD_FAILURE() << "the fake relay did not start";
    return;
  }
  port_ = std::stoi(read_file(dir_ / "port"));
}

FakeRelay::~FakeRelay() {
  if (stdin_fd_ >= 0) close(stdin_fd_);  // ends the service
  if (pid_ > 0) {
    // Gives the child about 2 s (200 times 10 ms) to end by itself before it is killed. Both ways
    // reap it with `waitpid`, so no zombie stays behind.
    for (int i = 0; i < 200; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::string FakeRelay::base_url() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::string FakeRelay::ca_pem() const { return tls_ ? read_file(ca_file()) : std::string(); }

void FakeRelay::set_routes(const nlohmann::json& routes) const {
  // Written beside the target and then renamed over it, since a rename within one folder replaces
  // the file in one step: a reader gets the old routes or the new ones, never half a file.
  write_file(dir_ / "routes.json.tmp", routes.dump());
  fs::rename(dir_ / "routes.json.tmp", dir_ / "routes.json");
}

void FakeRelay::command(const nlohmann::json& cmd) const {
  // `dump()` without an indent puts no line breaks in the text, so one command is exactly one
  // line.
  std::string line = cmd.dump() + "\n";
  if (write(stdin_fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    ADD_FAILURE() << "could not command the fake relay";
  }
}

std::vector<nlohmann::json> FakeRelay::journal() const { return read_journal(dir_ / "journal.jsonl"); }

std::vector<nlohmann::json> FakeRelay::journal_of(const std::string& kind) const {
  std::vector<nlohmann::json> out;
  for (auto& entry : journal()) {
    if (entry.value("kind", "") == kind) out.push_back(entry);
  }
  return out;
}

bool FakeRelay::wait_for(const std::string& kind, std::size_t count, double seconds) const {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (journal_of(kind).size() >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One last look after the deadline catches an entry that came during the final sleep, and gives
  // one check even when `seconds` is 0.
  return journal_of(kind).size() >= count;
}

}  // namespace velmaro::testing
