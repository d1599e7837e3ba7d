// The rule: whatever a command accepts and saves, the start-up reader reads
// back to the same configuration. Values are generated (fixed seed), sent
// through `update_config` as the page would send them, and the saved file is
// then loaded as at the next start.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "config/config_store.h"
#include "support/command_harness.h"

namespace velmaro {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::error_json;

// Levels an argument may open, counting the payload object itself: the file
// reader's limit.
constexpr int kNestingLimit = 127;

class ValueGenerator {
 public:
  explicit ValueGenerator(std::uint32_t seed) : rng_(seed) {}

  int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

  std::string text() {
    static const char* const pieces[] = {"a", "Z",  " ",  "\"", "\\", "/", "\n", "\t", "\r", "\b", "\f",
                                         "\x01", "\x1f", "é", "漢", "😀",  "\u2028", "id", "}", "]", ",", ":"};
    std::string out;
    int n = between(0, 12);
    for (int i = 0; i < n; ++i) out += pieces[between(0, std::size(pieces) - 1)];
    if (between(0, 8) == 0) out.push_back('\0');
    return out;
  }

  nlohmann::json number() {
    switch (between(0, 6)) {
      case 0: return between(-5, 5);
      case 1: return std::numeric_limits<std::uint64_t>::max();
      case 2: return std::numeric_limits<std::int64_t>::min();
      case 3: return -0.0;
      case 4: return std::numeric_limits<double>::denorm_min();
      case 5: return std::numeric_limits<double>::max();
      default: {
        // Any finite double, by its bits.
        for (;;) {
          std::uint64_t bits = std::uniform_int_distribution<std::uint64_t>()(rng_);
          double d;
          std::memcpy(&d, &bits, sizeof d);
          if (std::isfinite(d)) return d;
        }
      }
    }
  }

  // A number a 32-bit float holds (the readers refuse the others).
  nlohmann::json f32() {
    switch (between(0, 3)) {
      case 0: return between(-5, 5);
      case 1: return -0.0;
      case 2: return std::numeric_limits<double>::denorm_min();
      default: return static_cast<double>(std::uniform_real_distribution<float>(-1e30f, 1e30f)(rng_));
    }
  }

  nlohmann::json scalar() {
    switch (between(0, 4)) {
      case 0: return nullptr;
      case 1: return between(0, 1) == 1;
      case 2: return number();
      default: return text();
    }
  }

  // A value whose own nesting is exactly `depth` levels (1 = a flat object or array).
  nlohmann::json container(int depth) {
    nlohmann::json out = between(0, 1) ? nlohmann::json::object() : nlohmann::json::array();
    int width = depth > 20 ? between(0, 2) : between(0, 4);
    auto add = [&](nlohmann::json value) {
      if (out.is_object()) {
        out[text() + std::to_string(out.size())] = std::move(value);
      } else {
        out.push_back(std::move(value));
      }
    };
    for (int i = 0; i < width; ++i) add(scalar());
    if (depth > 1) add(container(depth - 1));
    return out;
  }

 private:
  std::mt19937 rng_;
};

class ConfigRoundTripTest : public ::testing::Test {
 protected:
  AppConfig stored() { return config_snapshot(*h.state->config); }
  fs::path file() { return h.state->config->path(); }

  // The next start: the file read as the program reads it at start.
  AppConfig read_at_next_start() {
    LoadedConfig loaded = load_config_from(h.home.config_dir(), "next-start");
    EXPECT_TRUE(loaded.warnings.empty()) << loaded.warnings.front();
    return config_snapshot(*loaded.store);
  }

