// Command arguments as the page sends them: the payload is read as the
// dispatcher reads it, then `config` as update_config takes it. Whatever is
// accepted, once saved, the start-up reader reads back to the same value.

#include <nlohmann/json.hpp>

#include "config/app_config.h"
#include "core/json/codec.h"
#include "fuzz_support.h"

using namespace velmaro;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  auto payload = json::from_text<nlohmann::json>(fuzz_text(data, size));
  if (!payload || !payload.value().is_object()) return 0;
  auto member = payload.value().find("config");
  if (member == payload.value().end()) return 0;
  auto config = app_config_from_value(*member);
  if (!config) return 0;
  auto at_next_start = app_config_from_json(app_config_to_pretty_json(config.value()));
  FUZZ_CHECK(at_next_start.ok(), "an accepted configuration is refused at the next start");
  FUZZ_CHECK(at_next_start.value() == config.value(), "an accepted configuration reads back different");
  return 0;
}
