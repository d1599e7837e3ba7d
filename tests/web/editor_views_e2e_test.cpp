// The presets, keymaps and settings views in the real program: what the user does in the
// page reaches config.json, and the page follows the stored configuration.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/paths.h"
#include "support/webdriver_session.h"

namespace {

using namespace std::chrono_literals;
using velmaro::testing::TempDir;
using velmaro::testing::WebDriverSession;
using velmaro::testing::kLayoutShown;
using velmaro::testing::keep_screenshot;

// Page helpers: set a React-controlled box or select the way typing does, and click by text.
constexpr const char* kHelpers = R"JS(
window.__set = (selector, value) => {
  const el = document.querySelector(selector);
  if (!el) return false;
  const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype
    : el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
  el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? 'change' : 'input', {bubbles: true}));
  return true;
};
window.__click = (text, scope) => {
  const root = scope ? document.querySelector(scope) : document;
  const b = [...root.querySelectorAll('button')].find(x => x.textContent.trim() === text && !x.disabled);
  if (!b) return false;
  b.click();
  return true;
};
window.__toasts = () => [...document.querySelectorAll('[data-testid=toast]')].map(t => t.textContent);
)JS";

// Reads the stored configuration from the test's own home. The ordered type keeps members as they
// stand in the file, which the checks of member order need; plain json would sort them by name. A
// missing file or text that does not parse gives null, so the polling loops test is_object()
// before they look inside.
nlohmann::ordered_json read_config(const TempDir& home) {
  std::ifstream in(home / "config" / "Velmaro" / "config.json");
  if (!in) return nullptr;
  std::stringstream text;
  text << in.rdbuf();
  try {
    return nlohmann::ordered_json::parse(text.str());
  } catch (const nlohmann::json::exception&) {
    return nullptr;  // caught mid-write is impossible (rename), but a missing file reads empty
  }
}

class EditorViewsE2eTest : public ::testing::Test {
 protected:
  // No fakes are added to the environment here, so the program finds no tool on its PATH. Tests
  // below build on that: the camera scan ends in a failure, no device is ready, and no browser can
  // be opened.
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/test runs this under Xvfb)";
    session_ = std::make_unique<WebDriverSession>(VELMARO_PROGRAM, velmaro::testing::isolated_environment(home_));
    ASSERT_EQ(session_->wait_for("return " + kLayoutShown, 30s), true);
    session_->execute(kHelpers);
  }

  // Clicks the sidebar entry `id` and waits for the element `testid` that marks the view. A failed
  // assertion leaves this helper, not the test that called it. The text of the view area in the
  // message tells what was shown instead.
  void open_view(const std::string& id, const std::string& testid) {
    session_->execute("document.querySelector('[data-testid=sidebar] [data-nav=" + id + "]').click()");
    ASSERT_EQ(session_->wait_for("return !!document.querySelector('[data-testid=" + testid + "]')", 20s), true)
        << id << " did not show: "
        << session_->execute("return document.querySelector('[data-testid=view-area]')?.textContent ?? ''").dump();
  }

  // Calls the native side directly, past the views. Command and arguments travel as script
  // arguments, so they need no quoting inside the JavaScript; WebDriver adds the callback as the
  // last one. A rejected call comes back as an object with an `error` member.
  nlohmann::json invoke(const std::string& cmd, const nlohmann::json& args) {
    return session_->execute_async(
        "const done = arguments[arguments.length - 1];"
        "window.velmaroShell.invoke(arguments[0], arguments[1]).then(done, e => done({error: String(e)}))",
        nlohmann::json::array({cmd, args}));
  }

  // The session is declared last and so destroyed first: the program has ended before its home
  // folder is removed.
  TempDir home_;
  std::unique_ptr<WebDriverSession> session_;
};

