#pragma once

#include <string>
#include <tuple>

#include "core/json/codec.h"

namespace velmaro::inline core {

// The outcome of one device of a command that works on several devices.
struct BatchResult {
  std::string serial;
  bool success = false;
  std::string message;  // a failed device: the error's display text
  std::string output;   // a failed device: empty

  friend bool operator==(const BatchResult&, const BatchResult&) = default;
};

std::string to_reply_json(const BatchResult& result);

}  // namespace velmaro::core

namespace velmaro::json {

template <>
struct Record<BatchResult> {
  static constexpr std::string_view name = "BatchResult";
  static constexpr auto fields = std::tuple{
      field("serial", &BatchResult::serial),
      field("success", &BatchResult::success),
      field("message", &BatchResult::message),
      field("output", &BatchResult::output),
  };
};

}  // namespace velmaro::json
