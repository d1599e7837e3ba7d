#include "engine/engine_info.h"

#include <nlohmann/json.hpp>

namespace velmaro::inline engine {

namespace {

using Json = nlohmann::ordered_json;

Json tool_value(const std::optional<EngineTool>& tool) {
  if (!tool) return nullptr;
  Json j;
  j["kind"] = tool->kind;
  j["path"] = tool->path;
  j["source"] = tool->source;
  j["version"] = tool->version ? Json(*tool->version) : Json(nullptr);
  return j;
}

}  // namespace

std::string engine_info_json(const EngineInfo& info) {
  Json j;
  j["adb"] = tool_value(info.adb);
  j["scrcpy"] = tool_value(info.scrcpy);
  j["scrcpySession"] = tool_value(info.scrcpy_session);
  if (info.server) {
    Json server;
    server["path"] = info.server->path;
    server["present"] = info.server->present;
    j["server"] = std::move(server);
  } else {
    j["server"] = nullptr;
  }
  j["warnings"] = info.warnings;
  j["platform"] = info.platform;
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string to_reply_json(const EngineInfo& info) { return engine_info_json(info); }

}  // namespace velmaro::engine
