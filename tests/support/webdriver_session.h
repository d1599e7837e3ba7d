#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/paths.h"

namespace velmaro::testing {

// A script condition: the main window shows its layout. Until then the layout may
// already stand behind the loading screen, out of sight and inert.
inline const std::string kLayoutShown =
    "!document.querySelector('[data-testid=loading-screen]') && !!document.querySelector('[data-testid=sidebar]')";

// Drives the real program through WebKitWebDriver (loopback only): starts the
// driver on a free port with the given environment, opens a session of
// `program --automation`, and ends both when the object goes.
class WebDriverSession {
 public:
  using Environment = std::vector<std::pair<std::string, std::string>>;

  WebDriverSession(const std::filesystem::path& program, const Environment& overrides);
  ~WebDriverSession();
  WebDriverSession(const WebDriverSession&) = delete;
  WebDriverSession& operator=(const WebDriverSession&) = delete;

  // Runs a script in the page ("return ..." gives the value) and returns its result.
  nlohmann::json execute(const std::string& script, const nlohmann::json& args = nlohmann::json::array());
  // As execute, for a script that calls its last argument with the result.
  nlohmann::json execute_async(const std::string& script, const nlohmann::json& args = nlohmann::json::array());
  // Runs `script` until it returns something other than null or false, or the time is up;
  // returns the last result.
  nlohmann::json wait_for(const std::string& script, std::chrono::milliseconds limit);
  // The program's web views that the session can drive, and the choice of the
  // one that later commands go to.
  std::vector<std::string> window_handles();
  void switch_to_window(const std::string& handle);
  // The window's picture as WebDriver gives it: PNG bytes in Base64.
  std::string screenshot_base64();

 private:
  nlohmann::json request(const std::string& method, const std::string& path, const nlohmann::json* body);

  pid_t driver_ = -1;
  int port_ = 0;
  std::string session_;
};

// With VELMARO_E2E_SHOTS set, the window's picture goes there as `name`.b64 (Base64 PNG), for a person to look at.
void keep_screenshot(WebDriverSession& session, const std::string& name);

// Folders of the test's own under `home` (config, data, cache, a 0700 runtime
// folder, an empty PATH): the program sees no file or tool of the user's.
WebDriverSession::Environment isolated_environment(const TempDir& home);

// This process's environment with `overrides` applied, as "NAME=value" texts
// for execve (see `envp_of`).
std::vector<std::string> environment_with(const WebDriverSession::Environment& overrides);
// Pointers into `texts`, ending with null.
std::vector<char*> envp_of(std::vector<std::string>& texts);

}  // namespace velmaro::testing
