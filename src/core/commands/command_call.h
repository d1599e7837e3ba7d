#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/commands/request.h"
#include "core/state/managed_state.h"

namespace velmaro::inline core {

// One accepted request while its entry runs: the request itself (moved in,
// never copied), the registry its managed objects come from, and the payload,
// parsed on first use so that the dispatch call of an asynchronous command
// does no decoding.
class CommandCall {
 public:
  CommandCall(CommandRequest request, const ManagedState& registry)
      : request_(std::move(request)), registry_(&registry) {}

  const std::string& command() const { return request_.command; }
  const std::string& window() const { return request_.window; }
  const ManagedState& registry() const { return *registry_; }
  const ReplyChannel& reply() const { return request_.reply; }

  // The member `key` of the payload; null when it is missing, the payload is
  // not an object (a payload that is not an object has no members) or it does
  // not parse.
  const nlohmann::json* member(std::string_view key);

  // Why the payload does not parse, in the JSON reader's words (the file
  // reader's rules and nesting limit, with the place); null when it parses.
  const std::string* payload_error();

 private:
  CommandRequest request_;
  const ManagedState* registry_;
  void parse_payload();

  std::optional<nlohmann::json> payload_;
  std::optional<std::string> payload_error_;
};

}  // namespace velmaro::core
