/*
 * Starts WebKitWebDriver as a child on a loopback port and drives a program through it with JSON
 * over HTTP. The constructor picks the port, forks, polls until the driver answers and then opens
 * a session, whose id is part of the later request paths. Script, window and screenshot calls go
 * through request, which unwraps the reply or throws, and from there through http, which opens a
 * new connection for each exchange. The destructor ends the session before it stops the driver's
 * process group.
 */
#include "support/webdriver_session.h"

#include <sys/stat.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <map>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace velmaro::testing {
namespace {

constexpr const char* kDriver = "/usr/bin/WebKitWebDriver";

// The port in addr is left at 0, so bind lets the kernel choose one and getsockname reports it.
// The socket is closed again so that the driver can bind that port.
int free_loopback_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("no free loopback port");
  }
  ::close(fd);
  return ntohs(addr.sin_port);
}

// One HTTP/1.1 exchange with Connection: close; returns status and body.
std::pair<int, std::string> http(int port, const std::string& method, const std::string& path,
                                 const std::string& body) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  // Limits each recv, not the whole exchange, to 120 seconds.
  timeval limit{120, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A failed connect gives status 0 instead of throwing, because the constructor polls this way
  // while the driver is not listening yet.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return {0, {}};
  }
  std::string out = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                    "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\n\r\n" + body;
  // send may take only part of the text, so the loop goes on from what was sent. MSG_NOSIGNAL
  // makes a closed peer an error here instead of a SIGPIPE that would end the test process.
  for (std::size_t sent = 0; sent < out.size();) {
    ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      ::close(fd);
      throw std::runtime_error("send to WebKitWebDriver failed");
    }
    sent += static_cast<std::size_t>(n);
  }
  std::string in;
  char buffer[8192];
  // With Connection: close the end of the stream marks the end of the reply, so no Content-Length
  // is read.
  for (;;) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    in.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  auto head_end = in.find("\r\n\r\n");
  if (in.size() < 12 || head_end == std::string::npos) throw std::runtime_error("no HTTP reply from WebKitWebDriver");
  // In "HTTP/1.1 200 OK" the status is the three characters from index 9, hence the minimum of 12
  // above.
  int status = std::stoi(in.substr(9, 3));
  std::string head = in.substr(0, head_end);
  std::string payload = in.substr(head_end + 4);
  // Header names ignore case, so the head is lowered for the search; the payload is left alone.
  for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (head.find("transfer-encoding: chunked") != std::string::npos) {
    std::string joined;
    // Each chunk is a hexadecimal size line, the data and a line break. For
    // "5\r\nhello\r\n0\r\n\r\n" line_end is 1, the data starts at 3 and the next size line at 1 +
    // 2 + 5 + 2 = 10, where size 0 ends the loop.
    std::size_t at = 0;
    for (;;) {
      auto line_end = payload.find("\r\n", at);
      if (line_end == std::string::npos) break;
      std::size_t size = std::stoul(payload.substr(at, line_end - at), nullptr, 16);
      if (size == 0) break;
      joined += payload.substr(line_end + 2, size);
      at = line_end + 2 + size + 2;
    }
    payload = joined;
  }
  return {status, payload};
}

}  // namespace

// Does nothing unless VELMARO_E2E_SHOTS names a folder. The file gets the base64 text as the
// driver sent it, not a decoded picture.
void keep_screenshot(WebDriverSession& session, const std::string& name) {
  const char* dir = std::getenv("VELMARO_E2E_SHOTS");
  if (!dir) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(600));  // let the view's fade-in and the last paint finish
  // The driver's picture waits for the page's next paint; a page that is quite still would never paint again,
  // so a dot too faint to see keeps changing while the picture is taken.
  session.execute(
      "if (!window.__paintTick) { const d = document.createElement('div');"
      "  d.style.cssText = 'position:fixed;left:0;bottom:0;width:1px;height:1px;opacity:0.02;pointer-events:none';"
      "  document.body.appendChild(d); let n = 0;"
      "  window.__paintTick = setInterval(() => { d.style.background = (n++ % 2) ? '#000' : '#fff'; }, 50); }");
  std::ofstream(std::filesystem::path(dir) / (name + ".b64")) << session.screenshot_base64();
}

// PATH holds only the home's bin folder, so a lookup by name finds just what a test puts there.
// The runtime folder is open to its owner alone, as XDG_RUNTIME_DIR requires.
WebDriverSession::Environment isolated_environment(const TempDir& home) {
  for (const char* dir : {"config", "data", "cache", "run", "bin"}) std::filesystem::create_directories(home / dir);
  ::chmod((home / "run").c_str(), 0700);
  return {{"HOME", home.path().string()},
          {"XDG_CONFIG_HOME", (home / "config").string()},
          {"XDG_DATA_HOME", (home / "data").string()},
          {"XDG_CACHE_HOME", (home / "cache").string()},
          {"XDG_RUNTIME_DIR", (home / "run").string()},
          {"PATH", (home / "bin").string()},
          {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}};
}

// The map keeps one entry for each key, so an override replaces the inherited value. Entries are
// split at the first '=': "A=b=c" has the value "b=c".
std::vector<std::string> environment_with(const WebDriverSession::Environment& overrides) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [key, value] : overrides) env[key] = value;
  std::vector<std::string> texts;
  for (const auto& [key, value] : env) texts.push_back(key + "=" + value);
  return texts;
}

