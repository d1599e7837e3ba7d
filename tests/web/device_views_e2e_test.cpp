// The devices view in the real program, with the fake adb and the fake scrcpy on the path:
// the listed devices show with their states, and a mirror starts and stops from a card.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "support/fixtures.h"
#include "support/paths.h"
#include "support/webdriver_session.h"
#include "../shell/gui_support.h"

namespace {

using namespace std::chrono_literals;
using velmaro::testing::TempDir;
using velmaro::testing::WebDriverSession;
using velmaro::testing::kLayoutShown;
using velmaro::testing::keep_screenshot;

// The helpers live on `window`, so a page reload drops them and they must be run again afterwards.
// __clickIn compares the whole trimmed text and skips disabled buttons. It returns false for a
// missing root or button, so true means that a click was really sent.
constexpr const char* kHelpers = R"JS(
window.__card = (serial) => document.querySelector(`[data-testid=device-card][data-serial="${serial}"]`);
window.__clickIn = (root, text) => {
  const b = root && [...root.querySelectorAll('button')].find(x => x.textContent.trim() === text && !x.disabled);
  if (!b) return false;
  b.click();
  return true;
};
window.__tab = (id) => document.querySelector(`[role=tab][data-tab=${id}]`);
)JS";

// What the fake adb reports. The first device names no state and is expected to show as "device".
// UNAUTH01 stands before NOPERM01 here while the view must list them the other way round, so the
// test proves the sorting and not just the order of input.
nlohmann::json scenario() {
  return {{"devices",
           nlohmann::json::array({
               {{"serial", "R58M123"}, {"model", "SM_G991B"}, {"product", "o1sxeea"}, {"device", "o1s"},
                {"usb", "1-1"}, {"size", "1080x2400"}},
               {{"serial", "UNAUTH01"}, {"state", "unauthorized"}, {"usb", "1-2"}},
               {{"serial", "NOPERM01"}, {"state", "no permissions"}, {"usb", "1-3"}},
               {{"serial", "emulator-5554"}, {"state", "offline"}},
           })}};
}

class DeviceViewsE2eTest : public ::testing::Test {
 protected:
  // The fakes come before the session because their variables must be in the environment the
  // program starts with. A skip or a failed assertion here also keeps the test body from running.
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/test runs this under Xvfb)";
    adb_ = std::make_unique<velmaro::testing::FakeAdb>(home_, scenario());
    // The mirror stays up until it is stopped.
    scrcpy_ = std::make_unique<velmaro::testing::FakeScrcpy>(home_, nlohmann::json::object());
    velmaro::testing::write_file(home_ / "scrcpy-server", "server");
    auto env = velmaro::testing::isolated_environment(home_);
    // Replaces the value of the PATH entry that is already in the list, so that the name does not
    // appear twice with different values.
    for (auto& [key, value] : env)
      if (key == "PATH") value = velmaro::testing::fake_bin_dir().string();
    for (const auto& pair : adb_->env()) env.push_back(pair);
    for (const auto& pair : scrcpy_->env()) env.push_back(pair);
    env.emplace_back("SCRCPY_SERVER_PATH", (home_ / "scrcpy-server").string());
    session_ = std::make_unique<WebDriverSession>(VELMARO_PROGRAM, env);
    ASSERT_EQ(
        session_->wait_for("return " + kLayoutShown + " && !!document.querySelector('[data-testid=devices-view]')", 30s),
        true)
        << "the devices view is not the first view";
    session_->execute(kHelpers);
  }

  // A missing card gives an empty text, so the searches for a label fail as ordinary expectations
  // and need no check of their own.
  std::string text_of(const std::string& serial) {
    auto t = session_->execute("return __card(arguments[0])?.textContent ?? null", nlohmann::json::array({serial}));
    return t.is_string() ? t.get<std::string>() : std::string{};
  }

  // Members are destroyed in reverse order: the program ends first, then the fakes, and the folder
  // they all use goes last. Keep `home_` at the top.
  TempDir home_;
  std::unique_ptr<velmaro::testing::FakeAdb> adb_;
  std::unique_ptr<velmaro::testing::FakeScrcpy> scrcpy_;
  std::unique_ptr<WebDriverSession> session_;
};

