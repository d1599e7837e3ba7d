#include "remote/relay/relay_log.h"

#include "platform/log_file.h"
#include "platform/xdg_dirs.h"

namespace velmaro::remote::relay {

namespace {
constexpr const char* kRelayLogName = "velmaro-relay.log";
}

void write_relay_log(std::string_view text) {
  static platform::AppendLog log(kRelayLogName);
  log.write(text);
}

std::filesystem::path relay_log_path() {
  auto dir = platform::user_temp_dir();
  return dir ? *dir / kRelayLogName : std::filesystem::path(kRelayLogName);
}

}  // namespace velmaro::remote::relay
