#include "core/commands/command_call.h"

#include "core/json/codec.h"

namespace velmaro::inline core {

void CommandCall::parse_payload() {
  if (payload_) return;
  // The page sends its arguments as one JSON object. They are read by the
  // same reader as the configuration file, so nothing is accepted here that
  // could not be read back from the file once saved, and nesting is bounded
  // before any recursive copy or write sees the value.
  json::Parsed<nlohmann::json> parsed = json::from_text<nlohmann::json>(request_.payload);
  if (parsed) {
    payload_ = std::move(parsed).value();
  } else {
    payload_ = nlohmann::json();
    payload_error_ = parsed.error();
  }
}

const std::string* CommandCall::payload_error() {
  parse_payload();
  return payload_error_ ? &*payload_error_ : nullptr;
}

const nlohmann::json* CommandCall::member(std::string_view key) {
  parse_payload();
  if (!payload_->is_object()) return nullptr;
  auto it = payload_->find(std::string(key));
  if (it == payload_->end()) return nullptr;
  return &*it;
}

}  // namespace velmaro::core
