/*
 * Converts command arguments into launch requests and a batch result into reply text, all driven
 * by the Record field tables beside the types, so a key is added or renamed there.
 */
#include "sessions/session_requests.h"

namespace velmaro::inline sessions {

namespace {

template <class T>
Result<T> decode(const nlohmann::json& value) {
  auto parsed = json::from_value<T>(value);
  // The codec's error text becomes the command's error message.
  if (!parsed) return AppError::message(parsed.error());
  return std::move(parsed).value();
}

}  // namespace

Result<StartSessionRequest> start_session_request_arg(const nlohmann::json& value) {
  return decode<StartSessionRequest>(value);
}

Result<StartBatchRequest> start_batch_request_arg(const nlohmann::json& value) {
  return decode<StartBatchRequest>(value);
}

std::string to_reply_json(const StartBatchResult& result) { return json::to_compact(result); }

}  // namespace velmaro::sessions
