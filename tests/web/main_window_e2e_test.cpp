// The real program under Xvfb, driven through WebKitWebDriver: the main window's
// page loads from the embedded web application and talks to the shell object.
#include <gtest/gtest.h>


#include <chrono>
#include <filesystem>

#include "support/paths.h"
#include "support/webdriver_session.h"

namespace {

using namespace std::chrono_literals;
using velmaro::testing::TempDir;
using velmaro::testing::WebDriverSession;
using velmaro::testing::kLayoutShown;

TEST(MainWindowE2eTest, ShowsTheSidebarTheShellVersionAndTheConsole) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/test runs this under Xvfb)";
  TempDir home;
  WebDriverSession session(VELMARO_PROGRAM, velmaro::testing::isolated_environment(home));

  auto ready = session.wait_for("return " + kLayoutShown, 30s);
  ASSERT_EQ(ready, true) << "the main window never showed its layout";
  EXPECT_EQ(session.execute("return location.href"), "velmaro://app/index.html");
  EXPECT_EQ(session.execute("return typeof window.velmaroShell.invoke"), "function");

  auto nav = session.execute(
      "return [...document.querySelectorAll('[data-testid=sidebar] [data-nav]')].map(e => e.dataset.nav)");
  EXPECT_EQ(nav, nlohmann::json({"devices", "presets", "keymaps", "batch", "tailscale", "settings", "about", "support"}));

  auto footer = session.wait_for(
      "const t = document.querySelector('[data-testid=sidebar]').textContent;"
      "return t.includes('Velmaro 0.6.0 · Kestrane Labs Ltd') ? t : null",
      10s);
  EXPECT_TRUE(footer.is_string()) << "the footer does not show the shell's version";

  // A command through the page's shell object reaches the native side and answers.
  auto logs_dir = session.execute_async(
      "const done = arguments[arguments.length - 1];"
      "window.velmaroShell.invoke('get_logs_dir', {}).then(done, e => done({error: String(e)}))");
  ASSERT_TRUE(logs_dir.is_string()) << logs_dir.dump();
  EXPECT_EQ(std::filesystem::path(logs_dir.get<std::string>()), home / "config" / "Velmaro" / "logs");

  session.execute("document.querySelector('button[aria-label=\"Open console\"]').click()");
  auto counter = session.wait_for("return document.querySelector('[data-testid=console-count]')?.textContent ?? null", 5s);
  ASSERT_TRUE(counter.is_string()) << "the console did not open";
  auto rows = session.execute("return document.querySelectorAll('[data-testid=console-row]').length");
  auto shown = counter.get<std::string>();
  EXPECT_EQ(shown, std::to_string(rows.get<int>()) + "/" + std::to_string(rows.get<int>()));

  // The start-up warnings, logged before the page listened, reach its console: with
  // nothing on PATH the engine detection names both missing tools.
  auto startup = session.wait_for(
      "const t = [...document.querySelectorAll('[data-testid=console-row]')].map(r => r.textContent).join('\\n');"
      "return t.includes('scrcpy was not found') && t.includes('adb was not found') ? t : null",
      10s);
  EXPECT_TRUE(startup.is_string()) << "the console lacks the start-up engine warnings";
}

// Window roots and translation tables are chunks fetched over the program's own scheme.
TEST(MainWindowE2eTest, LoadsAStoredLanguageAndAnotherWindowKindFromTheirChunks) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/test runs this under Xvfb)";
  TempDir home;
  WebDriverSession session(VELMARO_PROGRAM, velmaro::testing::isolated_environment(home));
  ASSERT_EQ(session.wait_for("return " + kLayoutShown, 30s), true);

  auto stored = session.execute_async(
      "const done = arguments[arguments.length - 1];"
      "const shell = window.velmaroShell;"
      "shell.invoke('get_config', {})"
      "  .then(c => shell.invoke('update_config', {config: {...c, language: 'de'}}))"
      "  .then(c => done(c.language), e => done({error: String(e)}))");
  ASSERT_EQ(stored, "de") << stored.dump();

  // A fresh page starts in the stored language.
  session.execute("window.__before_reload = true; location.reload()");
  auto label = session.wait_for(
      "if (window.__before_reload) return null;"
      "return document.querySelector('[data-testid=sidebar] [data-nav=devices]')?.textContent ?? null",
      30s);
  EXPECT_EQ(label, "Geräte");
  EXPECT_EQ(session.execute("return document.documentElement.lang"), "de");

  session.execute("window.__before_reload = true; location.hash = '#toolbar=s-1'; location.reload()");
  auto toolbar = session.wait_for(
      "if (window.__before_reload) return null;"
      "const column = document.querySelector('[data-testid=toolbar-window]');"
      "return !document.querySelector('[data-testid=sidebar]') && column"
      "  ? column.querySelector('button').getAttribute('aria-label') : null",
      30s);
  ASSERT_TRUE(toolbar.is_string()) << "the toolbar window's root did not load";
  // Its first button, in the stored language.
  EXPECT_EQ(toolbar, "Bildschirmfoto aufnehmen");
}

}  // namespace