TEST_F(EditorViewsE2eTest, CreatesAndEditsAPresetIntoConfigJsonInMemberOrder) {
  open_view("presets", "presets-view");
  ASSERT_EQ(session_->execute("return __click('New')"), true);

  // The new preset is the second one, after the preset that a fresh configuration already holds.
  auto created = session_->wait_for(
      "return document.querySelector('[data-testid=preset-title]')?.textContent === 'Custom preset 2'", 10s);
  ASSERT_EQ(created, true) << "the new preset was not opened";

  nlohmann::ordered_json stored;
  // The page can show the preset before the file holds it, so the file is polled, 50 times 100 ms
  // or about five seconds. If the time runs out, the assertions after the loop report what was
  // read last.
  for (int i = 0; i < 50; ++i) {
    stored = read_config(home_);
    if (stored.is_object() && stored["presets"].size() == 2) break;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(stored.is_object());
  ASSERT_EQ(stored["presets"].size(), 2u);
  // This refers into `stored`, so `stored` must not be read anew while `preset` is in use.
  const auto& preset = stored["presets"][1];
  EXPECT_EQ(preset["name"], "Custom preset 2");
  std::vector<std::string> keys;
  // Collects the names in file order; comparing the lists catches a member that is missing, added
  // or moved.
  for (const auto& [key, _] : preset.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "mode", "video", "audio", "window", "input", "camera",
                                            "virtualDisplay", "recording", "extraArgs", "updatedAt"}));
  std::vector<std::string> video;
  for (const auto& [key, _] : preset["video"].items()) video.push_back(key);
  EXPECT_EQ(video, (std::vector<std::string>{"resolution", "maxFps", "bitrateMbps", "codec",
                                             "ignoreEncoderConstraints", "noVideo"}));

  // An edit marks the copy unsaved and reaches the file only when saved.
  ASSERT_EQ(session_->execute("return __click('Video')"), true);
  ASSERT_EQ(session_->wait_for("return !!document.querySelector('[data-tab=video]')", 5s), true);
  // The box is found through its label: the visible text leads to the label, and htmlFor gives the
  // id of the box. The value is typed as the text '24' and must arrive in the file as the number
  // 24.
  ASSERT_EQ(session_->execute(
                "const box = [...document.querySelectorAll('label')].find(l => l.textContent === 'Bitrate (Mbps)');"
                "return __set('#' + box.htmlFor, '24')"),
            true);
  // Waiting for the mark first makes the next check meaningful: the page has taken the edit by the
  // time the file is read.
  EXPECT_EQ(session_->wait_for("return document.querySelector('[data-testid=preset-editor]').textContent"
                               ".includes('Unsaved')",
                               5s),
            true);
  // The bitrate that the new preset was stored with.
  EXPECT_EQ(read_config(home_)["presets"][1]["video"]["bitrateMbps"], 8);

  // The live preview answers for the edited copy: a command line, or the native side's refusal.
  auto preview = session_->wait_for(
      "return document.querySelector('[data-testid=preset-preview-command]')?.textContent"
      " ?? document.querySelector('[data-testid=preset-preview-error]')?.textContent ?? null",
      10s);
  // Either text will do. Null means that neither element appeared within the ten seconds.
  ASSERT_TRUE(preview.is_string()) << "no preview and no refusal shown";
  keep_screenshot(*session_, "presets-video");

  ASSERT_EQ(session_->execute("return __click('Save changes')"), true);
  nlohmann::ordered_json saved;
  for (int i = 0; i < 50; ++i) {
    saved = read_config(home_);
    // Compares the value itself, since the number of presets does not change with this save.
    if (saved.is_object() && saved["presets"][1]["video"]["bitrateMbps"] == 24) break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(saved["presets"][1]["video"]["bitrateMbps"], 24);
  // Once the copy matches the file, the save button reads 'Saved'. Clicking it asks for a save
  // with nothing to change, and the next check waits for the spinner of that save to go away.
  EXPECT_EQ(session_->wait_for("return !!__click('Saved') || null", 5s), true) << "still marked unsaved";
  EXPECT_EQ(session_->wait_for("return !document.querySelector('[data-testid=preset-editor] .animate-spin')", 10s), true)
      << "a save of the unchanged copy never ended: "
      << session_->execute("return __toasts()").dump();

  // A line scrcpy would refuse says why under the command.
  ASSERT_EQ(session_->execute("return __click('Input')"), true);
  // The label appears some time after the tab is clicked, so finding and setting belong to one
  // polled script. It returns true after the first successful set, which ends the wait.
  ASSERT_EQ(session_->wait_for(
                "const l = [...document.querySelectorAll('label')].find(l => l.textContent === 'Shortcut modifier');"
                "return !!l && __set('#' + l.htmlFor, 'bogus')",
                5s),
            true);
  auto refusal = session_->wait_for(
      "return document.querySelector('[data-testid=preset-preview-refusal]')?.textContent ?? null", 10s);
  ASSERT_TRUE(refusal.is_string()) << "the refusal was not shown";
  // The message must name the refused value, not just say that something is wrong.
  EXPECT_NE(refusal.get<std::string>().find("Unknown shortcut modifier 'bogus'"), std::string::npos) << refusal;
  keep_screenshot(*session_, "presets-input-refused");

  // The camera scan goes to the native side and shows what it answers, a failure as its own text.
  ASSERT_EQ(session_->execute("return __click('Camera')"), true);
  ASSERT_EQ(session_->wait_for("return !!document.querySelector('[data-tab=camera]')", 5s), true);
  // The scan controls sit in a section that opens with this button, so the serial box is waited
  // for before it is filled.
  session_->execute("[...document.querySelectorAll('button[aria-expanded]')]"
                    ".find(b => b.textContent.startsWith('Scan this device')).click()");
  ASSERT_EQ(session_->wait_for("return __set('#preset-scan-serial', 'emulator-5554')", 5s), true);
  // Closes the messages left by the earlier saves, so that the one picked up below belongs to the
  // scan.
  session_->execute("document.querySelectorAll('[data-testid=toast] button').forEach(b => b.click())");
  ASSERT_EQ(session_->execute("return __click('Cameras')"), true);
  // Takes the first message of a kind other than success, because the wording of the failure is
  // not fixed here.
  auto scan = session_->wait_for(
      "return [...document.querySelectorAll('[data-testid=toast]')].find(t => t.dataset.kind !== 'success')"
      "?.textContent ?? null",
      20s);
  ASSERT_TRUE(scan.is_string()) << "the scan showed nothing";
  // This text would mean that the serial typed above did not reach the scan.
  EXPECT_EQ(scan.get<std::string>().find("Select a device serial first"), std::string::npos);
  keep_screenshot(*session_, "presets-camera");

  ASSERT_EQ(session_->execute("return __click('General')"), true);
  keep_screenshot(*session_, "presets-general");
  ASSERT_EQ(session_->execute("return __click('Advanced')"), true);
  keep_screenshot(*session_, "presets-advanced");
}

