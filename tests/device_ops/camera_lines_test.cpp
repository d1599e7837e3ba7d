// Reading scrcpy's camera and camera-size lists.

#include <gtest/gtest.h>

#include "device_ops/camera_lines.h"

namespace velmaro::device_ops {
namespace {

struct Cam {
  std::optional<std::string> id;
  std::optional<std::string> facing;
  std::string label;
  friend bool operator==(const Cam&, const Cam&) = default;
};

std::vector<Cam> cams(std::string_view text) {
  std::vector<Cam> out;
  for (auto& c : parse_camera_list(text)) out.push_back({c.id, c.facing, c.label});
  return out;
}

TEST(CameraList, ReadsScrcpysListing) {
  const std::string text =
      "[server] INFO: List of cameras:\r\n"
      "    --camera-id=0    (back, 4000x3000, fps=[15, 24, 30])\n"
      "    --camera-id=1    (front, 3264x2448, fps=[15, 24, 30])\n";
  EXPECT_EQ(cams(text), (std::vector<Cam>{{"0", "back", "Camera 0 (back)"}, {"1", "front", "Camera 1 (front)"}}));
}

TEST(CameraList, Cases) {
  struct Case {
    const char* why;
    std::string text;
    std::vector<Cam> want;
  };
  const Case cases[] = {
      {"a facing on a later line belongs to the camera before", "camera id: 5\nlens FRONT facing\n",
       {{"5", "front", "Camera 5 (front)"}}},
      {"no facing at all", "id=7\n", {{"7", std::nullopt, "Camera 7"}}},
      {"a facing before any id is ignored", "back\n--camera-id=2\n", {{"2", std::nullopt, "Camera 2"}}},
      {"the same pair twice (stdout and stderr) is listed once",
       "--camera-id=0 (back)\n\n--camera-id=0 (back)\n", {{"0", "back", "Camera 0 (back)"}}},
      {"whole words only: background is no facing; Android is no id", "Android background\n--camera-id=x.1-A\n",
       {{"x.1-A", std::nullopt, "Camera x.1-A"}}},
      {"an error message lists nothing", "ERROR: Could not find any ADB device\n", {}},
      {"the level prefix is dropped before the id is looked for", "INFO: id=3 external\n",
       {{"3", "external", "Camera 3 (external)"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(cams(c.text), c.want) << c.why;
}

TEST(CameraSizes, KeepsPlausibleSizesOnceLargestFirst) {
  auto sizes = parse_camera_sizes(
      "- 1920x1080\n- 1280 X 720\n- 4000x3000\n- 100x100\n- 8000x6000\n- 1920x1080\n- 1080x1920\n- 240x7680\n");
  std::vector<std::string> labels;
  for (auto& s : sizes) labels.push_back(s.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"4000x3000", "1920x1080", "1080x1920", "240x7680", "1280x720"}));
  EXPECT_EQ(sizes[0].width, 4000u);
  EXPECT_EQ(sizes[0].height, 3000u);
  EXPECT_TRUE(parse_camera_sizes("").empty());
  EXPECT_TRUE(parse_camera_sizes("a1920x1080").empty());  // no word boundary before it
}

}  // namespace
}  // namespace velmaro::device_ops