TEST_F(DeviceViewsE2eTest, ListsTheDevicesWithTheirStatesAndMirrorsOneFromItsCard) {
  // Null keeps the wait going until all four cards are there, so a half-filled list is not
  // compared. The result is an array of [serial, state] pairs in page order.
  auto listed = session_->wait_for(
      "const cards = [...document.querySelectorAll('[data-testid=device-card]')];"
      "return cards.length === 4 ? cards.map(c => [c.dataset.serial, c.dataset.state]) : null",
      20s);
  ASSERT_TRUE(listed.is_array()) << session_->execute("return document.querySelector('[data-testid=devices-view]').textContent").dump();
  // Ready devices first, then by serial.
  EXPECT_EQ(listed, nlohmann::json::parse(R"([["R58M123","device"],["NOPERM01","no permissions"],)"
                                          R"(["UNAUTH01","unauthorized"],["emulator-5554","offline"]])"));

  // These read the cards' visible words, whereas the list above came from their data attributes.
  EXPECT_NE(text_of("R58M123").find("Ready"), std::string::npos) << text_of("R58M123");
  EXPECT_NE(text_of("R58M123").find("Mirror"), std::string::npos);
  EXPECT_NE(text_of("UNAUTH01").find("Unauthorized"), std::string::npos);
  EXPECT_NE(text_of("UNAUTH01").find("Allow USB debugging"), std::string::npos) << text_of("UNAUTH01");
  EXPECT_NE(text_of("NOPERM01").find("No permissions"), std::string::npos) << text_of("NOPERM01");
  EXPECT_NE(text_of("emulator-5554").find("Offline"), std::string::npos) << text_of("emulator-5554");
  // Devices that are not ready offer no mirror.
  EXPECT_EQ(session_->execute("return __clickIn(__card('UNAUTH01'), 'Mirror')"), false);
  // The first ready device is the active one: the detail panel names it.
  auto identity = session_->wait_for(
      "return document.querySelector('[data-testid=device-identity]')?.textContent.includes('SM G991B') || null", 10s);
  // The scenario's model is SM_G991B; the panel is expected to show it with a space in place of
  // the underscore.
  EXPECT_EQ(identity, true) << session_->execute(
      "return document.querySelector('[data-testid=device-identity]')?.textContent ?? null").dump();
  keep_screenshot(*session_, "devices-dark");

  ASSERT_EQ(session_->execute("return __clickIn(__card('R58M123'), 'Mirror')"), true);
  // Both signs must hold in the same poll: the card's button has turned to Stop, and the text of
  // the live tab ends with its count, 1.
  auto live = session_->wait_for(
      "return __card('R58M123')?.textContent.includes('Stop') && __tab('live')?.textContent.endsWith('1') || null", 20s);
  ASSERT_EQ(live, true) << text_of("R58M123");
  // One mirror for the device (engine probes such as --version journal a start too).
  int mirrors = 0;
  // Counts just the starts whose journal entry mentions the serial, which leaves out the probes.
  for (const auto& start : scrcpy_->events("start"))
    if (start.dump().find("R58M123") != std::string::npos) ++mirrors;
  EXPECT_EQ(mirrors, 1) << nlohmann::json(scrcpy_->events("start")).dump();

  // The live tab lists the running session.
  session_->execute("__tab('live').click()");
  EXPECT_EQ(session_->wait_for("return document.querySelector('[data-testid=live-session][data-serial=R58M123]') ? true : null", 10s),
            true);
  keep_screenshot(*session_, "devices-live");
  // Back to the tab with the cards, since the next step looks for a button inside one.
  session_->execute("__tab('usb').click()");

  // The script clicks as part of the wait. It yields null until an enabled Stop button exists, and
  // the first click returns true and ends the wait, so there is no second click.
  ASSERT_EQ(session_->wait_for("return __clickIn(__card('R58M123'), 'Stop') || null", 5s), true);
  auto stopped = session_->wait_for(
      "return __card('R58M123')?.textContent.includes('Mirror') && __tab('live')?.textContent.endsWith('0') || null", 20s);
  EXPECT_EQ(stopped, true) << text_of("R58M123");
  // The page's word is not enough: the fake's own journal must show that the process ended,
  // whether by an exit or by a signal.
  EXPECT_TRUE(velmaro::testing::spin_until([&] { return !scrcpy_->events("exit").empty() || !scrcpy_->events("signal").empty(); }, 10s))
      << "the mirror was not stopped";
}