TEST_F(EditorViewsE2eTest, SavesANewKeymapFromTheViewIntoConfigJson) {
  open_view("keymaps", "keymaps-view");
  ASSERT_EQ(session_->execute("return __click('New')"), true);
  // The second keymap, next to the one that a fresh configuration holds.
  ASSERT_EQ(session_->wait_for(
                "return document.querySelector('[data-testid=keymap-title]').textContent === 'Keymap 2' || null", 5s),
            true);
  // A new keymap is a working copy: nothing stored, and it cannot be saved without a binding.
  EXPECT_EQ(read_config(home_)["keymaps"].size(), 1u);
  // The disabled button and the stated reason are checked together: the user must also learn why
  // saving is not possible.
  EXPECT_EQ(session_->execute("return document.querySelector('[data-testid=keymap-save]').disabled"), true);
  EXPECT_NE(session_->execute("return document.querySelector('[data-testid=keymap-issues]').textContent")
                .get<std::string>()
                .find("Add at least one key binding"),
            std::string::npos);

  // A new tap starts in the middle, which the stored x and y of 0.5 further down confirm.
  ASSERT_EQ(session_->execute("document.querySelector('[data-testid=add-tap]').click(); return true"), true);
  ASSERT_EQ(session_->wait_for("return document.querySelectorAll('[data-testid=binding-editor]').length === 1 || null", 5s),
            true);
  // The key capture takes the next key press anywhere in the window.
  session_->execute("document.querySelector('[data-testid=binding-editor] [data-testid=key-capture]').click()");
  // The capture must be listening before the key is sent, or the key press would be lost.
  ASSERT_EQ(session_->wait_for("return document.querySelector('[data-testid=binding-editor] [data-testid=key-capture]')"
                               ".textContent.includes('Press a key') || null",
                               5s),
            true);
  // The physical `code`, KeyQ, is what gets stored, not the character q.
  session_->execute("window.dispatchEvent(new KeyboardEvent('keydown', {code: 'KeyQ', key: 'q', bubbles: true}))");
  // The list of issues disappears as a whole once the binding has a key; until then saving stays
  // blocked.
  ASSERT_EQ(session_->wait_for("return !document.querySelector('[data-testid=keymap-issues]') || null", 5s), true)
      << session_->execute("return document.querySelector('[data-testid=keymap-issues]')?.textContent ?? ''").dump();
  ASSERT_EQ(session_->execute("return __set('#keymap-name', 'My layout')"), true);
  // __click passes over disabled buttons, so this waits until saving is allowed and then clicks
  // once.
  ASSERT_EQ(session_->wait_for("return __click('Save changes') || null", 5s), true);

  nlohmann::ordered_json stored;
  // Up to 100 rounds of 100 ms, about ten seconds.
  for (int i = 0; i < 100; ++i) {
    stored = read_config(home_);
    if (stored.is_object() && stored["keymaps"].size() == 2) break;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_EQ(stored["keymaps"].size(), 2u) << stored.dump();
  const auto& saved = stored["keymaps"][1];
  EXPECT_EQ(saved["name"], "My layout");
  // Comparing the dumped text checks names, order and values in one go, and that unset members are
  // written as null and not left out. The id is made by the program, so it is taken from the saved
  // keymap itself. The three opening braces of the bindings are an array, an object in it, and its
  // first name and value.
  EXPECT_EQ(saved.dump(), nlohmann::ordered_json({{"id", saved["id"]},
                                                  {"name", "My layout"},
                                                  {"deviceSerial", nullptr},
                                                  {"coordinateMode", "normalized"},
                                                  {"bindings", {{{"type", "tap"}, {"key", "KeyQ"}, {"x", 0.5}, {"y", 0.5}}}},
                                                  {"notes", nullptr}})
                              .dump());
  EXPECT_EQ(session_->wait_for("return __toasts().some(t => t.includes('Keymap \"My layout\" saved')) || null", 5s), true);
  keep_screenshot(*session_, "keymaps");
}

TEST_F(EditorViewsE2eTest, ThemeFollowsASavedChangeAndLanguageAChoice) {
  open_view("settings", "settings-view");
  keep_screenshot(*session_, "settings-engine");
  // A fresh configuration starts dark, so the change to light below is a real one.
  ASSERT_EQ(session_->execute("return document.documentElement.classList.contains('dark')"), true);
  session_->execute("document.querySelector('[role=tablist] [data-tab=appearance]').click()");
  ASSERT_EQ(session_->wait_for("return !!document.querySelector('#settings-theme')", 5s), true);

  ASSERT_EQ(session_->execute("return __set('#settings-theme', 'light')"), true);
  // The look follows the stored configuration: nothing changes before the save.
  EXPECT_EQ(session_->execute("return document.documentElement.classList.contains('dark')"), true);
  ASSERT_EQ(session_->execute("return __click('Save settings')"), true);
  // The page and the file are waited for separately, since either may show the change first.
  EXPECT_EQ(session_->wait_for("return !document.documentElement.classList.contains('dark')", 10s), true);
  nlohmann::ordered_json stored;
  for (int i = 0; i < 50; ++i) {
    stored = read_config(home_);
    if (stored.is_object() && stored["theme"] == "light") break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(stored["theme"], "light");
  keep_screenshot(*session_, "settings-appearance-light");

  // The language changes at once and is stored, chosen once: a configuration
  // change that lands just then must not take the choice back.
  ASSERT_EQ(session_->execute("return __set('#settings-language', 'de')"), true);
  // No save button is pressed for the language: the choice alone must translate the sidebar. On
  // failure the message gives the selected value and any messages shown, which tells a choice
  // taken back from a refused one.
  EXPECT_EQ(session_->wait_for("return document.querySelector('[data-testid=sidebar] [data-nav=devices]')"
                               ".textContent === 'Geräte'",
                               10s),
            true)
      << session_->execute("return JSON.stringify({v: document.querySelector('#settings-language')?.value,"
                           " toasts: __toasts()})").dump();
  // The box and the document's lang attribute must agree with the translated text.
  EXPECT_EQ(session_->execute("return document.querySelector('#settings-language').value"), "de");
  EXPECT_EQ(session_->execute("return document.documentElement.lang"), "de");
  for (int i = 0; i < 50; ++i) {
    // Polls the file again, because the page changes its language without waiting for the store.
    stored = read_config(home_);
    if (stored.is_object() && stored["language"] == "de") break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(stored["language"], "de");
  // Storing the language must not bring back the theme from before the earlier save.
  EXPECT_EQ(stored["theme"], "light");
  keep_screenshot(*session_, "settings-appearance-de");
}

TEST_F(EditorViewsE2eTest, AWrongAdminPasswordIsRefusedAndChangesNothing) {
  // The password is set through the native side, so the settings view is used for nothing but the
  // wrong attempt.
  ASSERT_TRUE(invoke("set_mode", {{"mode", "admin"}}).is_object());
  auto with_password = invoke("change_admin_password", {{"current", ""}, {"next", "right horse"}});
  ASSERT_TRUE(with_password.is_object()) << with_password.dump();
  ASSERT_NE(with_password["adminPasswordHash"], "");
  // A copy of the stored state, taken before the attempt, to compare with afterwards.
  auto before = read_config(home_);

  open_view("settings", "settings-view");
  session_->execute("document.querySelector('[role=tablist] [data-tab=access]').click()");
  ASSERT_EQ(session_->wait_for("return __click('Change admin password')", 5s), true);
  ASSERT_EQ(session_->wait_for("return !!document.querySelector('#settings-current-password')", 5s), true);
  // The new password and its confirmation agree, so the wrong current password is the one reason
  // left for a refusal.
  session_->execute("__set('#settings-current-password', 'wrong'); __set('#settings-new-password', 'new one');"
                    "__set('#settings-confirm-password', 'new one')");
  ASSERT_EQ(session_->execute("return __click('Update password')"), true);

  // The message shows that the attempt has been answered, so the file can be read once below,
  // without polling.
  auto toast = session_->wait_for(
      "return __toasts().find(t => t.includes('Current admin password is incorrect')) ?? null", 10s);
  EXPECT_TRUE(toast.is_string()) << "the refusal was not shown";
  keep_screenshot(*session_, "settings-access");
  // A refusal leaves the form filled in, and the user need not type the new password again.
  EXPECT_EQ(session_->execute("return document.querySelector('#settings-new-password').value"), "new one");

  auto after = read_config(home_);
  // Hash and salt are both compared, as a new salt alone would already mean that the password was
  // stored again.
  EXPECT_EQ(after["adminPasswordHash"], before["adminPasswordHash"]);
  EXPECT_EQ(after["adminPasswordSalt"], before["adminPasswordSalt"]);
  // The password set at the start must still be accepted, which the comparison of the file by
  // itself does not show.
  EXPECT_EQ(invoke("verify_admin_password", {{"password", "right horse"}}), true);
}

TEST_F(EditorViewsE2eTest, AboutShowsTheVersionAndConfigFileAndSupportItsLinks) {
  open_view("about", "about-view");
  // The text is fixed here and has to change together with the program's version.
  EXPECT_EQ(session_->wait_for("return document.querySelector('[data-testid=about-version]').textContent === 'v0.6.0'", 5s),
            true);
  // 'Unavailable' stands in the field while no path is known, so the script turns it into null to
  // keep waiting.
  auto path = session_->wait_for(
      "const t = document.querySelector('[data-testid=about-config-path]').textContent;"
      "return t === 'Unavailable' ? null : t",
      5s);
  // The path must lie in the test's own home, which also proves that the program took its
  // configuration folder from the environment given to it.
  EXPECT_EQ(path, (home_ / "config" / "Velmaro" / "config.json").string());
  EXPECT_EQ(session_->execute("return document.querySelector('[data-testid=about-devices]').textContent"),
            "0 devices ready");

  // With no opener on PATH the website cannot open: the failure names the address.
  ASSERT_EQ(session_->execute("return __click('Website' + 'kestranelabs.com')"), true);
  auto failure = session_->wait_for(
      "return __toasts().find(t => t.includes('Could not open the Kestrane Labs website in your browser.')) ?? null",
      10s);
  ASSERT_TRUE(failure.is_string()) << "no failure shown";
  // The full address, with its scheme, must be in the message so that the user can open it by
  // hand.
  EXPECT_NE(failure.get<std::string>().find("https://kestranelabs.com"), std::string::npos);
  keep_screenshot(*session_, "about");

  open_view("support", "support-view");
  keep_screenshot(*session_, "support");
}

}  // namespace
