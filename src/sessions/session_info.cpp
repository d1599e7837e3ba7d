/*
 * Serialises a session to compact JSON with the shared codec.
 */
#include "sessions/session_info.h"

namespace velmaro::inline sessions {

std::string to_reply_json(const SessionInfo& info) { return json::to_compact(info); }

}  // namespace velmaro::sessions