// For a person to look at (VELMARO_E2E_SHOTS): the views in light, dark and a right-to-left language.
TEST_F(DeviceViewsE2eTest, DrawsTheDeviceViewsInEachLookWhenAskedForPictures) {
  // SetUp has already run by now, so the program is started even when this test is skipped.
  if (!std::getenv("VELMARO_E2E_SHOTS")) GTEST_SKIP() << "pictures only on demand";
  // The `|| null` matters here: after a timeout the result is null, which is_boolean() rejects,
  // while a plain false would pass.
  ASSERT_TRUE(session_->wait_for("return document.querySelectorAll('[data-testid=device-card]').length === 4 || null", 20s)
                  .is_boolean());
  // `patch` is JavaScript source placed after the spread of the current configuration, so its
  // members win and the others are kept. For example, "theme: 'dark', language: 'ar'" changes two
  // members. A rejected call returns its error text, which then fails the comparison with true.
  auto set_config = [&](const std::string& patch) {
    return session_->execute_async(
        "const done = arguments[arguments.length - 1]; const shell = window.velmaroShell;"
        "shell.invoke('get_config', {}).then(c => shell.invoke('update_config', {config: {...c, " + patch + "}}))"
        ".then(c => done(true), e => done(String(e)))");
  };
  auto show = [&](const std::string& nav, const std::string& testid) {
    session_->execute("document.querySelector('[data-testid=sidebar] [data-nav=" + nav + "]').click()");
    session_->wait_for("return !!document.querySelector('[data-testid=" + testid + "]') || null", 10s);
  };
  for (const std::string theme : {"light", "medium", "dark"}) {
    ASSERT_EQ(set_config("theme: '" + theme + "'"), true);
    // The mark belongs to the old page's window and is gone in the new one. Without it the wait
    // below could succeed at once on the page that is about to go away.
    session_->execute("window.__before_reload = true; location.reload()");
    session_->wait_for(
        "return !window.__before_reload && " + kLayoutShown + " && !!document.querySelector('[data-testid=device-card]')",
        20s);
    session_->execute(kHelpers);
    keep_screenshot(*session_, "devices-" + theme);
    session_->execute("__clickIn(document, 'Wireless')");
    keep_screenshot(*session_, "wireless-" + theme);
    // These events do not bubble, so one goes to the document and one to the window, to reach a
    // listener on either before the next view opens.
    session_->execute("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'})); "
                      "window.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'}))");
    show("batch", "batch-view");
    keep_screenshot(*session_, "batch-" + theme);
    show("devices", "devices-view");
  }
  // The loop ended with the dark theme, which the picture names from here on count on.
  session_->execute("document.querySelector('[data-testid=sidebar] button[aria-label=Simple]').click()");
  ASSERT_EQ(session_->wait_for("return !!document.querySelector('[data-testid=simple-devices]') || null", 10s), true);
  keep_screenshot(*session_, "simple-dark");
  session_->execute("document.querySelector('[data-testid=sidebar] button[aria-label=Advance]').click()");
  ASSERT_EQ(session_->wait_for("return !!document.querySelector('[data-testid=device-card]') || null", 10s), true);
  session_->execute("document.querySelector('[data-testid=header-bar] button[aria-label=Compact]').click()");
  keep_screenshot(*session_, "devices-compact");
  // Returns to the full form, clicking in the same poll that first finds the button.
  session_->wait_for("const b = document.querySelector('[data-testid=header-bar] button[aria-label=Full]');"
                     "if (b) b.click(); return !!b || null",
                     10s);
  ASSERT_EQ(set_config("theme: 'dark', language: 'ar'"), true);
  session_->execute("window.__before_reload = true; location.reload()");
  // The direction is part of the condition, so the wait also proves that the stored language took
  // effect after the reload.
  session_->wait_for("return !window.__before_reload && document.documentElement.dir === 'rtl' && " + kLayoutShown +
                         " && !!document.querySelector('[data-testid=device-card]')",
                     20s);
  session_->execute(kHelpers);
  keep_screenshot(*session_, "devices-ar");
  // The button is still found by its English aria-label while the page is in Arabic.
  session_->execute("document.querySelector('[data-testid=sidebar] button[aria-label=Simple]').click()");
  ASSERT_EQ(session_->wait_for("return !!document.querySelector('[data-testid=simple-devices]') || null", 10s), true);
  // The simple view lists all four devices, including those that are not ready.
  ASSERT_EQ(session_->execute("return document.querySelectorAll('[data-testid=simple-device-row]').length"), 4);
  keep_screenshot(*session_, "simple-ar");
  show("batch", "batch-view");
  keep_screenshot(*session_, "batch-ar");
}

}  // namespace