// The pointers lead into texts, which must outlive the result and stay unchanged. execve needs the
// null at the end.
std::vector<char*> envp_of(std::vector<std::string>& texts) {
  std::vector<char*> envp;
  for (auto& s : texts) envp.push_back(s.data());
  envp.push_back(nullptr);
  return envp;
}

WebDriverSession::WebDriverSession(const std::filesystem::path& program, const Environment& overrides) {
  port_ = free_loopback_port();
  // The argument and environment texts are built before the fork, so the child has only system
  // calls to make before execve.
  std::vector<std::string> env_text = environment_with(overrides);
  std::vector<char*> envp = envp_of(env_text);
  std::string port_arg = "--port=" + std::to_string(port_);
  std::string host_arg = "--host=127.0.0.1";
  char* argv[] = {const_cast<char*>(kDriver), port_arg.data(), host_arg.data(), nullptr};

  // Parent and child both call setpgid, since either may run first; the destructor's kill on
  // -driver_ needs that group.
  driver_ = ::fork();
  if (driver_ < 0) throw std::runtime_error("fork failed");
  if (driver_ == 0) {
    // Its own process group, so the program it starts ends with it.
    ::setpgid(0, 0);
    ::execve(kDriver, argv, envp.data());
    ::_exit(127);
  }
  ::setpgid(driver_, driver_);

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (http(port_, "GET", "/status", "").first != 200) {
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("WebKitWebDriver did not start");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // These options make the driver start the program itself, with --automation as its argument.
  nlohmann::json capabilities = {
      {"capabilities",
       {{"alwaysMatch",
         {{"webkitgtk:browserOptions", {{"binary", program.string()}, {"args", {"--automation"}}}}}}}}};
  auto reply = request("POST", "/session", &capabilities);
  session_ = reply.at("sessionId").get<std::string>();
}

WebDriverSession::~WebDriverSession() {
  if (!session_.empty()) {
    try {
      http(port_, "DELETE", "/session/" + session_, "");
    } catch (...) {
      // The driver is stopped below either way.
    }
  }
  if (driver_ > 0) {
    ::kill(-driver_, SIGTERM);
    // Fifty polls 100 ms apart give the driver about five seconds to end after SIGTERM. After that
    // SIGKILL goes to the group, and a blocking waitpid reaps the driver so that no zombie stays.
    for (int i = 0; i < 50; ++i) {
      if (::waitpid(driver_, nullptr, WNOHANG) == driver_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(-driver_, SIGKILL);
    ::waitpid(driver_, nullptr, 0);
  }
}

// WebDriver wraps its results, so {"value": 5} comes back as 5 and a reply without "value" as
// null. A null body sends no content.
nlohmann::json WebDriverSession::request(const std::string& method, const std::string& path,
                                         const nlohmann::json* body) {
  auto [status, text] = http(port_, method, path, body ? body->dump() : std::string{});
  auto reply = text.empty() ? nlohmann::json::object() : nlohmann::json::parse(text);
  if (status != 200) throw std::runtime_error("WebDriver " + path + " answered " + std::to_string(status) + ": " + text);
  return reply.contains("value") ? reply["value"] : nlohmann::json();
}

// The script is run as a function body: it needs a return to give a value and finds args in
// arguments.
nlohmann::json WebDriverSession::execute(const std::string& script, const nlohmann::json& args) {
  nlohmann::json body = {{"script", script}, {"args", args}};
  return request("POST", "/session/" + session_ + "/execute/sync", &body);
}

// The script hands over its result by calling the callback that WebDriver appends as its last
// argument.
nlohmann::json WebDriverSession::execute_async(const std::string& script, const nlohmann::json& args) {
  nlohmann::json body = {{"script", script}, {"args", args}};
  return request("POST", "/session/" + session_ + "/execute/async", &body);
}

// A reply that is not an array gives an empty list.
std::vector<std::string> WebDriverSession::window_handles() {
  std::vector<std::string> out;
  auto value = request("GET", "/session/" + session_ + "/window/handles", nullptr);
  if (value.is_array())
    for (const auto& h : value)
      if (h.is_string()) out.push_back(h.get<std::string>());
  return out;
}

// Later script and screenshot calls act on the window chosen here.
void WebDriverSession::switch_to_window(const std::string& handle) {
  nlohmann::json body = {{"handle", handle}};
  (void)request("POST", "/session/" + session_ + "/window", &body);
}

std::string WebDriverSession::screenshot_base64() {
  auto value = request("GET", "/session/" + session_ + "/screenshot", nullptr);
  return value.is_string() ? value.get<std::string>() : std::string{};
}

// The script runs at least once, even with a limit of zero. Only null and false mean "not yet"; 0
// or an empty text ends the wait. At the limit the last null or false is returned without an
// exception, so the caller must check the result.
nlohmann::json WebDriverSession::wait_for(const std::string& script, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto value = execute(script);
    if (!value.is_null() && value != false) return value;
    if (std::chrono::steady_clock::now() > deadline) return value;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace velmaro::testing
