#pragma once

#include <map>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "config/app_config.h"
#include "core/result.h"
#include "presets/preset.h"
#include "sessions/session_manager.h"
#include "sessions/session_requests.h"

namespace velmaro::inline sessions {


// Starts one scrcpy session: cleans the serial, refuses a duplicate, checks
// the engine, chooses the recording file, builds the command line, starts
// scrcpy with its output readers and exit monitor, and sends
// "session-started". Every failure comes before scrcpy exists and leaves
// nothing behind but the engine-log lines already written.
boost::asio::awaitable<Result<SessionInfo>> start_scrcpy_session(std::shared_ptr<SessionManager> manager,
                                                                 StartSessionRequest request);

// The request's title when given (even empty), else "Velmaro - {alias or serial}".
std::string default_window_title(const std::optional<std::string>& window_title,
                                 const std::map<std::string, std::string>& aliases, const std::string& serial);

}  // namespace velmaro::sessions
