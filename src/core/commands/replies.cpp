#include "core/commands/replies.h"

namespace velmaro {

std::string compact_json(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string compact_json(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string to_reply_json(Unit) { return "null"; }

std::string to_reply_json(std::string_view text) { return compact_json(nlohmann::json(text)); }

std::string to_reply_json(bool value) { return value ? "true" : "false"; }

std::string to_reply_json(const nlohmann::json& value) { return compact_json(value); }

std::string to_reply_json(const nlohmann::ordered_json& value) { return compact_json(value); }

}  // namespace velmaro
