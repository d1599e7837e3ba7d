#include "remote/remote_log.h"

#include <string>

#include "platform/log_file.h"

namespace velmaro::remote {

void write_relay_log(std::string_view text) {
  static platform::AppendLog log{std::string(kRelayLogName)};
  log.write(text);
}

void write_bridge_log(std::string_view text) {
  static platform::AppendLog log{std::string(kBridgeLogName)};
  log.write(text);
}

}  // namespace velmaro::remote
