/*
 * Runs validate_keymap over a table in which each row pairs a profile with the exact list of
 * messages it must give. The lists are compared as whole vectors, so the order of messages and
 * their repetition count as much as their wording. Small builders make profiles that are valid
 * except for what a row changes. A second test covers joined_problems, which turns such a list
 * into one string.
 */
#include "keymaps/keymap_validation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmaro::keymaps {
namespace {

// The defaults raise no problem themselves: a row that passes just bindings and expects an empty
// list also shows that this id and name are accepted.
KeymapProfile profile(std::vector<KeymapBinding> bindings, CoordinateMode mode = CoordinateMode::Normalized,
                      std::string name = "P") {
  KeymapProfile p;
  p.id = "p";
  p.name = std::move(name);
  p.coordinate_mode = mode;
  p.bindings = std::move(bindings);
  return p;
}

// The middle point 0.5, 0.5 is accepted in both coordinate modes, so rows about keys get no
// coordinate message.
TapBinding tap(std::string key, float x = 0.5f, float y = 0.5f) { return {std::move(key), x, y}; }
// The centre is fixed at a valid point, which leaves the keys and the radius as what a row can get
// wrong.
JoystickBinding stick(JoystickKeys keys, float radius = 0.1f) { return {std::move(keys), 0.5f, 0.5f, radius}; }

using Problems = std::vector<std::string>;
constexpr auto N = CoordinateMode::Normalized;
constexpr auto A = CoordinateMode::Absolute;

struct Case {
  const char* what;
  KeymapProfile profile;
  Problems problems;
};

TEST(KeymapValidationTest, ListsEveryProblemInOrder) {
  // Binding numbers in messages count from 1, and a repeat is reported at the later use. A
  // joystick that repeats its own key is therefore named itself, here as binding 1.
  const std::string twice1 = "Binding 1: key 'KeyW' is assigned more than once";
  // Empty keys are reported as required and not as assigned twice: "", "", "A", "D" gives two "key
  // is required" messages and then the distinct-keys one. A blank " " is also refused as a key but
  // differs from "", so that pair gives no distinct-keys message. The radius limit depends on the
  // mode: 2.5 fails in normalized coordinates, where 2 passes, and is accepted in absolute ones.
  const Case cases[] = {
      {"the example", example_keymap_profile(), {}},
      {"blank name, no bindings", profile({}, N, "   "), {"Profile name is required", "Add at least one key binding"}},
      {"same key twice", profile({tap("KeyQ"), tap("KeyQ")}), {"Binding 2: key 'KeyQ' is assigned more than once"}},
      {"keys compared exactly", profile({tap("KeyQ"), tap("keyq"), tap(" KeyQ")}), {}},
      {"joystick repeats a key", profile({stick({"KeyW", "KeyW", "KeyA", "KeyD"})}),
       {twice1, "Binding 1: joystick needs four distinct keys"}},
      {"joystick with one empty key", profile({stick({"", "S", "A", "D"})}), {"Binding 1: key is required"}},
      {"joystick with two empty keys", profile({stick({"", "", "A", "D"})}),
       {"Binding 1: key is required", "Binding 1: key is required", "Binding 1: joystick needs four distinct keys"}},
      {"empty and blank keys differ", profile({stick({"", " ", "A", "D"})}),
       {"Binding 1: key is required", "Binding 1: key is required"}},
      {"tap reuses a joystick key", profile({stick({"W", "S", "A", "D"}), tap("A")}),
       {"Binding 2: key 'A' is assigned more than once"}},
      {"normalized edges pass", profile({tap("K", 1.0f, 0.0f)}), {}},
      {"normalized beyond one", profile({tap("K", 1.01f, 0.5f)}),
       {"Binding 1: normalized coordinates must be between 0.0 and 1.0"}},
      {"absolute far out passes", profile({tap("K", 5000, 3000)}, A), {}},
      {"absolute negative zero passes", profile({tap("K", -0.0f, 0)}, A), {}},
      {"absolute negative", profile({tap("K", -1, -1)}, A), {"Binding 1: absolute coordinates cannot be negative"}},
      {"swipe with three faults", profile({SwipeBinding{"K", 2, 2, -1, 0.5f, 5}}),
       {"Binding 1: normalized coordinates must be between 0.0 and 1.0",
        "Binding 1: normalized coordinates must be between 0.0 and 1.0",
        "Binding 1: swipe duration must be 10-10000 ms"}},
      {"swipe duration bounds", profile({SwipeBinding{"A", 0, 0, 1, 1, 10}, SwipeBinding{"B", 0, 0, 1, 1, 10000},
                                          SwipeBinding{"C", 0, 0, 1, 1, 9}, SwipeBinding{"D", 0, 0, 1, 1, 10001}}),
       {"Binding 3: swipe duration must be 10-10000 ms", "Binding 4: swipe duration must be 10-10000 ms"}},
      {"radius in normalized", profile({stick({"a", "b", "c", "d"}, 0), stick({"e", "f", "g", "h"}, 2.5f),
                                        stick({"i", "j", "k", "l"}, 2)}),
       {"Binding 1: joystick radius is invalid", "Binding 2: joystick radius is invalid"}},
      {"radius in absolute", profile({stick({"a", "b", "c", "d"}, 0), stick({"e", "f", "g", "h"}, 2.5f)}, A),
       {"Binding 1: joystick radius is invalid"}},
      {"sensitivity bounds", profile({AimBinding{"a", 0.04f, 0.5f, 0.5f}, AimBinding{"b", 10.5f, 0.5f, 0.5f},
                                      AimBinding{"c", 0.05f, 0.5f, 0.5f}, AimBinding{"d", 10, 0.5f, 0.5f}}),
       {"Binding 1: aim sensitivity must be 0.05-10", "Binding 2: aim sensitivity must be 0.05-10"}},
      {"joystick order: keys, distinct, centre, radius",
       profile({JoystickBinding{{"W", "W", "", "D"}, 3, 0.5f, -1}}),
       {"Binding 1: key 'W' is assigned more than once", "Binding 1: key is required",
        "Binding 1: joystick needs four distinct keys",
        "Binding 1: normalized coordinates must be between 0.0 and 1.0", "Binding 1: joystick radius is invalid"}},
  };
  // EXPECT_EQ lets the later rows run after a mismatch, and the row's label tells which one
  // failed.
  for (const Case& c : cases) EXPECT_EQ(validate_keymap(c.profile), c.problems) << c.what;
}

TEST(KeymapValidationTest, JoinsProblemsForRefusals) {
  EXPECT_EQ(joined_problems({"Profile name is required", "Add at least one key binding"}),
            "Profile name is required; Add at least one key binding");
  // With no problems there is no separator either, just an empty string.
  EXPECT_EQ(joined_problems({}), "");
}

}  // namespace
}  // namespace velmaro::keymaps
