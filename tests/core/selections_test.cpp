#include "core/selections.h"

#include <gtest/gtest.h>

namespace velmaro {
namespace {

// Stand-ins with the members the selections compare.
struct FakeDevice {
  std::string serial;
  std::string model;
};
struct FakeSession {
  std::string id;
  std::string serial;
  std::uint32_t pid = 0;
};
struct FakeSaved {
  std::string address;
  std::string name;
};

TEST(Selections, FirstExactMatchWins) {
  const std::vector<FakeDevice> devices{{"abc", "first"}, {"ABC", "upper"}, {"abc", "second"}};
  EXPECT_EQ(take_device_by_serial(devices, "abc")->model, "first");
  EXPECT_EQ(take_device_by_serial(devices, "ABC")->model, "upper");
  EXPECT_FALSE(take_device_by_serial(devices, "Abc"));
  EXPECT_FALSE(take_device_by_serial(devices, "abc "));
  EXPECT_FALSE(take_device_by_serial(std::vector<FakeDevice>{}, "abc"));

  const std::vector<FakeSession> sessions{{"s1", "A", 10}, {"s2", "B", 20}, {"s3", "A", 20}};
  EXPECT_EQ(find_session_info_by_id(sessions, "s2")->serial, "B");
  EXPECT_EQ(find_session_entry_by_id(sessions, "s3")->pid, 20u);
  EXPECT_FALSE(find_session_info_by_id(sessions, "S1"));
  EXPECT_EQ(find_session_info_by_pid(sessions, 20)->id, "s2");
  EXPECT_FALSE(find_session_info_by_pid(sessions, 30));

  const std::vector<FakeSaved> saved{{"10.0.0.5:5555", "tv"}, {"10.0.0.5:5555", "dup"}};
  EXPECT_EQ(find_saved_device_by_address(saved, "10.0.0.5:5555")->name, "tv");
  EXPECT_FALSE(find_saved_device_by_address(saved, "10.0.0.5"));
}

TEST(Selections, SessionIdsForSerials) {
  const std::vector<FakeSession> sessions{{"s1", "A"}, {"s2", "B"}, {"s3", "A"}, {"s4", "C"}};
  EXPECT_EQ(session_ids_for_serials(sessions, {"A", "C", "A"}), (std::vector<std::string>{"s1", "s3", "s4"}));
  EXPECT_TRUE(session_ids_for_serials(sessions, {}).empty());
  EXPECT_TRUE(session_ids_for_serials(sessions, {"a"}).empty());
}

TEST(Selections, EndpointsNotListed) {
  const std::vector<std::pair<std::string, std::string>> listed{{"10.0.0.5:5555", "offline"}, {"R58M", "device"}};
  EXPECT_EQ(endpoints_not_listed({"10.0.0.6:5555", "10.0.0.5:5555", "10.0.0.6:5555"}, listed),
            (std::vector<std::string>{"10.0.0.6:5555", "10.0.0.6:5555"}));
  EXPECT_EQ(endpoints_not_listed({"a", "b"}, std::vector<std::pair<std::string, std::string>>{}),
            (std::vector<std::string>{"a", "b"}));
}

TEST(Selections, StdoutTexts) {
  std::vector<CommandOutput> outputs(2);
  outputs[0].stdout_text = "one\n";
  outputs[1].stdout_text = "two";
  EXPECT_EQ(stdout_texts(outputs), (std::vector<std::string>{"one\n", "two"}));
}

}  // namespace
}  // namespace velmaro
