#include "core/commands/command_call.h"

namespace velmaro::inline core {

const nlohmann::json* CommandCall::member(std::string_view key) {
  if (!payload_) {
    // The page sends its arguments as one JSON object. Text that does not
    // parse holds no members, so every required argument reports itself missing.
    payload_ = nlohmann::json::parse(request_.payload, nullptr, /*allow_exceptions=*/false);
  }
  if (!payload_->is_object()) return nullptr;
  auto it = payload_->find(std::string(key));
  if (it == payload_->end()) return nullptr;
  return &*it;
}

}  // namespace velmaro::core
