#include "sessions/session_info.h"

namespace velmaro {

std::string to_reply_json(const SessionInfo& info) { return json::to_compact(info); }

}  // namespace velmaro
