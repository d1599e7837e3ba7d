#include "core/batch_result.h"

namespace velmaro::inline core {

std::string to_reply_json(const BatchResult& result) { return json::to_compact(result); }

}  // namespace velmaro::core