  CommandHarness h;
};

TEST_F(ConfigRoundTripTest, WhatUpdateConfigSavesTheNextStartReadsBack) {
  ValueGenerator gen(20261231);
  int accepted = 0, refused = 0;
  for (int round = 0; round < 60; ++round) {
    nlohmann::json config = nlohmann::json::parse(app_config_to_json(stored()));
    config["theme"] = std::vector<std::string>{"dark", "light", "system", "medium"}[gen.between(0, 3)];
    config["aliases"] = nlohmann::json::object();
    for (int i = gen.between(0, 3); i > 0; --i) config["aliases"][gen.text() + "serial"] = gen.text() + "x";

    // Keymap profiles with generated texts and numbers, each carrying a member
    // it does not know whose value has any depth up to a few levels past what
    // the payload may hold (dropped when stored).
    int deepest = 0;
    config["keymaps"] = nlohmann::json::array();
    for (int i = gen.between(1, 3); i > 0; --i) {
      int depth = gen.between(0, 3) == 0 ? gen.between(115, 130) : gen.between(1, 12);
      deepest = std::max(deepest, depth);
      nlohmann::json keymap = {{"id", "km-" + std::to_string(i)}, {"name", gen.text()},
                               {"deviceSerial", gen.between(0, 1) ? nlohmann::json(gen.text()) : nlohmann::json()},
                               {"coordinateMode", gen.between(0, 1) ? "normalized" : "absolute"},
                               {"bindings", {{{"type", "tap"}, {"key", gen.text()}, {"x", gen.f32()}, {"y", gen.f32()}},
                                             {"swipe", gen.text(), gen.f32(), gen.f32(), gen.f32(), gen.f32(),
                                              gen.between(0, 20000)}}},
                               {"notes", gen.text()},
                               {"unknown", gen.container(depth)}};
      config["keymaps"].push_back(std::move(keymap));
    }
    const std::string payload = nlohmann::json{{"config", config}}.dump();
    const std::string file_before = testing::read_file(file());
    // {"config":{"keymaps":[{"unknown": value}]}}: four levels around the value.
    const bool within_limit = 4 + deepest <= kNestingLimit;
    SCOPED_TRACE("round " + std::to_string(round) + ", deepest keymap " + std::to_string(deepest));

    auto reply = h.call("update_config", payload);
    EXPECT_EQ(reply.ok, within_limit) << reply.json;
    if (!reply.ok) {
      ++refused;
      EXPECT_NE(reply.json.find("invalid args `config` for command `update_config`: recursion limit exceeded at line 1 column "),
                std::string::npos)
          << reply.json;
      EXPECT_EQ(testing::read_file(file()), file_before);
      continue;
    }
    ++accepted;
    const AppConfig next_start = read_at_next_start();
    EXPECT_EQ(next_start, stored());
    EXPECT_EQ(app_config_to_json(next_start), reply.json);
  }
  // Both sides of the limit were tried.
  EXPECT_GT(accepted, 0);
  EXPECT_GT(refused, 0);
}

TEST_F(ConfigRoundTripTest, HostilePayloadsAreRefusedWithTheReadersErrorAndChangeNothing) {
  const AppConfig before = stored();
  const std::string file_before = testing::read_file(file());
  auto nested = [](int levels) {
    return R"({"config":{"keymaps":[)" + std::string(levels, '[') + std::string(levels, ']') + "]}}";
  };
  struct Case {
    std::string what, payload, error;
  } cases[] = {
      // Once a stack overflow in the recursive copy; the page's JSON.stringify makes such values.
      {"45,000 levels", nested(45'000), "recursion limit exceeded at line 1 column 147"},
      // Once saved, then refused at the next start, which set the whole configuration aside.
      {"one level too many", nested(kNestingLimit - 3 + 1), "recursion limit exceeded at line 1 column 147"},
      {"not JSON", "not json", "expected ident at line 1 column 2"},
      {"cut short", R"({"config":{"theme":"light")", "EOF while parsing an object at line 1 column 26"},
      {"trailing text", R"({"config":{}} x)", "trailing characters at line 1 column 15"},
      {"lone surrogate", R"({"config":{"language":"\ud800"}})", "unexpected end of hex escape at line 1 column 30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto reply = h.call("update_config", c.payload);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.json, error_json("invalid args `config` for command `update_config`: " + c.error));
  }
  EXPECT_EQ(stored(), before);
  EXPECT_EQ(testing::read_file(file()), file_before);
  // The deepest value the limit lets through, in a member of a profile that
  // it does not know, is dropped when stored and what is stored reads back.
  auto deepest = h.call("update_config", R"({"config":{"keymaps":[{"id":"k","name":"K","unknown":)" +
                                             std::string(kNestingLimit - 4, '[') +
                                             std::string(kNestingLimit - 4, ']') + "}]}}");
  ASSERT_TRUE(deepest.ok) << deepest.json;
  EXPECT_EQ(read_at_next_start(), stored());
}

}  // namespace
}  // namespace velmaro
