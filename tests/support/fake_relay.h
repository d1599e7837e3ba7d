#pragma once

// The fake relay service of tests/fixtures/fake-relay/ as a running process on
// 127.0.0.1: plain HTTP or TLS with a test CA made for the test.
//
//   TempDir dir;
//   FakeRelay relay(dir, FakeRelay::Tls::Trusted);
//   relay.set_routes({{"GET /health", {{"status", 200}, {"body", R"({"ok":true,"agentsOnline":1})"}}}});
//   ... call the client with relay.base_url() and relay.ca_pem() as its roots ...
//   relay.journal()  // what the service received

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/paths.h"

namespace velmaro::testing {

class FakeRelay {
 public:
  // Plain: http. Trusted: a certificate for 127.0.0.1 and localhost from the
  // test CA. WrongName: from the test CA for wrong.test only. Untrusted: for
  // 127.0.0.1 from a CA that nobody trusts.
  enum class Tls { Plain, Trusted, WrongName, Untrusted };

  FakeRelay(const TempDir& dir, Tls tls = Tls::Plain);
  ~FakeRelay();
  FakeRelay(const FakeRelay&) = delete;
  FakeRelay& operator=(const FakeRelay&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:P" or "https://127.0.0.1:P".
  std::string base_url() const;
  // The test CA as PEM (empty for Plain).
  std::string ca_pem() const;
  std::filesystem::path ca_file() const { return dir_ / "certs" / "ca.pem"; }

  // Rewrites the routes file; the next request reads it.
  void set_routes(const nlohmann::json& routes) const;
  // One command to every open websocket (see fake_relay.py).
  void command(const nlohmann::json& cmd) const;
  std::vector<nlohmann::json> journal() const;
  // Journal entries of one kind ("http", "ws-open", "ws-text", …).
  std::vector<nlohmann::json> journal_of(const std::string& kind) const;
  // Waits up to `seconds` until `count` entries of `kind` are journalled.
  bool wait_for(const std::string& kind, std::size_t count, double seconds = 10) const;

 private:
  std::filesystem::path dir_;
  bool tls_ = false;
  int port_ = 0;
  int stdin_fd_ = -1;
  pid_t pid_ = -1;
};

}  // namespace velmaro::testing
