#include "config/config_file.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/paths.h"

namespace velmaro::config_file {
namespace {

namespace fs = std::filesystem;
using velmaro::testing::TempDir;

const std::string kPad(256 * 1024, 'x');  // long enough that a kill often lands inside a write

std::string text_of(std::uint64_t generation) {
  return nlohmann::json{{"v", "gen-" + std::to_string(generation)}, {"pad", kPad}}.dump(2);
}

// The file must hold one whole text that some save wrote.
std::optional<std::string> whole_text_error(std::string_view text) {
  nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object() || !json.contains("v") || !json.contains("pad")) return "not a saved text";
  if (json["pad"] != kPad) return "torn text";
  return std::nullopt;
}

[[noreturn]] void save_forever(const fs::path& path) {
  ConfigFileWriter writer(path);
  for (std::uint64_t g = 1;; ++g) {
    if (!writer.write(g, text_of(g)).ok()) ::_exit(3);
  }
}

TEST(ConfigFileKillTest, SaveKilledAtAnyMomentLeavesAWholeFile) {
  TempDir dir;
  const fs::path path = dir / "Velmaro" / "config.json";
  ConfigFileWriter first(path);
  ASSERT_TRUE(first.write(0, text_of(0)).ok());

  std::mt19937 random(20260102);
  int left_temporary = 0;
  for (int round = 0; round < 60; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) save_forever(path);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself, status " << status;

    if (fs::exists(temporary_path(path))) ++left_temporary;
    ConfigFileLoad load = load_config_file(path, whole_text_error, "20260102-030405");
    ASSERT_TRUE(load.parsed) << "round " << round;
    ASSERT_TRUE(load.warnings.empty()) << "round " << round << ": " << load.warnings.front();
  }
  // How often a kill fell inside a save; shown, not asserted (it depends on timing).
  std::cout << "kills that left a temporary file: " << left_temporary << " of 60\n";
}

}  // namespace
}  // namespace velmaro::config_file
