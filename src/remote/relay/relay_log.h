#pragma once

#include <filesystem>
#include <string_view>

namespace velmaro::remote::relay {

// One entry of "velmaro-relay.log" in the user's temporary folder. Never
// fails: an entry that cannot be written is dropped.
void write_relay_log(std::string_view text);

// Where the relay log is (or would be) written; for tests.
std::filesystem::path relay_log_path();

}  // namespace velmaro::remote::relay
