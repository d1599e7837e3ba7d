#include "core/event_payloads.h"

#include <nlohmann/json.hpp>

namespace velmaro::inline core {

namespace {

using Json = nlohmann::ordered_json;

template <class T>
Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

std::string session_exited_json(const SessionExitedPayload& payload) {
  Json j;
  j["id"] = payload.id;
  j["serial"] = payload.serial;
  j["code"] = or_null(payload.code);
  j["success"] = payload.success;
  j["durationMs"] = payload.duration_ms;
  j["error"] = or_null(payload.error);
  return dump(j);
}

std::string file_op_progress_json(const FileOpProgress& payload) {
  Json j;
  j["action"] = payload.action;
  j["label"] = payload.label;
  j["serial"] = payload.serial;
  j["phase"] = payload.phase;
  j["detail"] = payload.detail;
  return dump(j);
}

}  // namespace velmaro::core
