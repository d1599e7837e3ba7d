// The start_session and start_batch arguments: any payload, read as the
// dispatcher reads it, must give a request or an error, never a crash.

#include <nlohmann/json.hpp>

#include "core/json/codec.h"
#include "fuzz_support.h"
#include "sessions/session_requests.h"

using namespace velmaro;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  auto payload = json::from_text<nlohmann::json>(fuzz_text(data, size));
  if (!payload || !payload.value().is_object()) return 0;
  auto member = payload.value().find("request");
  if (member == payload.value().end()) return 0;
  (void)start_session_request_arg(*member);
  (void)start_batch_request_arg(*member);
  return 0;
}
