#pragma once

#include <string_view>

// The two diagnostic logs of remote access, "velmaro-relay.log" and
// "velmaro-bridge.log", in the user's temporary folder. Each call appends one
// stamped entry and never fails: an entry that cannot be written is dropped,
// and the next one tries to open the file again.

namespace velmaro::remote {

inline constexpr std::string_view kRelayLogName = "velmaro-relay.log";
inline constexpr std::string_view kBridgeLogName = "velmaro-bridge.log";

void write_relay_log(std::string_view text);
void write_bridge_log(std::string_view text);

}  // namespace velmaro::remote
